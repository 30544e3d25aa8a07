#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/HeroVocabulary.h"
#include "model/SpellCatalogue.h"

namespace q4 {

// The hero's numeric fields: whole numbers the user types, stored
// little-endian in the record. Each has one row in kHeroNumbers; loading,
// storing, the range check, q4edit's options, edits-file keys, printing and
// diff all follow the table, so a new field is one row here plus its control
// on the hero page.
enum class THeroNumber { Level, Experience, SpellPoints };

// Where a field's offset counts from.
enum class TNumberAnchor {
    HeroPos,        // the record head (the hero's name lies at HeroPos + 16)
    HeroDataPos,    // the data behind the name
    SpellBlockEnd,  // right behind the 24-byte spell bitmap, wherever the layout puts it
};

struct THeroNumberField {
    THeroNumber Id;
    std::string_view Key;    // "SpellPoints": the name in `hero --json`, edits files and diff
    std::string_view Label;  // "Spell Points": the name the user reads
    TNumberAnchor Anchor;
    std::int32_t Offset;     // from the anchor
    std::int32_t Width;      // bytes, 1 to 4
    bool Signed;             // shown and parsed as a signed number of Width bytes
    std::int64_t Min, Max;   // the values the game takes; others are refused
};

// In the order `q4edit hero` shows them: head fields (IsHeadField) come
// before the class, the others after the portrait.
inline constexpr auto kHeroNumbers = std::to_array<THeroNumberField>({
    {THeroNumber::Level, "Level", "Level", TNumberAnchor::HeroPos, 12, 2, false, 0, 65535},
    {THeroNumber::Experience, "Experience", "Experience", TNumberAnchor::HeroPos, 7, 4, true, -2147483648LL,
     2147483647},
    {THeroNumber::SpellPoints, "SpellPoints", "Spell Points", TNumberAnchor::SpellBlockEnd, 0, 2, false, 0, 65535},
});
inline constexpr std::size_t kHeroNumberCount = kHeroNumbers.size();

// The table's row of id (rows stand in the order of the enumeration).
[[nodiscard]] constexpr const THeroNumberField& NumberField(THeroNumber id) {
    return kHeroNumbers[static_cast<std::size_t>(id)];
}
static_assert([] {
    for (std::size_t i = 0; i < kHeroNumberCount; ++i)
        if (static_cast<std::size_t>(kHeroNumbers[i].Id) != i) return false;
    return true;
}());

// The spell block's offset from HeroDataPos in a layout; an unknown marker is
// read as the standard layout.
[[nodiscard]] constexpr std::int32_t SpellBlockOffsetOf(TSpellLayout layout) {
    return layout == TSpellLayout::Extended ? kExtendedSpellBlock : kStandardSpellBlock;
}

// The field's position in the file for a record with these anchors.
[[nodiscard]] constexpr std::int64_t NumberFieldPos(const THeroNumberField& field, std::int64_t heroPos,
                                                   std::int64_t heroDataPos, std::int32_t spellBlockOffset) {
    switch (field.Anchor) {
        case TNumberAnchor::HeroPos: return heroPos + field.Offset;
        case TNumberAnchor::HeroDataPos: return heroDataPos + field.Offset;
        case TNumberAnchor::SpellBlockEnd: break;
    }
    return heroDataPos + spellBlockOffset + static_cast<std::int32_t>(sizeof(TSpellBitmap)) + field.Offset;
}

// The bytes from HeroDataPos to the end of the record's last field in a
// layout: a record whose data is shorter than this is cut short by the end of
// the file and is no hero.
[[nodiscard]] constexpr std::int32_t HeroDataLength(TSpellLayout layout) {
    const std::int32_t block = SpellBlockOffsetOf(layout);
    std::int32_t end = block + static_cast<std::int32_t>(sizeof(TSpellBitmap));
    for (const THeroNumberField& field : kHeroNumbers) {
        // Only fields behind the name reach into the data.
        if (field.Anchor == TNumberAnchor::HeroPos) continue;
        const auto fieldEnd = static_cast<std::int32_t>(NumberFieldPos(field, 0, 0, block)) + field.Width;
        if (fieldEnd > end) end = fieldEnd;
    }
    return end;
}

// Whether the field is shown with the record head (before the class) rather
// than with the data (after the portrait).
[[nodiscard]] constexpr bool IsHeadField(const THeroNumberField& field) {
    return field.Anchor == TNumberAnchor::HeroPos;
}

// The row whose Key is key (exact letter case), or nullptr.
[[nodiscard]] const THeroNumberField* FindNumberField(std::string_view key);

// One value per numeric field, indexed by the field.
template <typename T>
struct THeroNumberArray {
    std::array<T, kHeroNumberCount> Items{};
    [[nodiscard]] T& operator[](THeroNumber id) { return Items[static_cast<std::size_t>(id)]; }
    [[nodiscard]] const T& operator[](THeroNumber id) const { return Items[static_cast<std::size_t>(id)]; }
    bool operator==(const THeroNumberArray&) const = default;
};

// Reads a whole number the way the editor always has: blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x".
// Anything else, an empty text or trailing characters included, is no number;
// so are values beyond 32 bits.
[[nodiscard]] std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// "Level must be a whole number from 0 to 65535".
[[nodiscard]] std::string RangeMessage(const THeroNumberField& field);

// The refusal message for text in the field, or nullopt when it is a number
// in the field's range.
[[nodiscard]] std::optional<std::string> CheckNumberText(const THeroNumberField& field, std::string_view text);

// The stored bytes' value as the field shows it (signed fields sign-extended).
[[nodiscard]] std::int64_t NumberFromStored(const THeroNumberField& field, std::uint32_t stored);

}  // namespace q4
