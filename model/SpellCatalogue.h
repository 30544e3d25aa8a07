#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace q4 {

// One spell of the catalogue. School: 0 Life, 1 Order, 2 Death, 3 Chaos,
// 4 Nature, 9 none. Name is the spell's text from its third character on,
// Level the part between its first "(" and first ")".
struct TSpellRecord {
    std::int32_t Number = 0;
    std::uint8_t School = 9;
    std::string Level;
    std::string Name;
    std::uint8_t Checked = 0;
};

inline constexpr std::int32_t kSpellCount = 192;
// The highest spell number, and the numbers as messages and help texts name
// them ("0 to 191").
inline constexpr std::int32_t kLastSpell = kSpellCount - 1;
[[nodiscard]] std::string SpellNumberRangeText();
inline constexpr std::int32_t kFirstSpellText = 100;  // text identifier of spell 0

// The catalogue in display order: position i of the Hero Magic list is entry i.
using TSpellList = std::array<TSpellRecord, kSpellCount>;

// A hero's known spells: bit i of byte k is spell 8k + i.
using TSpellBitmap = std::array<std::uint8_t, kSpellCount / 8>;

// Sort modes, the items of the "Spells Sorting" group; -1 (nothing selected)
// and every other value order by number.
inline constexpr int kSortByNumber = 0, kSortByName = 1, kSortByLevel = 2, kSortBySchool = 3;

// The compiled-in text with this identifier (100 + n is spell n, "school
// digit,name (level)"); "" when there is none. At most 254 characters.
[[nodiscard]] std::string LoadResString(std::int32_t identifier);

// The record of spell number from its text: School from the first character
// (9 when it is not a digit), Name from the third character on, Level between
// the first "(" and the first ")" (to the end when no ")" follows).
[[nodiscard]] TSpellRecord SpellRecordFromText(std::int32_t number, std::string_view text);

// Fills all 192 records from the texts 100..291, in number order, unchecked.
void BuildSpellCatalogue(TSpellList& list);

// The list item's text: Number + ", " + Name ("1, Aging (Ghosts)").
[[nodiscard]] std::string SpellItemText(const TSpellRecord& r);

// Negative, zero or positive as a sorts before, alike or after b. Name and
// level compare without regard to letter case; there is no second key.
[[nodiscard]] std::int32_t CompareSpells(std::int32_t mode, const TSpellRecord& a, const TSpellRecord& b);

// Sorts list[l..r] in place: a recursive quicksort with a middle pivot. It is
// not stable, and the order of tied records is part of what the user sees, so
// the steps must stay exactly as they are.
void SortSpells(TSpellList& list, std::int32_t mode, std::int32_t l, std::int32_t r);

// Sorts the list by number, then sets every Checked flag from the bitmap.
void UnpackSpellBitmap(TSpellList& list, const TSpellBitmap& bitmap);

// The bitmap of the Checked flags; the list keeps its order.
[[nodiscard]] TSpellBitmap PackSpellBitmap(const TSpellList& list);

}  // namespace q4
