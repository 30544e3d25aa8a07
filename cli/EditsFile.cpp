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

// The keys an entry takes besides the numeric fields' (kHeroNumbers).
const std::set<std::string, std::less<>> kOtherKeys = {"Name",  "Offset", "Class",    "ClassIndex",   "Skills",
                                                      "Spells", "Learn", "Forget", "Portrait", "SpellsOffset",
                                                      "Layout"};

std::string KnownKeys() {
    std::string keys = "Name, Offset";
    for (const THeroNumberField& field : kHeroNumbers) keys += ", " + std::string(field.Key);
    return keys + ", Class, ClassIndex, Skills, Spells, Learn, Forget, and as `hero --json` prints them Portrait, "
                  "SpellsOffset, Layout";
}

// A scalar as the text set's option would be given: a string as it is,
// anything else as its JSON text (so that a refusal quotes it).
std::string AsText(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::vector<std::string> AsTexts(const Json& value) {
    std::vector<std::string> texts;
    if (value.is_array())
        for (const Json& item : value) texts.push_back(AsText(item));
    else
        texts.push_back(AsText(value));
    return texts;
}

std::optional<std::int64_t> AsInteger(const Json& value) {
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::string StringKey(const Json& entry, const char* key) {
    const Json& value = entry.at(key);
    if (!value.is_string()) throw UsageError(std::string(key) + ": " + value.dump() + " is not accepted; it takes a text");
    return value.get<std::string>();
}

std::int32_t ParseOffset(const std::string& text) {
    constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
    if (text.size() != 8 || text.find_first_not_of(kHex) != std::string::npos)
        throw UsageError("Offset: \"" + text + "\" is not accepted; it takes 8 hexadecimal digits, as heroes prints them");
    const auto value = std::stoul(text, nullptr, 16);
    if (value > 0x7FFFFFFFul) throw UsageError("Offset: \"" + text + "\" lies beyond every save");
    return static_cast<std::int32_t>(value);
}

void ParseClass(const Json& entry, TApplyEntry& out, TSetArguments& args, TEditLabels& labels) {
    std::optional<std::string> name;
    if (entry.contains("Class") && !entry.at("Class").is_null()) name = StringKey(entry, "Class");
    if (!entry.contains("ClassIndex")) {
        if (name) args.Class = name;
        return;
    }
    const Json& indexValue = entry.at("ClassIndex");
    const auto index = AsInteger(indexValue);
    if (!index || *index < 0 || *index > 0xFFFF)
        throw UsageError("ClassIndex: " + indexValue.dump() + " is not accepted; it takes a class index from 0 to 49");
    if (!HasClassItem(static_cast<std::uint32_t>(*index))) {
        // A stored value without a class: taken as it is printed, unchanged.
        if (name) throw UsageError("Class and ClassIndex: " + std::to_string(*index) + " has no class name");
        out.StoredClass = static_cast<std::uint32_t>(*index);
        return;
    }
    if (name && AsciiLower(*name) != AsciiLower(HeroClassNames[static_cast<std::size_t>(*index)]))
        throw UsageError("Class and ClassIndex name different classes: \"" + *name + "\" and " +
                         std::to_string(*index));
    args.Class = std::to_string(*index);
    labels.Class = "ClassIndex";
}

std::optional<std::size_t> SkillIndex(std::string_view name) {
    for (std::size_t s = 0; s < SkillNames.size(); ++s)
        if (AsciiLower(SkillNames[s]) == AsciiLower(name)) return s;
    return std::nullopt;
}

void ParseSkills(const Json& skills, TApplyEntry& out, TSetArguments& args) {
    if (!skills.is_object())
        throw UsageError("Skills: " + skills.dump() + " is not accepted; it takes an object from skill name to level");
    for (const auto& [name, level] : skills.items()) {
        // A stored number without a level, as hero --json prints it: taken
        // when it equals what the save holds.
        const auto number = AsInteger(level);
        const auto skill = SkillIndex(name);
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
    if (!entry.is_object()) throw UsageError(out.Label() + ": " + entry.dump() + " is not an object naming a hero");
    // The label names the hero as soon as it is known.
    if (entry.contains("Name") && entry.at("Name").is_string())
        out.Name = Utf8ToLatin1(entry.at("Name").get<std::string>());
    try {
        if (entry.contains("Name")) out.Name = NameFromArgument(StringKey(entry, "Name"));
        if (entry.contains("Offset")) out.Offset = ParseOffset(StringKey(entry, "Offset"));
        if (!out.Name && !out.Offset) throw UsageError("an entry needs a Name or an Offset");

        TSetArguments args;
        TEditLabels labels{.Number = [](const THeroNumberField& field) { return std::string(field.Key); },
                           .Class = "Class", .Skill = "Skills", .Learn = "Learn", .Forget = "Forget",
                           .Spells = "Spells"};
        for (const auto& [key, value] : entry.items()) {
            const THeroNumberField* number = FindNumberField(key);
            if (!number && !kOtherKeys.contains(key))
                throw UsageError("unknown key \"" + key + "\"; an entry takes " + KnownKeys());
            if (number) args.Numbers[number->Id] = AsText(value);
            else if (key == "Skills") ParseSkills(value, out, args);
            else if (key == "Learn") args.Learn = AsTexts(value);
            else if (key == "Forget") args.Forget = AsTexts(value);
            else if (key == "Portrait") out.Portrait = StringKey(entry, "Portrait");
            else if (key == "SpellsOffset") out.SpellsOffset = StringKey(entry, "SpellsOffset");
            else if (key == "Layout") out.Layout = StringKey(entry, "Layout");
            else if (key == "Spells") {
                if (!value.is_array())
                    throw UsageError("Spells: " + value.dump() + " is not accepted; it takes a list of spell numbers");
                args.Spells = AsTexts(value);
            }
        }
        ParseClass(entry, out, args, labels);
        out.Edits = ResolveSetEdits(args, labels);
    } catch (const UsageError& e) {
        throw UsageError(out.Label() + ": " + e.what());
    }
    return out;
}

}  // namespace

std::string TApplyEntry::Label() const {
    std::string label = "EDITS[" + std::to_string(Index) + "]";
    if (Name) return label + " (" + ShownText(*Name) + ")";
    if (Offset) return label + " (offset " + HeroOffsetText(*Offset) + ")";
    return label;
}

std::vector<TApplyEntry> ParseEditsFile(const std::string& json) {
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::parse_error& e) {
        throw UsageError(std::string("EDITS: not valid JSON: ") + e.what());
    }
    if (!document.is_array()) throw UsageError("EDITS: the file must hold a JSON array of entries, one per hero");
    std::vector<TApplyEntry> entries;
    for (std::size_t i = 0; i < document.size(); ++i) entries.push_back(ParseEntry(document[i], i));
    return entries;
}

}  // namespace q4::cli
