#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/HeroEdits.h"
#include "model/HeroNumbers.h"
#include "model/HeroVocabulary.h"

namespace q4::cli {

// The edits of one hero as given, unchecked: by `q4edit set`'s options or by
// an entry of `q4edit apply`'s edits file.
struct TSetArguments {
    THeroNumberArray<std::optional<std::string>> Numbers;
    THeroChoiceArray<std::optional<std::string>> Choices;  // an index or a name
    std::vector<std::string> Skills;  // NAME=LEVEL
    std::vector<std::pair<std::string, std::string>> SkillLevels;  // NAME, LEVEL given apart
    std::vector<std::string> Learn, Forget;
    // The whole set of known spells, by number; Learn and Forget then apply
    // to it.
    std::optional<std::vector<std::string>> Spells;
};

// set's option for a number or a choice: "--spell-points" for SpellPoints.
[[nodiscard]] std::string FieldOption(const THeroField& field);
// Its help text: "spell points, 0 to 65535", "class index 0 to 49, or class name".
[[nodiscard]] std::string FieldHelp(const THeroField& field);
// The help text of set's --skill, from the skills row.
[[nodiscard]] std::string SkillHelp();

// How refusals name each edit: set's options, or the keys of apply's entries.
struct TEditLabels {
    std::string (*Field)(const THeroField&) = FieldOption;
    std::string_view Skill = "--skill", Learn = "--learn", Forget = "--forget", Spells = kSpellsField.Key;
};

// Checks every edit before anything is read or written. Throws EUsageError
// naming the option and what it accepts for the first edit that is out of
// range, names nothing known, names more than one spell, or contradicts
// another edit (a spell both learned and forgotten, a skill given two levels).
[[nodiscard]] THeroEdits ResolveSetEdits(const TSetArguments& arguments, const TEditLabels& labels = {});

}  // namespace q4::cli
