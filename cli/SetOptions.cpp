/*
 * Turns edits given as text, by set's options or an entry of apply's file, into a checked
 * THeroEdits, or throws EUsageError at the first one it cannot accept. ResolveSetEdits is the way
 * in: it takes numbers, choices, skills, the spell list, then learn and forget, and last looks for
 * spells named by both. Choices, skill levels and spells are tried as numbers before names. The
 * field tables behind the checks also supply the option names and help texts. No save is opened
 * here.
 */
#include "cli/SetOptions.h"

#include <algorithm>
#include <string_view>

#include "cli/Commands.h"
#include "model/EditingSession.h"
#include "model/HeroFields.h"
#include "model/HeroNumbers.h"
#include "model/HeroRecord.h"
#include "model/SpellCatalogue.h"
#include "storage/FileNames.h"

namespace q4::cli {

namespace {

// The names of the vocabularies are plain ASCII; letter case is ignored.
bool SameIgnoringCase(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

// Strips spaces only, not tabs. The result is a view into the caller's text, which has to outlive
// it; text of nothing but spaces gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Every number given to set or apply (a field's value, a choice's index, a
// skill's level, a spell) is read as the hero page reads what the user types.
std::optional<std::int64_t> ParseNumber(std::string_view s) { return ParseWholeNumber(s); }

// Never returns, so callers may use a value right after the test that guards it, and ResolveChoice
// can end on a call to it without returning an item.
[[noreturn]] void Refuse(std::string_view option, std::string_view given, std::string_view accepts) {
    throw EUsageError(std::string(option) + ": \"" + std::string(given) + "\" is not accepted; it takes " +
                     std::string(accepts));
}

// A number for one of the hero's numeric fields, in that field's range. The
// parser and the range check are the ones the hero pages use, so both always
// agree.
std::optional<std::string> ResolveNumber(const std::optional<std::string>& given, const THeroField& field,
                                         const TEditLabels& labels) {
    if (!given) return std::nullopt;
    // A result from CheckNumberText means the text was turned down.
    if (CheckNumberText(field, *given)) Refuse(labels.Field(field), *given, RangeText(field));
    // The dereference relies on the check above refusing whatever does not parse. Writing the
    // number out again gives the edit one plain decimal form, whatever the user typed.
    return std::to_string(*ParseWholeNumber(*given));
}

// Whether given names the value: its name or its short name.
bool NamesValue(const TNamedValue& value, std::string_view given) {
    return SameIgnoringCase(value.Name, given) || (!value.Short.empty() && SameIgnoringCase(value.Short, given));
}

// Returns the position in field.Values, not the value itself; ItemOfValue translates a number
// given by the user into that position.
std::int32_t ResolveChoice(const THeroField& field, std::string_view option, const std::string& given) {
    const TNoun& noun = field.Noun;
    const std::string accepts = ChoiceIndexText(field) + " or " + std::string(noun.Article) + " " +
                                std::string(noun.Singular) + " name, such as \"" +
                                std::string(field.Values.front().Name) + "\"";
    // Text that reads as a number is taken only as an index: one outside the field's values is
    // refused at once and not looked up as a name.
    if (const auto index = ParseNumber(given)) {
        const std::optional<std::int32_t> item = ItemOfValue(field, *index);
        if (!item) Refuse(option, given, accepts);
        return *item;
    }
    // The first item of that name: a name may stand twice in the list.
    for (std::size_t i = 0; i < field.Values.size(); ++i)
        if (NamesValue(field.Values[i], Trim(given))) return static_cast<std::int32_t>(i);
    Refuse(option, given, accepts);
}

std::string SkillAccepts() {
    const TNoun& noun = kSkillsField.Noun;
    return "NAME=LEVEL, NAME " + std::string(noun.Article) + " " + std::string(noun.Singular) + " name such as \"" +
           std::string(kSkillsField.ItemNames.front()) + "\", LEVEL one of " + ChoiceNamesText(kSkillsField) +
           " or a number " + ChoiceValuesPhrase(kSkillsField);
}

// The skill box item for a level name or number.
std::optional<std::int32_t> SkillItemOf(std::string_view level) {
    level = Trim(level);
    // A number that is no level gives an empty result, as an unknown name does, and the caller
    // refuses both alike.
    if (const auto value = ParseNumber(level)) return ItemOfValue(kSkillsField, *value);
    for (std::size_t item = 0; item < kSkillsField.Values.size(); ++item)
        if (NamesValue(kSkillsField.Values[item], level)) return static_cast<std::int32_t>(item);
    return std::nullopt;
}

// One skill's new level; given is the text a refusal quotes.
void ResolveSkillLevel(std::string_view option, std::string_view name, std::string_view level,
                       const std::string& given, THeroEdits& edits) {
    name = Trim(name);
    const auto& names = kSkillsField.ItemNames;
    const auto skill = std::find_if(names.begin(), names.end(), [&](std::string_view n) { return SameIgnoringCase(n, name); });
    const auto item = SkillItemOf(level);
    // One refusal covers an unknown skill and an unknown level. Past this line both skill and item
    // can be dereferenced.
    if (skill == names.end() || !item) Refuse(option, given, SkillAccepts());
    // The slot's index is the skill's position in ItemNames.
    auto& slot = edits.SkillItems[static_cast<std::size_t>(skill - names.begin())];
    // Giving a skill twice is accepted when both levels come to the same item, so a level's name
    // and its number agree with each other; only a real difference is refused.
    if (slot && *slot != *item)
        throw EUsageError(std::string(option) + ": " + std::string(*skill) + " is given two different levels");
    slot = item;
}

void ResolveSkill(std::string_view option, const std::string& given, THeroEdits& edits) {
    // Splits at the first equals sign: "A=B=2" gives the name "A" and the level "B=2". Both parts
    // are views into given, which is also passed whole for the refusal to quote.
    const auto eq = given.find('=');
    if (eq == std::string::npos) Refuse(option, given, SkillAccepts());
    ResolveSkillLevel(option, std::string_view(given).substr(0, eq), std::string_view(given).substr(eq + 1), given,
                      edits);
}

// A spell's name without its parenthesised part: "Heal (2)" -> "Heal".
std::string_view BaseName(std::string_view name) {
    const auto open = name.find('(');
    return Trim(open == std::string_view::npos ? name : name.substr(0, open));
}

// Adds to the set and takes nothing out, so repeated options build up and a spell named twice
// counts once.
void ResolveSpell(std::string_view option, const std::string& given, const TSpellList& catalogue,
                  std::set<std::int32_t>& into) {
    const std::string kAccepts =
        "a spell number from " + SpellNumberRangeText() + ", \"all\", or a spell name that names exactly one spell";
    const std::string_view text = Trim(given);
    if (SameIgnoringCase(text, "all")) {
        for (std::int32_t n = 0; n < kSpellCount; ++n) into.insert(n);
        return;
    }
    if (const auto number = ParseNumber(text)) {
        // Tested on the 64-bit value, before the cast narrows it, so a huge number cannot wrap
        // round into the valid range.
        if (*number < 0 || *number >= kSpellCount) Refuse(option, given, kAccepts);
        into.insert(static_cast<std::int32_t>(*number));
        return;
    }
    std::vector<std::int32_t> matches;
    // Empty text is kept out, as it would match a name with nothing before its parenthesis. A
    // spell matches by its full or its base name: if "Heal (2)" and "Heal (3)" both exist, "heal"
    // finds two and is refused with their numbers, while "heal (2)" finds one.
    if (!text.empty())
        for (const TSpellRecord& spell : catalogue)
            if (SameIgnoringCase(spell.Name, text) || SameIgnoringCase(BaseName(spell.Name), text))
                matches.push_back(spell.Number);
    if (matches.empty()) Refuse(option, given, kAccepts);
    if (matches.size() > 1) {
        std::string numbers;
        for (const std::int32_t n : matches) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        throw EUsageError(std::string(option) + ": \"" + given + "\" names more than one spell (" + numbers +
                         "); give the spell's number instead");
    }
    into.insert(matches.front());
}

}  // namespace

std::string FieldOption(const THeroField& field) {
    // The key's words in lower case, joined by hyphens.
    std::string option = "--";
    for (const char c : field.Key) {
        if (c >= 'A' && c <= 'Z') {
            // The size is still 2 at the first letter, so "SpellPoints" gives "--spell-points"
            // without a third hyphen in front. Each capital starts a new word: "AB" would give
            // "--a-b".
            if (option.size() > 2) option += '-';
            option += static_cast<char>(c - 'A' + 'a');
        } else {
            option += c;
        }
    }
    return option;
}

std::string FieldHelp(const THeroField& field) {
    const std::string noun(field.Noun.Singular);
    if (field.Kind == THeroFieldKind::Choice) return noun + " index " + ChoiceValuesText(field) + ", or " + noun + " name";
    // The bounds come from the field's own row, so the help follows the table.
    return noun + ", " + std::to_string(field.Min) + " to " + std::to_string(field.Max);
}

std::string SkillHelp() {
    return "NAME=LEVEL: " + std::string(kSkillsField.Noun.Article) + " " + std::string(kSkillsField.Noun.Singular) +
           " and " + ChoiceNamesText(kSkillsField) + " or " + ChoiceValuesText(kSkillsField) + " (repeatable)";
}

// edits is local until the end, so a refusal leaves the caller with no partly filled result.
THeroEdits ResolveSetEdits(const TSetArguments& arguments, const TEditLabels& labels) {
    THeroEdits edits;
    for (const THeroField& field : kHeroNumbers)
        edits.Numbers[field.Number] = ResolveNumber(arguments.Numbers[field.Number], field, labels);
    for (const THeroField& field : kHeroChoices)
        if (const auto& given = arguments.Choices[field.Choice])
            edits.Choices[field.Choice] = ResolveChoice(field, labels.Field(field), *given);
    // Both forms of skill edit fill the same slots, so two different levels are noticed across the
    // forms too.
    for (const std::string& skill : arguments.Skills) ResolveSkill(labels.Skill, skill, edits);
    // Joined again as NAME=LEVEL so that a refusal quotes it the way set would.
    for (const auto& [name, level] : arguments.SkillLevels)
        ResolveSkillLevel(labels.Skill, name, level, name + "=" + level, edits);

    if (arguments.Spells) {
        // Made before the loop so that an empty list gives an empty set, which is not the same as
        // no list at all.
        edits.Spells.emplace();
        for (const std::string& given : *arguments.Spells) {
            // Only numbers are taken here; spell names and "all" are refused.
            const auto number = ParseNumber(given);
            if (!number || *number < 0 || *number >= kSpellCount)
                Refuse(labels.Spells, given, "a list of spell numbers from " + SpellNumberRangeText());
            edits.Spells->insert(static_cast<std::int32_t>(*number));
        }
    }
    // Left in number order, because the clash message below uses a spell's number as its index.
    TSpellList catalogue;
    BuildSpellCatalogue(catalogue);
    for (const std::string& s : arguments.Learn) ResolveSpell(labels.Learn, s, catalogue, edits.Learn);
    for (const std::string& s : arguments.Forget) ResolveSpell(labels.Forget, s, catalogue, edits.Forget);
    // Compares resolved numbers rather than the texts, so "--learn all --forget 5" is refused over
    // spell 5.
    for (const std::int32_t n : edits.Learn)
        if (edits.Forget.contains(n))
            throw EUsageError(std::string(labels.Learn) + " and " + std::string(labels.Forget) + " both name spell " +
                             std::to_string(n) + " (" + SpellItemText(catalogue[static_cast<std::size_t>(n)]) +
                             "); a spell can only be one");
    return edits;
}

}  // namespace q4::cli
