/*
 * Formats numbers as padded hexadecimal text, taking digits off the low end.
 */
#include "model/HexText.h"

namespace q4 {

std::string HexText(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Runs at least once, so 0 still yields a digit.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

}  // namespace q4
