#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q4 {

// The save stores names as single-byte Latin-1 text; the command-line tool
// talks UTF-8. These convert between the two.

// Every byte becomes the code point of the same value.
[[nodiscard]] std::string Latin1ToUtf8(std::string_view latin1);

// nullopt when the text is not valid UTF-8 or holds a character above U+00FF.
[[nodiscard]] std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// The refusal of a typed hero name with a character outside Latin-1, which
// no save can hold: the hero search shows it, q4edit reports it for NAME.
inline constexpr std::string_view kNameOutsideLatin1 =
    "A hero name holds only characters of the Latin-1 set.\rThis name cannot be in the save.";

}  // namespace q4
