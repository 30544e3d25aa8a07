// q4editor: the desktop editor for Quellmark IV saved games.
#include "ui/EditorApp.h"

int main(int argc, char** argv) { return q4::ui::RunEditor(argc, argv); }
