/*
 * Replaces carriage returns one for one; CR LF becomes two newlines.
 */
#include "cli/TerminalText.h"

#include <algorithm>

namespace q4::cli {

std::string ForTerminal(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

}  // namespace q4::cli
