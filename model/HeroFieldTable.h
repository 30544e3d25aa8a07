#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/HeroVocabulary.h"
#include "model/SpellCatalogue.h"

namespace q4 {

struct THeroFields;

// Every field of a hero record, one row each: its key, its label, the bytes it
// occupies and what kind of value it holds. Loading, storing, the printout,
// q4edit's options and edits-file keys, the check of fields apply may not
// change, and diff's byte spans all walk this table; nothing else knows where
// a field lies.
//
// The editable fields are named in code by an enumerator of their kind: a new
// number or choice (a list of names such as the classes, or a yes/no flag) is
// an enumerator, a row here and its control on the hero page.
enum class THeroNumber { Level, Experience, SpellPoints };
enum class THeroChoice { Class };

enum class THeroFieldKind {
    Number,  // a whole number the user types
    Choice,  // an item of a list of names; a stored value without a name is kept as it is
    Fixed,   // shown, never written: apply takes it only as the record holds it
    Skills,  // the level of every skill
    Spells,  // the bitmap of known spells
};

// Where a field's offset counts from.
enum class TFieldAnchor {
    HeroPos,        // the record head (the hero's name lies at HeroPos + 16)
    HeroDataPos,    // the data behind the name
    SpellBlock,     // the 24-byte spell bitmap, wherever the layout puts it
    SpellBlockEnd,  // right behind the spell bitmap
};

// The bytes of a field: Count items of Width bytes each, one after another,
// from Offset past the anchor. Values are little-endian.
struct TFieldBytes {
    TFieldAnchor Anchor = TFieldAnchor::HeroPos;
    std::int32_t Offset = 0;
    std::int32_t Width = 0;
    std::int32_t Count = 1;
};

struct THeroField {
    std::string_view Key{};  // "SpellPoints": the name in `hero --json`, edits files and diff
    std::string_view Label{};  // "Spell Points": the name the user reads
    THeroFieldKind Kind = THeroFieldKind::Fixed;
    TFieldBytes Bytes{};
    // Number: which one, and the values the game takes (others are refused).
    THeroNumber Number{};
    bool Signed = false;  // shown and parsed as a signed number of Width bytes
    std::int64_t Min = 0, Max = 0;
    // Choice: which one, its items (a stored value i names item i), and the
    // key under which JSON shows the stored number as well.
    THeroChoice Choice{};
    std::span<const std::string_view> Names{};
    std::string_view IndexKey{};
    // Fixed: the value as shown.
    std::string (*Shown)(const THeroFields&) = nullptr;
};

[[nodiscard]] std::string PortraitShown(const THeroFields& hero);
[[nodiscard]] std::string SpellsOffsetShown(const THeroFields& hero);
[[nodiscard]] std::string LayoutShown(const THeroFields& hero);

inline constexpr std::int32_t kSpellBitmapSize = kSpellCount / 8;

// A flag is a choice between these two items, stored as 0 or 1.
inline constexpr std::array<std::string_view, 2> kFlagNames{"no", "yes"};

// In the order `q4edit hero` shows them.
inline constexpr auto kHeroFields = std::to_array<THeroField>({
    {.Key = "Level", .Label = "Level", .Kind = THeroFieldKind::Number,
     .Bytes = {TFieldAnchor::HeroPos, 12, 2}, .Number = THeroNumber::Level, .Min = 0, .Max = 65535},
    {.Key = "Experience", .Label = "Experience", .Kind = THeroFieldKind::Number,
     .Bytes = {TFieldAnchor::HeroPos, 7, 4}, .Number = THeroNumber::Experience, .Signed = true,
     .Min = -2147483648LL, .Max = 2147483647},
    {.Key = "Class", .Label = "Class", .Kind = THeroFieldKind::Choice,
     .Bytes = {TFieldAnchor::HeroPos, 2, 2}, .Choice = THeroChoice::Class, .Names = HeroClassNames,
     .IndexKey = "ClassIndex"},
    {.Key = "Portrait", .Label = "Portrait", .Bytes = {TFieldAnchor::HeroDataPos, 0, 2}, .Shown = PortraitShown},
    {.Key = "SpellPoints", .Label = "Spell Points", .Kind = THeroFieldKind::Number,
     .Bytes = {TFieldAnchor::SpellBlockEnd, 0, 2}, .Number = THeroNumber::SpellPoints, .Min = 0, .Max = 65535},
    // The layout marker names the spell block's place: two views of its bytes.
    {.Key = "SpellsOffset", .Label = "Spells Offset", .Bytes = {TFieldAnchor::HeroDataPos, kLayoutMarkerOffset, 3},
     .Shown = SpellsOffsetShown},
    {.Key = "Layout", .Label = "Layout", .Bytes = {TFieldAnchor::HeroDataPos, kLayoutMarkerOffset, 3},
     .Shown = LayoutShown},
    {.Key = "Skills", .Label = "Skills", .Kind = THeroFieldKind::Skills,
     .Bytes = {TFieldAnchor::HeroDataPos, 2, 4, kSkillCount}, .Names = SkillLevelNames},
    {.Key = "Spells", .Label = "Spells", .Kind = THeroFieldKind::Spells,
     .Bytes = {TFieldAnchor::SpellBlock, 0, kSpellBitmapSize}},
});

// The spell block's offset from HeroDataPos in a layout; an unknown marker is
// read as the standard layout.
[[nodiscard]] constexpr std::int32_t SpellBlockOffsetOf(TSpellLayout layout) {
    return layout == TSpellLayout::Extended ? kExtendedSpellBlock : kStandardSpellBlock;
}

// Where item `item` of the field lies for a record with these anchors.
[[nodiscard]] constexpr std::int64_t FieldPos(const THeroField& field, std::int64_t heroPos,
                                              std::int64_t heroDataPos, std::int32_t spellBlockOffset,
                                              std::int32_t item = 0) {
    std::int64_t base = heroDataPos + spellBlockOffset;
    switch (field.Bytes.Anchor) {
        case TFieldAnchor::HeroPos: base = heroPos; break;
        case TFieldAnchor::HeroDataPos: base = heroDataPos; break;
        case TFieldAnchor::SpellBlock: break;
        case TFieldAnchor::SpellBlockEnd: base += kSpellBitmapSize; break;
    }
    return base + field.Bytes.Offset + std::int64_t{item} * field.Bytes.Width;
}

[[nodiscard]] constexpr std::int32_t FieldLength(const THeroField& field) {
    return field.Bytes.Width * field.Bytes.Count;
}

// The bytes from HeroDataPos to the end of the record's last field in a
// layout: a record whose data is shorter than this is cut short by the end of
// the file and is no hero.
[[nodiscard]] constexpr std::int32_t HeroDataLength(TSpellLayout layout) {
    std::int32_t end = 0;
    for (const THeroField& field : kHeroFields) {
        // Fields of the head lie before the name.
        if (field.Bytes.Anchor == TFieldAnchor::HeroPos) continue;
        const auto fieldEnd = static_cast<std::int32_t>(FieldPos(field, 0, 0, SpellBlockOffsetOf(layout))) + FieldLength(field);
        if (fieldEnd > end) end = fieldEnd;
    }
    return end;
}

// No two rows share a byte unless they are two views of the very same bytes:
// fields of the head lie between the check byte and the name's length, and
// the data's fields apart from each other in both layouts.
static_assert([] {
    for (const THeroField& a : kHeroFields) {
        if (a.Bytes.Anchor == TFieldAnchor::HeroPos &&
            (a.Bytes.Offset < 0 || a.Bytes.Offset + FieldLength(a) > kNameLengthOffset))
            return false;
        for (const THeroField& b : kHeroFields) {
            if (&a == &b || (a.Bytes.Anchor == b.Bytes.Anchor && a.Bytes.Offset == b.Bytes.Offset &&
                             FieldLength(a) == FieldLength(b)))
                continue;
            if ((a.Bytes.Anchor == TFieldAnchor::HeroPos) != (b.Bytes.Anchor == TFieldAnchor::HeroPos)) continue;
            for (const TSpellLayout layout : {TSpellLayout::Standard, TSpellLayout::Extended}) {
                const std::int32_t block = SpellBlockOffsetOf(layout);
                const auto startA = FieldPos(a, 0, 0, block), startB = FieldPos(b, 0, 0, block);
                if (startA < 0 || (startA < startB + FieldLength(b) && startB < startA + FieldLength(a))) return false;
            }
        }
    }
    return true;
}(), "two hero fields share bytes");

// Counts the rows of a kind.
[[nodiscard]] constexpr std::size_t FieldCount(THeroFieldKind kind) {
    std::size_t count = 0;
    for (const THeroField& field : kHeroFields) count += field.Kind == kind;
    return count;
}
inline constexpr std::size_t kHeroNumberCount = FieldCount(THeroFieldKind::Number);
inline constexpr std::size_t kHeroChoiceCount = FieldCount(THeroFieldKind::Choice);

// The row of a number or a choice.
[[nodiscard]] constexpr const THeroField& NumberField(THeroNumber id) {
    for (const THeroField& field : kHeroFields)
        if (field.Kind == THeroFieldKind::Number && field.Number == id) return field;
    throw "every number has its row";
}
[[nodiscard]] constexpr const THeroField& ChoiceField(THeroChoice id) {
    for (const THeroField& field : kHeroFields)
        if (field.Kind == THeroFieldKind::Choice && field.Choice == id) return field;
    throw "every choice has its row";
}
// The enumerators are 0..count-1, each with one row.
static_assert([] {
    for (std::size_t i = 0; i < kHeroNumberCount; ++i) (void)NumberField(static_cast<THeroNumber>(i));
    for (std::size_t i = 0; i < kHeroChoiceCount; ++i) (void)ChoiceField(static_cast<THeroChoice>(i));
    return true;
}());

// The rows of a kind, in the table's order.
template <THeroFieldKind Kind>
inline constexpr auto kFieldsOfKind = [] {
    std::array<THeroField, FieldCount(Kind)> rows{};
    std::size_t n = 0;
    for (const THeroField& field : kHeroFields)
        if (field.Kind == Kind) rows[n++] = field;
    return rows;
}();
inline constexpr auto& kHeroNumbers = kFieldsOfKind<THeroFieldKind::Number>;
inline constexpr auto& kHeroChoices = kFieldsOfKind<THeroFieldKind::Choice>;

// The row of key, found while compiling: a misspelt key does not compile.
consteval const THeroField& HeroField(std::string_view key) {
    for (const THeroField& field : kHeroFields)
        if (field.Key == key) return field;
    throw "no hero field has that key";
}

// The row of a kind that holds one value per record (Skills, Spells).
[[nodiscard]] constexpr const THeroField& FieldOfKind(THeroFieldKind kind) {
    for (const THeroField& field : kHeroFields)
        if (field.Kind == kind) return field;
    throw "no row of that kind";
}

// The row whose Key is key (exact letter case), or nullptr.
[[nodiscard]] const THeroField* FindHeroField(std::string_view key);

// One value per number or per choice, indexed by its enumerator.
template <typename Id, std::size_t Count, typename T>
struct TFieldArray {
    std::array<T, Count> Items{};
    [[nodiscard]] T& operator[](Id id) { return Items[static_cast<std::size_t>(id)]; }
    [[nodiscard]] const T& operator[](Id id) const { return Items[static_cast<std::size_t>(id)]; }
    bool operator==(const TFieldArray&) const = default;
};
template <typename T>
using THeroNumberArray = TFieldArray<THeroNumber, kHeroNumberCount, T>;
template <typename T>
using THeroChoiceArray = TFieldArray<THeroChoice, kHeroChoiceCount, T>;

// Whether a stored choice value has a name (an item in its box).
[[nodiscard]] constexpr bool HasChoiceItem(const THeroField& field, std::uint32_t stored) {
    return stored < field.Names.size();
}

}  // namespace q4
