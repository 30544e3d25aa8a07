/*
 * Turns the JSON text of an edits file into one entry per hero, without touching a save.
 * ParseEditsFile hands each array element to ParseEntry, which sorts its keys by field kind:
 * values to change gather in a TSetArguments, which ResolveSetEdits turns into the entry's edits,
 * while values that cannot be set stay in the entry, to be compared with the record once it is
 * loaded. The first bad entry throws EUsageError, so a caller gets the whole list or nothing.
 */
#include "cli/EditsFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>

#include "cli/Commands.h"
#include "cli/SaveAccess.h"
#include "model/HeroFields.h"
#include "model/HexText.h"
#include "model/Latin1.h"
#include "model/SaveHeader.h"
#include "storage/FileNames.h"

namespace q4::cli {

namespace {

using Json = nlohmann::json;

// The keys an entry takes besides the fields'.
constexpr std::string_view kNameKey = "Name", kOffsetKey = "Offset", kLearnKey = "Learn", kForgetKey = "Forget";

// The field a key names: its own key, or a choice's IndexKey.
const THeroField* FieldOfKey(std::string_view key) {
    // The result points into kHeroFields itself, and ParseEntry subtracts the array's start from
    // it to get the field's index. Keys must match in case, unlike skill and choice names.
    for (const THeroField& field : kHeroFields)
        if (field.Key == key || (field.Kind == THeroFieldKind::Choice && field.IndexKey == key)) return &field;
    return nullptr;
}

// Groups the keys by kind for the unknown-key message, the fixed fields last because they are
// accepted only when they repeat what the record holds.
std::string KnownKeys() {
    std::string keys = std::string(kNameKey) + ", " + std::string(kOffsetKey);
    auto add = [&keys](THeroFieldKind kind) {
        for (const THeroField& field : kHeroFields) {
            if (field.Kind != kind) continue;
            keys += ", " + std::string(field.Key);
            if (kind == THeroFieldKind::Choice) keys += ", " + std::string(field.IndexKey);
        }
    };
    for (const THeroFieldKind kind : {THeroFieldKind::Number, THeroFieldKind::Choice, THeroFieldKind::Skills,
                                      THeroFieldKind::Spells})
        add(kind);
    keys += ", " + std::string(kLearnKey) + ", " + std::string(kForgetKey) + ", and as `hero --json` prints them";
    const std::size_t before = keys.size();
    add(THeroFieldKind::Fixed);
    keys.erase(before, 1);  // no comma before the first
    return keys;
}

// A scalar as the text set's option would be given: a string as it is,
// anything else as its JSON text (so that a refusal quotes it).
std::string AsText(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A lone value counts as a list of one, so "Learn": "Fireball" means the same as ["Fireball"].
std::vector<std::string> AsTexts(const Json& value) {
    std::vector<std::string> texts;
    if (value.is_array())
        for (const Json& item : value) texts.push_back(AsText(item));
    else
        texts.push_back(AsText(value));
    return texts;
}

// The library can hold an unsigned number above INT64_MAX, which the conversion would turn
// negative, so it counts as no integer. Neither does 30.0, which is stored as a float.
std::optional<std::int64_t> AsInteger(const Json& value) {
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::string StringKey(const Json& entry, std::string_view key) {
    const Json& value = entry.at(key);
    if (!value.is_string()) throw EUsageError(std::string(key) + ": " + value.dump() + " is not accepted; it takes a text");
    return value.get<std::string>();
}

std::int32_t ParseOffset(const std::string& text) {
    constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
    // stoul alone would also take a sign, leading spaces or 0x; eight bare digits keep the value
    // within 32 bits too. "00001A2B" gives 6699.
    if (text.size() != 8 || text.find_first_not_of(kHex) != std::string::npos)
        throw EUsageError("Offset: \"" + text + "\" is not accepted; it takes 8 hexadecimal digits, as heroes prints them");
    const auto value = std::stoul(text, nullptr, 16);
    if (value > 0x7FFFFFFFul) throw EUsageError("Offset: \"" + text + "\" lies beyond every save");
    return static_cast<std::int32_t>(value);
}

// A choice by its name (Key), its stored number (IndexKey) or both, which
// must then agree.
void ParseChoice(const THeroField& field, const Json& entry, TApplyEntry& out, TSetArguments& args) {
    const std::string key(field.Key), indexKey(field.IndexKey), noun(field.Noun.Singular);
    std::optional<std::string> name;
    // A null name counts as absent and leaves the number to decide.
    if (entry.contains(key) && !entry.at(key).is_null()) name = StringKey(entry, key);
    if (!entry.contains(indexKey)) {
        if (name) args.Choices[field.Choice] = name;
        return;
    }
    const Json& indexValue = entry.at(indexKey);
    const auto index = AsInteger(indexValue);
    // The largest number the field's bytes can hold: 255 for a width of 1, 65535 for 2. The 64-bit
    // shift leaves room for a width of 4.
    const std::int64_t largestStored = (std::int64_t{1} << (8 * field.Bytes.Width)) - 1;
    if (!index || *index < 0 || *index > largestStored)
        throw EUsageError(indexKey + ": " + indexValue.dump() + " is not accepted; it takes " + ChoiceIndexText(field));
    const auto stored = static_cast<std::uint32_t>(*index);
    if (!HasChoiceItem(field, stored)) {
        // A stored value without a name: taken as it is printed, unchanged.
        if (name) throw EUsageError(key + " and " + indexKey + ": " + std::to_string(stored) + " has no " + noun + " name");
        out.StoredChoices[field.Choice] = stored;
        return;
    }
    // Both keys may be given if the number's own name equals the given one, ignoring case; the
    // number is then what goes on.
    if (name && AsciiLower(*name) != AsciiLower(*NameOfValue(field, stored)))
        throw EUsageError(key + " and " + indexKey + " name different " + std::string(field.Noun.Plural) + ": \"" +
                         *name + "\" and " + std::to_string(stored));
    args.Choices[field.Choice] = std::to_string(stored);
}

std::optional<std::size_t> SkillIndex(const THeroField& field, std::string_view name) {
    for (std::size_t s = 0; s < field.ItemNames.size(); ++s)
        if (AsciiLower(field.ItemNames[s]) == AsciiLower(name)) return s;
    return std::nullopt;
}

void ParseSkills(const THeroField& field, const Json& skills, TApplyEntry& out, TSetArguments& args) {
    if (!skills.is_object())
        throw EUsageError(std::string(field.Key) + ": " + skills.dump() +
                         " is not accepted; it takes an object from skill name to level");
    for (const auto& [name, level] : skills.items()) {
        // A stored number without a level, as hero --json prints it: taken
        // when it equals what the save holds.
        const auto number = AsInteger(level);
        const auto skill = SkillIndex(field, name);
        // Only a 32-bit number without a level, for a known skill, is kept for comparison. A
        // number that has a level, an unknown skill or a number out of range goes on as text to
        // ResolveSetEdits.
        if (number && skill && !HasSkillItem(static_cast<std::int32_t>(*number)) && *number >= INT32_MIN &&
            *number <= INT32_MAX) {
            out.StoredSkills[*skill] = static_cast<std::int32_t>(*number);
            continue;
        }
        args.SkillLevels.emplace_back(name, AsText(level));
    }
}

TApplyEntry ParseEntry(const Json& entry, std::size_t index) {
    TApplyEntry out;
    out.Index = index;
    // Thrown ahead of the try, whose handler would put the label in front a second time.
    if (!entry.is_object()) throw EUsageError(out.Label() + ": " + entry.dump() + " is not an object naming a hero");
    // The label names the hero as soon as it is known.
    if (entry.contains(kNameKey) && entry.at(kNameKey).is_string())
        out.Name = Utf8ToLatin1(entry.at(kNameKey).get<std::string>());
    try {
        // Replaces the plain conversion above, which lets the label show the name even when it is
        // refused here.
        if (entry.contains(kNameKey)) out.Name = NameFromArgument(StringKey(entry, kNameKey));
        if (entry.contains(kOffsetKey)) out.Offset = ParseOffset(StringKey(entry, kOffsetKey));
        if (!out.Name && !out.Offset) throw EUsageError("an entry needs a Name or an Offset");

        TSetArguments args;
        TEditLabels labels{.Field = [](const THeroField& field) { return std::string(field.Key); },
                           .Skill = kSkillsField.Key, .Learn = kLearnKey, .Forget = kForgetKey,
                           .Spells = kSpellsField.Key};
        // The library keeps object keys sorted, so they come in that order and not in the file's;
        // of several bad keys, the one reported need not be the first in the file.
        for (const auto& [key, value] : entry.items()) {
            if (key == kNameKey || key == kOffsetKey) continue;
            if (key == kLearnKey) {
                args.Learn = AsTexts(value);
                continue;
            }
            if (key == kForgetKey) {
                args.Forget = AsTexts(value);
                continue;
            }
            const THeroField* field = FieldOfKey(key);
            if (!field) throw EUsageError("unknown key \"" + key + "\"; an entry takes " + KnownKeys());
            switch (field->Kind) {
                case THeroFieldKind::Number: args.Numbers[field->Number] = AsText(value); break;
                case THeroFieldKind::Choice: break;  // both keys together, below
                case THeroFieldKind::Skills: ParseSkills(*field, value, out, args); break;
                case THeroFieldKind::Fixed:
                    out.FixedTexts[static_cast<std::size_t>(field - kHeroFields.data())] = StringKey(entry, key);
                    break;
                case THeroFieldKind::Spells:
                    // The list is the whole known set and not an addition, so a lone number is
                    // refused here, while Learn and Forget take one.
                    if (!value.is_array())
                        throw EUsageError(key + ": " + value.dump() + " is not accepted; it takes a list of spell numbers");
                    args.Spells = AsTexts(value);
                    break;
            }
        }
        // Done after the loop, since a choice's name and number must be weighed together; a choice
        // with neither key sets nothing.
        for (const THeroField& field : kHeroChoices) ParseChoice(field, entry, out, args);
        out.Edits = ResolveSetEdits(args, labels);
    } catch (const EUsageError& e) {
        throw EUsageError(out.Label() + ": " + e.what());
    }
    return out;
}

}  // namespace

// The index counts from 0, and a name wins over an offset: "EDITS[0] (Gorlag)", but "EDITS[1]
// (offset 00001A2B)" for an entry with an offset alone.
std::string TApplyEntry::Label() const {
    std::string label = "EDITS[" + std::to_string(Index) + "]";
    if (Name) return label + " (" + ShownText(*Name) + ")";
    if (Offset) return label + " (offset " + HeroOffsetText(*Offset) + ")";
    return label;
}

// Entries keep the array's order, and an empty array gives an empty list. Two entries for the same
// hero pass here; RunApply refuses the second once it has loaded the hero and knows its offset.
std::vector<TApplyEntry> ParseEditsFile(const std::string& json) {
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::parse_error& e) {
        throw EUsageError(std::string("EDITS: not valid JSON: ") + e.what());
    }
    if (!document.is_array()) throw EUsageError("EDITS: the file must hold a JSON array of entries, one per hero");
    std::vector<TApplyEntry> entries;
    for (std::size_t i = 0; i < document.size(); ++i) entries.push_back(ParseEntry(document[i], i));
    return entries;
}

}  // namespace q4::cli
