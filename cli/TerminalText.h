#pragma once

#include <string>

namespace q4::cli {

// The system's messages break lines with a carriage return, as the editor's
// message boxes want; a terminal wants a newline.
[[nodiscard]] std::string ForTerminal(std::string text);

}  // namespace q4::cli
