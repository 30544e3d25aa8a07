#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/SetOptions.h"

namespace q4::cli {

// One entry of `q4edit apply`'s edits file: which hero, and its edits,
// checked as `set` checks its options.
//
// The file is a JSON array of objects. A hero is chosen by "Name" (found as
// Find Hero finds it) or by "Offset" (8 hex digits, a record that `heroes`
// lists; with both, the name must be that record's). The edits are the keys
// of `hero --json` that `set` can change: Level, Experience, SpellPoints,
// Class (a name) or ClassIndex, Skills (skill name to level name or number),
// Spells (the whole known set, by number), Learn and Forget (a spell or a
// list, by number or name). The keys `hero --json` prints that cannot be
// changed (the fixed fields: Portrait, SpellsOffset, Layout), and a
// ClassIndex or skill number that has no item, are taken when they equal what
// the save holds, so that `hero --json` output can be applied back as it is.
// The keys follow the table of hero fields (kHeroFields).
struct TApplyEntry {
    std::size_t Index = 0;
    std::optional<std::string> Name;  // raw (Latin-1) bytes
    std::optional<std::int32_t> Offset;
    THeroEdits Edits;
    // Values that must equal the record's, as `hero --json` prints them: the
    // fixed fields' texts (by their row in kHeroFields), and the stored
    // numbers of choices and skills that have no name.
    std::array<std::optional<std::string>, kHeroFields.size()> FixedTexts;
    THeroChoiceArray<std::optional<std::uint32_t>> StoredChoices;
    std::array<std::optional<std::int32_t>, kSkillCount> StoredSkills;

    // "EDITS[2] (Gorlag)": how messages name the entry.
    [[nodiscard]] std::string Label() const;
};

// Parses and checks the whole file. Throws EUsageError for a text that is not
// such an array, and for the first entry with an unknown key, a value out of
// range or an ambiguous name; the message begins with the entry's label.
[[nodiscard]] std::vector<TApplyEntry> ParseEditsFile(const std::string& json);

}  // namespace q4::cli
