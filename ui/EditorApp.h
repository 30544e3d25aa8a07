#pragma once

namespace q4::ui {

// The program: creates the application, the main window (with the search
// dialog and the About box), opens the save named by the first command-line
// argument, shows the window and runs until it closes.
int RunEditor(int argc, char** argv);

}  // namespace q4::ui
