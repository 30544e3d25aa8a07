#include "model/SpellCatalogue.h"

#include <algorithm>
#include <utility>

namespace q4 {

namespace {

constexpr std::size_t kMaxShortString = 255;

char FoldCase(char ch) {
    // Folding to lower case keeps the punctuation between 'Z' and 'a' ("[",
    // "_") before the letters, as the locale's collation sorts it.
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::int32_t CompareTextIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
        const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

TSpellRecord SpellRecordFromText(std::int32_t number, std::string_view text) {
    TSpellRecord r;
    r.Number = number;
    // The first two characters (school digit and comma) are skipped unexamined.
    if (text.size() >= 3) r.Name = std::string(text.substr(2, kMaxShortString));
    r.School = (!text.empty() && text[0] >= '0' && text[0] <= '9') ? static_cast<std::uint8_t>(text[0] - '0') : 9;

    // 1-based positions: a of the first "(" (the length when there is none),
    // b of the first ")" (the length + 1 when there is none); the level is the
    // b - a - 1 characters after a.
    const auto len = static_cast<std::int64_t>(text.size());
    const auto open = text.find('(');
    const auto close = text.find(')');
    const std::int64_t a = open == std::string_view::npos ? len : static_cast<std::int64_t>(open) + 1;
    const std::int64_t b = close == std::string_view::npos ? len + 1 : static_cast<std::int64_t>(close) + 1;
    const std::int64_t count = b - a - 1;
    if (count > 0 && a < len) r.Level = std::string(text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(count)));
    return r;
}

void BuildSpellCatalogue(TSpellList& list) {
    for (std::int32_t n = 0; n < kSpellCount; ++n) list[n] = SpellRecordFromText(n, LoadResString(kFirstSpellText + n));
}

std::string SpellNumberRangeText() { return "0 to " + std::to_string(kLastSpell); }

std::string SpellItemText(const TSpellRecord& r) { return std::to_string(r.Number) + ", " + r.Name; }

std::int32_t CompareSpells(std::int32_t mode, const TSpellRecord& a, const TSpellRecord& b) {
    switch (mode) {
        case kSortByName: return CompareTextIgnoringCase(a.Name, b.Name);
        case kSortByLevel: return CompareTextIgnoringCase(a.Level, b.Level);
        case kSortBySchool: return static_cast<std::int32_t>(a.School) - static_cast<std::int32_t>(b.School);
        default: return a.Number - b.Number;
    }
}

void SortSpells(TSpellList& list, std::int32_t mode, std::int32_t l, std::int32_t r) {
    std::int32_t i = l;
    std::int32_t j = r;
    const TSpellRecord pivot = list[(l + r) / 2];
    do {
        while (CompareSpells(mode, list[i], pivot) < 0 && i < r) ++i;
        while (CompareSpells(mode, list[j], pivot) > 0 && j > l) --j;
        if (i <= j) {
            std::swap(list[i], list[j]);
            ++i;
            --j;
        }
    } while (j >= i);
    if (l < j) SortSpells(list, mode, l, j);
    if (i < r) SortSpells(list, mode, i, r);
}

void UnpackSpellBitmap(TSpellList& list, const TSpellBitmap& bitmap) {
    SortSpells(list, kSortByNumber, 0, kLastSpell);
    // After the sort record n is spell n; the flag is taken by the record's own
    // number all the same.
    for (TSpellRecord& r : list) {
        const bool valid = r.Number >= 0 && r.Number < kSpellCount;
        r.Checked = valid ? static_cast<std::uint8_t>((bitmap[r.Number / 8] >> (r.Number % 8)) & 1) : 0;
    }
}

TSpellBitmap PackSpellBitmap(const TSpellList& list) {
    TSpellBitmap bitmap{};
    for (const TSpellRecord& r : list) {
        if (r.Checked != 0 && r.Number >= 0 && r.Number < kSpellCount)
            bitmap[r.Number / 8] |= static_cast<std::uint8_t>(1u << (r.Number % 8));
    }
    return bitmap;
}

}  // namespace q4
