#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/ByteSpan.h"
#include "model/HeroFieldTable.h"
#include "model/HeroNumbers.h"
#include "model/HeroRecord.h"
#include "model/HeroScan.h"
#include "model/HeroVocabulary.h"
#include "storage/Stream.h"

namespace q4 {

// One hero's fields as they are stored (the rows of kHeroFields). Choice and
// skill values are the stored numbers, also those that the hero pages have no
// item for.
struct THeroFields {
    std::string Name;  // raw bytes as stored
    std::int32_t Offset = 0;  // HeroPos
    THeroNumberArray<std::int64_t> Numbers;
    THeroChoiceArray<std::uint32_t> Choices;
    std::uint16_t Portrait = 0;
    std::int32_t SpellsOffset = 0;
    TSpellLayout Layout = TSpellLayout::Standard;
    std::array<std::int32_t, kSkillCount> Skills{};
    std::vector<std::int32_t> Spells;  // known spell numbers, ascending
};

// "standard", "extended" or "unknown".
[[nodiscard]] std::string_view LayoutName(TSpellLayout layout);
// Whether a stored skill value is one of the skills row's levels.
[[nodiscard]] bool HasSkillItem(std::int32_t skillValue);

// The name of a stored choice or skill value, or nullopt when it has none.
[[nodiscard]] std::optional<std::string_view> NameOfValue(const THeroField& field, std::int64_t stored);
// The values with a name: "0 to 49" when they run without a gap, else each
// ("1, 2 or 4").
[[nodiscard]] std::string ChoiceValuesText(const THeroField& field);
// The same after "a number": "from 0 to 49", "of 1, 2 or 4".
[[nodiscard]] std::string ChoiceValuesPhrase(const THeroField& field);
// What a choice's stored number may be: "a class index from 0 to 49".
[[nodiscard]] std::string ChoiceIndexText(const THeroField& field);
// The names a user may give for the values, short ones where there are:
// "none, Basic, Advanced".
[[nodiscard]] std::string ChoiceNamesText(const THeroField& field);

// The fields of a loaded hero with the given page values and known spells; a
// choice or skill that its box has no item for is the value stored.
[[nodiscard]] THeroFields HeroFieldsOf(const THeroAnchors& anchors, const TLoadedHero& loaded,
                                       const THeroValues& values, const TSpellBitmap& spells);

// Reads the record that the hero scan listed, by the same steps as a hero
// load. Throws Exception when the record runs past the end of the file.
[[nodiscard]] THeroFields ReadHeroFields(TStream& stream, const THeroRecordInfo& record);

// A field's value as shown: nothing (a class without a name), a number, a text
// or a list of spell numbers.
using TFieldValue = std::variant<std::monostate, std::int64_t, std::string, std::vector<std::int32_t>>;

// One value of a scalar field (a row of kind Number, Choice or Fixed) as
// `hero` shows it. Key names it in JSON and in the changes; Label in text
// output ("" for a value shown in JSON only: a choice's stored number). Text
// is its form in text output when that is not the value itself ("Knight (3)").
struct THeroFieldValue {
    const THeroField* Source = nullptr;
    std::string_view Key;
    std::string_view Label;
    TFieldValue Value;
    std::string Text;
};

// The values of a scalar row (a choice shows two: its name and its stored
// number); none for the skills and the spells.
[[nodiscard]] std::vector<THeroFieldValue> FieldValues(const THeroField& field, const THeroFields& hero);
// The values of every scalar row, in the order `hero` shows them.
[[nodiscard]] std::vector<THeroFieldValue> ScalarFieldValues(const THeroFields& hero);

// A skill as shown: its level's name, or the stored number when no level has
// that number.
[[nodiscard]] TFieldValue SkillValue(std::int32_t stored);

struct TFieldChange {
    // The field's name as `hero --json` prints it; a skill is "Skills.<name>".
    std::string Field;
    TFieldValue Old, New;
    // The row it belongs to (nullptr for a change outside the record, such
    // as the header's), and for the skills which one.
    const THeroField* Source = nullptr;
    std::int32_t Item = 0;
};

// The fields of after that differ from before, in the order `hero` shows
// them. The name and the offset are not compared: they identify the record.
[[nodiscard]] std::vector<TFieldChange> CompareHeroFields(const THeroFields& before, const THeroFields& after);

// Where a changed field lies in the file: offset and length of its bytes (a
// layout change names the marker; the spell bitmap and spell points lie where
// the record's layout puts them). Nothing for a change without a row.
[[nodiscard]] std::vector<TByteSpan> HeroFieldSpans(const THeroFields& hero, const TFieldChange& change);
// The bytes from HeroPos to the end of the record's last field: all that
// storing the hero may change.
[[nodiscard]] TByteSpan HeroRecordSpan(const THeroFields& hero);
// Every byte of the record that a field, the check byte or the name covers.
[[nodiscard]] std::vector<TByteSpan> HeroRecordSpans(const THeroFields& hero);

}  // namespace q4
