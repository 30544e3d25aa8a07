/*
 * Follows the spell list through its whole cycle: a text such as "3,Acid" is parsed into a record,
 * the records fill a list, the list is sorted in place, and the Checked marks are exchanged with a
 * bitmap of one bit per spell. What ties the tests together is that a spell is identified by its
 * Number and not by its position. Sorting moves records, unpacking puts the list back in number
 * order, and packing has to give the same bytes from any order. A caller that wants a sorted,
 * checked list therefore unpacks first and sorts afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "model/SpellCatalogue.h"

namespace q4 {
namespace {

// Builds a new list on every call, so a sort or a checked mark in one case cannot carry over into
// the next.
TSpellList NumberOrder() {
    TSpellList list;
    BuildSpellCatalogue(list);
    return list;
}

// Reduces a list to its spell numbers in display order, so that two orders can be compared with a
// single equality.
std::vector<std::int32_t> Numbers(const TSpellList& list) {
    std::vector<std::int32_t> numbers;
    for (const TSpellRecord& r : list) numbers.push_back(r.Number);
    return numbers;
}

// The caller keeps from + count within v.size(), since the iterators are not checked.
std::vector<std::int32_t> Slice(const std::vector<std::int32_t>& v, std::size_t from, std::size_t count) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

struct TTextCase {
    const char* Text;
    std::uint8_t School;
    const char* Name;
    const char* Level;
};

TEST(SpellRecordFromText, SplitsSchoolNameAndLevel) {
    // The school is the leading digit, or 9 without one, and the name starts after the second
    // character. The level runs from the first "(" to the first ")", or to the end if there is
    // none. In "Shut) (x)" the first ")" comes before the "(", so the level stays empty.
    const TTextCase cases[] = {
        {"3,Acid", 3, "Acid", ""},
        {"2,Aging (Ghosts)", 2, "Aging (Ghosts)", "Ghosts"},
        {"2,Choking Gas (effect?)", 2, "Choking Gas (effect?)", "effect?"},
        {"9,N/A", 9, "N/A", ""},
        {"9,-", 9, "-", ""},
        {"4,Open (to the end", 4, "Open (to the end", "to the end"},  // "(" without ")"
        {"1,Shut) (x)", 1, "Shut) (x)", ""},                          // ")" before "("
        {"4,Edge (", 4, "Edge (", ""},                                  // "(" as last character
        {"7", 7, "", ""},                                               // one digit only
        {"", 9, "", ""},                                                // missing text
        {"x,Odd (1)", 9, "Odd (1)", "1"},                               // no school digit
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TSpellRecord r = SpellRecordFromText(5, c.Text);
        EXPECT_EQ(r.Number, 5);
        EXPECT_EQ(r.School, c.School);
        EXPECT_EQ(r.Name, c.Name);
        EXPECT_EQ(r.Level, c.Level);
        EXPECT_EQ(r.Checked, 0);
    }
}

TEST(SpellCatalogue, BuildsAllSpellsFromTheTextTable) {
    const TSpellList list = NumberOrder();
    std::map<int, int> schools;
    for (std::int32_t n = 0; n < kSpellCount; ++n) {
        EXPECT_EQ(list[n].Number, n);
        EXPECT_EQ(list[n].Checked, 0);
        ++schools[list[n].School];
    }
    // The counts add up to 192, one per spell. Comparing whole maps also catches a school that
    // should not occur at all.
    EXPECT_EQ(schools, (std::map<int, int>{{0, 38}, {1, 30}, {2, 36}, {3, 33}, {4, 42}, {9, 13}}));
    EXPECT_EQ(SpellItemText(list[1]), "1, Aging (Ghosts)");
    EXPECT_EQ(SpellItemText(list[191]), "191, -");
    EXPECT_EQ(list[160].Name, "Summon Ice Demon (3)");
    // Text ids are the spell number plus 100, so 100 and 291 are the first and last spells, and
    // the ids just outside give an empty text.
    EXPECT_EQ(LoadResString(100), "3,Acid");
    EXPECT_EQ(LoadResString(291), "9,-");
    EXPECT_EQ(LoadResString(99), "");
    EXPECT_EQ(LoadResString(292), "");
}

TEST(CompareSpells, KeysPerMode) {
    TSpellRecord a = SpellRecordFromText(3, "4,summon ICE demon (3)");
    TSpellRecord b = SpellRecordFromText(7, "2,Summon Ice Demon (3)");
    EXPECT_EQ(CompareSpells(kSortByName, a, b), 0);  // letter case is ignored
    EXPECT_EQ(CompareSpells(kSortByLevel, a, b), 0);
    // The result is a difference of keys, 4 - 2 for the schools. An unknown mode falls back to the
    // numbers, 3 - 7 = -4.
    EXPECT_EQ(CompareSpells(kSortBySchool, a, b), 2);
    for (const std::int32_t mode : {kSortByNumber, -1, 4, 100}) EXPECT_EQ(CompareSpells(mode, a, b), -4);

    // Blank, "(", "-", "/" before digits, digits before letters, a prefix first.
    const std::vector<std::string> ascending = {"", " ", "(", "-", "/", "1", "5", "a", "B", "effect", "effect?",
                                                "N/A", "Nightmares", "phoenixes"};
    // Neighbours are compared both ways round, so a comparison that gives 0 or the same sign for
    // both fails. Plain byte order would fail too, as it puts "B" before "a".
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        TSpellRecord x, y;
        x.Name = ascending[i];
        y.Name = ascending[i + 1];
        EXPECT_LT(CompareSpells(kSortByName, x, y), 0) << '"' << x.Name << "\" < \"" << y.Name << '"';
        EXPECT_GT(CompareSpells(kSortByName, y, x), 0);
    }
}

TEST(SortSpells, BySchoolFromNumberOrder) {
    TSpellList list = NumberOrder();
    SortSpells(list, kSortBySchool, 0, kSpellCount - 1);
    const auto numbers = Numbers(list);
    // These eight spells all have school 0, so their order comes from the sort's own sequence of
    // swaps. A different algorithm, even a correct or stable one, would break this line.
    EXPECT_EQ(Slice(numbers, 0, 8), (std::vector<std::int32_t>{114, 91, 40, 139, 53, 88, 137, 144}));
    // Schools 0 to 4 fill 38 + 30 + 36 + 33 + 42 = 179 places, so the 13 spells of school 9 start
    // at index 179.
    EXPECT_EQ(Slice(numbers, 179, 13),
              (std::vector<std::int32_t>{190, 191, 189, 186, 188, 132, 134, 116, 119, 20, 152, 38, 37}));
    for (std::size_t i = 0; i + 1 < list.size(); ++i) EXPECT_LE(list[i].School, list[i + 1].School);
}

TEST(SortSpells, ByLevelFromNumberOrder) {
    TSpellList list = NumberOrder();
    SortSpells(list, kSortByLevel, 0, kSpellCount - 1);
    EXPECT_EQ(Slice(Numbers(list), 0, 16), (std::vector<std::int32_t>{154, 184, 9, 49, 37, 38, 107, 7, 190, 189, 191,
                                                                       0, 188, 115, 125, 158}));
    std::vector<std::string> levels;
    // Only a change of level adds an entry, so a level split into two separate runs would appear
    // twice and fail the comparison.
    for (const TSpellRecord& r : list)
        if (levels.empty() || levels.back() != r.Level) levels.push_back(r.Level);
    EXPECT_EQ(levels, (std::vector<std::string>{"", "1", "2", "3", "4", "5", "Angels", "effect", "effect?", "Ghosts",
                                                "Imps", "Mermaids", "N/A", "Nightmares", "phoenixes"}));
}

TEST(SortSpells, ByNameFromNumberOrder) {
    TSpellList list = NumberOrder();
    SortSpells(list, kSortByName, 0, kSpellCount - 1);
    const auto numbers = Numbers(list);
    EXPECT_EQ(Slice(numbers, 0, 6), (std::vector<std::int32_t>{188, 190, 189, 191, 0, 1}));
    auto at = [&](std::int32_t n) { return std::find(numbers.begin(), numbers.end(), n) - numbers.begin(); };
    // Spells with equal keys may land either way round, so only their being neighbours is checked.
    EXPECT_EQ(std::abs(at(37) - at(38)), 1);
    EXPECT_EQ(std::abs(at(160) - at(167)), 1);
    for (std::size_t i = 0; i + 1 < list.size(); ++i) EXPECT_LE(CompareSpells(kSortByName, list[i], list[i + 1]), 0);
}

TEST(SortSpells, ByNumberRestoresNumberOrderFromAnyOrder) {
    for (const std::int32_t mode : {kSortByName, kSortByLevel, kSortBySchool}) {
        TSpellList list = NumberOrder();
        SortSpells(list, mode, 0, kSpellCount - 1);
        for (const std::int32_t byNumber : {kSortByNumber, -1, 9}) {
            // Each number mode gets its own copy, because the first sort would otherwise hand the
            // next one a list already in order.
            TSpellList copy = list;
            SortSpells(copy, byNumber, 0, kSpellCount - 1);
            for (std::int32_t n = 0; n < kSpellCount; ++n) ASSERT_EQ(copy[n].Number, n) << mode << "/" << byNumber;
        }
    }
}

TEST(SortSpells, TiedOrderDependsOnTheOrderBeforeTheSort) {
    // The sort is not stable: school order reached from name order differs from
    // school order reached from number order, though each is sorted by school.
    TSpellList fromNumbers = NumberOrder();
    SortSpells(fromNumbers, kSortBySchool, 0, kSpellCount - 1);
    TSpellList fromNames = NumberOrder();
    SortSpells(fromNames, kSortByName, 0, kSpellCount - 1);
    SortSpells(fromNames, kSortBySchool, 0, kSpellCount - 1);
    EXPECT_NE(Numbers(fromNumbers), Numbers(fromNames));
}

TEST(SpellBitmap, BitOrder) {
    struct Case {
        std::size_t Byte;
        std::uint8_t Value;
        std::vector<std::int32_t> Checked;
    };
    // Spell n is bit n % 8 of byte n / 8, lowest bit first: 0x82 in byte 1 sets bits 1 and 7,
    // giving 8 + 1 = 9 and 8 + 7 = 15.
    const Case cases[] = {{0, 0x01, {0}}, {23, 0x80, {191}}, {1, 0x82, {9, 15}}, {12, 0x10, {100}}};
    for (const Case& c : cases) {
        TSpellBitmap bitmap{};
        bitmap[c.Byte] = c.Value;
        TSpellList list = NumberOrder();
        // Starting from name order shows that marks go by spell number; setting them by row would
        // check the wrong spells.
        SortSpells(list, kSortByName, 0, kSpellCount - 1);
        UnpackSpellBitmap(list, bitmap);
        std::vector<std::int32_t> checked;
        for (std::int32_t n = 0; n < kSpellCount; ++n) {
            EXPECT_EQ(list[n].Number, n);  // unpacking leaves number order
            if (list[n].Checked) checked.push_back(n);
        }
        EXPECT_EQ(checked, c.Checked);
    }
    TSpellBitmap all;
    all.fill(0xFF);
    TSpellList list = NumberOrder();
    UnpackSpellBitmap(list, all);
    // Checked must be exactly 1, since toggling with ^= 1 would not clear any other nonzero value.
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const TSpellRecord& r) { return r.Checked == 1; }));
}

TEST(SpellBitmap, PackAfterUnpackGivesTheSameBytesInEveryOrder) {
    TSpellBitmap bitmap{};
    for (std::size_t k = 0; k < bitmap.size(); ++k) bitmap[k] = static_cast<std::uint8_t>(k * 37 + 11);
    // Makes sure the outermost bits, spells 0 and 191, are set whatever the formula yields.
    bitmap[0] |= 0x01;
    bitmap[23] |= 0x80;
    for (const std::int32_t mode : {-1, kSortByNumber, kSortByName, kSortByLevel, kSortBySchool}) {
        TSpellList list = NumberOrder();
        UnpackSpellBitmap(list, bitmap);
        // The sort has to follow the unpacking, which would otherwise undo it.
        SortSpells(list, mode, 0, kSpellCount - 1);
        const auto order = Numbers(list);
        EXPECT_EQ(PackSpellBitmap(list), bitmap) << "mode " << mode;
        EXPECT_EQ(Numbers(list), order);  // packing keeps the display order
    }
}

TEST(SpellBitmap, ToggleInNameOrderChangesTheClickedSpell) {
    TSpellList list = NumberOrder();
    UnpackSpellBitmap(list, TSpellBitmap{});
    SortSpells(list, kSortByName, 0, kSpellCount - 1);
    (void)PackSpellBitmap(list);
    // Had the packing above reordered the list, row 4 would now hold spell 4, and the toggle would
    // set 0x10 instead of 0x01.
    ASSERT_EQ(list[4].Number, 0);  // "Acid" follows the four "-"
    list[4].Checked ^= 1;
    TSpellBitmap expected{};
    expected[0] = 0x01;
    EXPECT_EQ(PackSpellBitmap(list), expected);
}

}  // namespace
}  // namespace q4
