#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/HeroFieldTable.h"

namespace q4 {

// The hero's numeric fields (rows of kind Number in kHeroFields): whole
// numbers the user types, stored little-endian in the record.

// Reads a whole number the way the editor always has: blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x".
// Anything else, an empty text or trailing characters included, is no number;
// so are values beyond 32 bits. Every number the user gives, on the hero page
// or to q4edit, is read by this one rule.
[[nodiscard]] std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// "a whole number from 0 to 65535": what the field accepts.
[[nodiscard]] std::string RangeText(const THeroField& field);
// "Level must be a whole number from 0 to 65535".
[[nodiscard]] std::string RangeMessage(const THeroField& field);

// The refusal message for text in the field, or nullopt when it is a number
// in the field's range.
[[nodiscard]] std::optional<std::string> CheckNumberText(const THeroField& field, std::string_view text);

// The stored bytes' value as the field shows it (signed fields sign-extended).
[[nodiscard]] std::int64_t NumberFromStored(const THeroField& field, std::uint32_t stored);

}  // namespace q4
