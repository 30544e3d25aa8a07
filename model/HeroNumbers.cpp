/*
 * Turns typed text into a range-checked number and stored bytes into the number shown.
 * CheckNumberText parses through ParseWholeNumber and hands back a message instead of throwing, so
 * a caller that gets nullopt can parse the same text again without a further test. No state is
 * kept: limits, width and sign come from the field's table row.
 */
#include "model/HeroNumbers.h"

namespace q4 {

const THeroField* FindHeroField(std::string_view key) {
    for (const THeroField& field : kHeroFields)
        if (field.Key == key) return &field;
    return nullptr;
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Blank text, a lone sign and a bare prefix such as "-$" all end here.
    if (i == s.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so value is at most 2^32 before the next multiplication and
        // cannot wrap, however long the text.
        if (value > (std::uint64_t{1} << 32)) return std::nullopt;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
}

std::string RangeText(const THeroField& field) {
    return "a whole number from " + std::to_string(field.Min) + " to " + std::to_string(field.Max);
}

std::string RangeMessage(const THeroField& field) { return std::string(field.Label) + " must be " + RangeText(field); }

std::optional<std::string> CheckNumberText(const THeroField& field, std::string_view text) {
    const auto value = ParseWholeNumber(text);
    if (!value || *value < field.Min || *value > field.Max) return RangeMessage(field);
    return std::nullopt;
}

std::int64_t NumberFromStored(const THeroField& field, std::uint32_t stored) {
    const int bits = 8 * field.Bytes.Width;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t value = stored & mask;
    // With Width 1, stored 0xFE gives value 254; its top bit is set, so the result is 254 - 256 =
    // -2.
    if (field.Signed && (value >> (bits - 1)) != 0) return static_cast<std::int64_t>(value) - (std::int64_t{1} << bits);
    return static_cast<std::int64_t>(value);
}

}  // namespace q4
