#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// number or choice (a list of values with names, such as the classes, or a
// yes/no flag) is an enumerator, a row here and its control on the hero page.
enum class THeroNumber { Level, Experience, SpellPoints };
enum class THeroChoice { Class };

enum class THeroFieldKind {
    Number,  // a whole number the user types
    Choice,  // a value of a list of named values; a stored value without a name is kept as it is
    Fixed,   // shown, never written: apply takes it only as the record holds it
    Skills,  // the level of every skill: a choice per skill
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

// How messages name what a field holds: "a class", "classes".
struct TNoun {
    std::string_view Article{};  // "a" or "an"
    std::string_view Singular{};
    std::string_view Plural{};
};

struct THeroField {
    std::string_view Key{};  // "SpellPoints": the name in `hero --json`, edits files and diff
    std::string_view Label{};  // "Spell Points": the name the user reads
    THeroFieldKind Kind = THeroFieldKind::Fixed;
    TFieldBytes Bytes{};
    TNoun Noun{};  // every field the user edits has one
    bool Signed = false;  // stored as a signed number of Width bytes
    // Number: which one, and the values the game takes (others are refused).
    THeroNumber Number{};
    std::int64_t Min = 0, Max = 0;
    // Choice: which one, and the key under which JSON shows the stored number
    // as well.
    THeroChoice Choice{};
    std::string_view IndexKey{};
    // Choice and Skills: the values stored, with their names, in the order of
    // the box's items (the values need not run without gaps).
    std::span<const TNamedValue> Values{};
    // Skills: the name of each of the Count items.
    std::span<const std::string_view> ItemNames{};
    // Fixed: the value as shown.
    std::string (*Shown)(const THeroFields&) = nullptr;
};

[[nodiscard]] std::string PortraitShown(const THeroFields& hero);
[[nodiscard]] std::string SpellsOffsetShown(const THeroFields& hero);
[[nodiscard]] std::string LayoutShown(const THeroFields& hero);

inline constexpr std::int32_t kSpellBitmapSize = kSpellCount / 8;

// A flag is a choice between these two values.
inline constexpr auto kFlagValues = std::to_array<TNamedValue>({{0, "no"}, {1, "yes"}});

// In the order `q4edit hero` shows them.
inline constexpr auto kHeroFields = std::to_array<THeroField>({
    {.Key = "Level", .Label = "Level", .Kind = THeroFieldKind::Number, .Bytes = {TFieldAnchor::HeroPos, 12, 2},
     .Noun = {"a", "level", "levels"}, .Number = THeroNumber::Level, .Min = 0, .Max = 65535},
    {.Key = "Experience", .Label = "Experience", .Kind = THeroFieldKind::Number, .Bytes = {TFieldAnchor::HeroPos, 7, 4},
     .Noun = {"", "experience", "experience"}, .Signed = true, .Number = THeroNumber::Experience,
     .Min = -2147483648LL, .Max = 2147483647},
    {.Key = "Class", .Label = "Class", .Kind = THeroFieldKind::Choice, .Bytes = {TFieldAnchor::HeroPos, 2, 2},
     .Noun = {"a", "class", "classes"}, .Choice = THeroChoice::Class, .IndexKey = "ClassIndex",
     .Values = kHeroClasses},
    {.Key = "Portrait", .Label = "Portrait", .Bytes = {TFieldAnchor::HeroDataPos, 0, 2}, .Shown = PortraitShown},
    {.Key = "SpellPoints", .Label = "Spell Points", .Kind = THeroFieldKind::Number,
     .Bytes = {TFieldAnchor::SpellBlockEnd, 0, 2}, .Noun = {"", "spell points", "spell points"},
     .Number = THeroNumber::SpellPoints, .Min = 0, .Max = 65535},
    // The layout marker names the spell block's place: two views of its bytes.
    {.Key = "SpellsOffset", .Label = "Spells Offset", .Bytes = {TFieldAnchor::HeroDataPos, kLayoutMarkerOffset, 3},
     .Shown = SpellsOffsetShown},
    {.Key = "Layout", .Label = "Layout", .Bytes = {TFieldAnchor::HeroDataPos, kLayoutMarkerOffset, 3},
     .Shown = LayoutShown},
    {.Key = "Skills", .Label = "Skills", .Kind = THeroFieldKind::Skills,
     .Bytes = {TFieldAnchor::HeroDataPos, 2, 4, kSkillCount}, .Noun = {"a", "skill", "skills"}, .Signed = true,
     .Values = kSkillLevels, .ItemNames = SkillNames},
    {.Key = "Spells", .Label = "Spells", .Kind = THeroFieldKind::Spells,
     .Bytes = {TFieldAnchor::SpellBlock, 0, kSpellBitmapSize}, .Noun = {"a", "spell", "spells"}},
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

// The rows of the skills and of the spells.
inline constexpr const THeroField& kSkillsField = FieldOfKind(THeroFieldKind::Skills);
inline constexpr const THeroField& kSpellsField = FieldOfKind(THeroFieldKind::Spells);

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

// The item (the position in Values) of a stored choice or skill value, or
// nullopt when the value has no name.
[[nodiscard]] constexpr std::optional<std::int32_t> ItemOfValue(const THeroField& field, std::int64_t stored) {
    for (std::size_t i = 0; i < field.Values.size(); ++i)
        if (field.Values[i].Value == stored) return static_cast<std::int32_t>(i);
    return std::nullopt;
}

// Whether a stored choice or skill value has a name (an item in its box).
[[nodiscard]] constexpr bool HasChoiceItem(const THeroField& field, std::int64_t stored) {
    return ItemOfValue(field, stored).has_value();
}

// Whether item is one of the box's items.
[[nodiscard]] constexpr bool IsChoiceItem(const THeroField& field, std::int64_t item) {
    return item >= 0 && item < static_cast<std::int64_t>(field.Values.size());
}

// The least and the greatest value with a name.
[[nodiscard]] constexpr std::int64_t LeastValue(const THeroField& field) {
    std::int64_t least = field.Values.front().Value;
    for (const TNamedValue& v : field.Values) least = v.Value < least ? v.Value : least;
    return least;
}
[[nodiscard]] constexpr std::int64_t GreatestValue(const THeroField& field) {
    std::int64_t greatest = field.Values.front().Value;
    for (const TNamedValue& v : field.Values) greatest = v.Value > greatest ? v.Value : greatest;
    return greatest;
}

// Whether the values run from the least to the greatest without a gap, in
// order.
[[nodiscard]] constexpr bool ValuesInOrder(const THeroField& field) {
    for (std::size_t i = 0; i < field.Values.size(); ++i)
        if (field.Values[i].Value != field.Values.front().Value + static_cast<std::int64_t>(i)) return false;
    return true;
}

// Every field the user edits has its noun; a choice and the skills have
// values, each once and storable in the field's bytes, and the skills a name
// for each of them.
static_assert([] {
    for (const THeroField& field : kHeroFields) {
        const bool valued = field.Kind == THeroFieldKind::Choice || field.Kind == THeroFieldKind::Skills;
        if (field.Kind != THeroFieldKind::Fixed &&
            (field.Noun.Singular.empty() || field.Noun.Plural.empty()))
            return false;
        if (valued && (field.Values.empty() || field.Noun.Article.empty())) return false;
        if (field.Kind == THeroFieldKind::Skills && field.ItemNames.size() != static_cast<std::size_t>(field.Bytes.Count))
            return false;
        if (!valued) continue;
        const int bits = 8 * field.Bytes.Width;
        if (bits < 8 || bits > 32) return false;
        const std::int64_t least = field.Signed ? -(std::int64_t{1} << (bits - 1)) : 0;
        const std::int64_t greatest = (std::int64_t{1} << (field.Signed ? bits - 1 : bits)) - 1;
        for (std::size_t i = 0; i < field.Values.size(); ++i) {
            if (field.Values[i].Value < least || field.Values[i].Value > greatest) return false;
            if (ItemOfValue(field, field.Values[i].Value) != static_cast<std::int32_t>(i)) return false;
        }
    }
    return true;
}(), "a hero field lacks its noun, or its values repeat or do not fit its bytes");

}  // namespace q4
