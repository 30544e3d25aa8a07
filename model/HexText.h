#pragma once

#include <cstdint>
#include <string>

namespace q4 {

// Numbers the editor shows in hexadecimal: upper case, with a fixed number of
// digits for each kind of number (more when the value needs them).
inline constexpr int kOffsetHexDigits = 8;      // a hero's offset in the save
inline constexpr int kPortraitHexDigits = 4;    // a hero's portrait
inline constexpr int kSpellBlockHexDigits = 4;  // the offset of a hero's spell block
inline constexpr int kHeaderHexDigits = 4;      // a map size or difficulty without a name

// value in upper-case hexadecimal, with leading zeros up to digits ("0064").
[[nodiscard]] std::string HexText(std::uint32_t value, int digits);

// A hero's offset (HeroPos), portrait and spell block offset as the hero
// pages and q4edit show them.
[[nodiscard]] inline std::string HeroOffsetText(std::int32_t offset) {
    return HexText(static_cast<std::uint32_t>(offset), kOffsetHexDigits);
}
[[nodiscard]] inline std::string PortraitText(std::uint16_t portrait) {
    return HexText(portrait, kPortraitHexDigits);
}
[[nodiscard]] inline std::string SpellBlockText(std::int32_t offset) {
    return HexText(static_cast<std::uint32_t>(offset), kSpellBlockHexDigits);
}

}  // namespace q4
