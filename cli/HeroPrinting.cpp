#include "cli/HeroPrinting.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <variant>

#include "cli/JsonWriter.h"
#include "cli/SaveAccess.h"
#include "model/HexText.h"

namespace q4::cli {

namespace {

// A printed value: JSON null (no name for a stored number), a number or a text.
using TValue = std::variant<std::monostate, std::int64_t, std::string>;

// One scalar field of the hero. The JSON member is Key; the text line is
// "Label: " followed by TextOf, or by the JSON value when TextOf is empty. A
// field without a Label appears in the JSON only.
struct THeroField {
    std::string_view Key;
    std::string_view Label;
    std::function<TValue(const THeroFields&)> ValueOf;
    std::function<std::string(const THeroFields&)> TextOf = nullptr;
};

// The numeric fields of the table, those of the head or the others.
void AddNumbers(std::vector<THeroField>& fields, bool head) {
    for (const THeroNumberField& field : kHeroNumbers)
        if (IsHeadField(field) == head)
            fields.push_back({field.Key, field.Label,
                              [id = field.Id](const THeroFields& h) -> TValue { return h.Numbers[id]; }});
}

std::vector<THeroField> HeroFieldRows() {
    std::vector<THeroField> fields = {
        {"Name", "Name", [](const THeroFields& h) -> TValue { return ShownText(h.Name); }},
        {"Offset", "Offset", [](const THeroFields& h) -> TValue { return HeroOffsetText(h.Offset); }},
    };
    AddNumbers(fields, true);
    fields.push_back({"Class", "Class",
                      [](const THeroFields& h) -> TValue {
                          if (HasClassItem(h.ClassIndex)) return std::string(HeroClassNames[h.ClassIndex]);
                          return std::monostate{};
                      },
                      // "Knight (3)", or "(60)" for a class without a name.
                      [](const THeroFields& h) {
                          std::string text =
                              HasClassItem(h.ClassIndex) ? std::string(HeroClassNames[h.ClassIndex]) + ' ' : "";
                          return text + '(' + std::to_string(h.ClassIndex) + ')';
                      }});
    fields.push_back({"ClassIndex", "", [](const THeroFields& h) -> TValue { return std::int64_t{h.ClassIndex}; }});
    fields.push_back({"Portrait", "Portrait", [](const THeroFields& h) -> TValue { return PortraitText(h.Portrait); }});
    AddNumbers(fields, false);
    fields.push_back({"SpellsOffset", "Spells Offset",
                      [](const THeroFields& h) -> TValue { return SpellBlockText(h.SpellsOffset); }});
    fields.push_back(
        {"Layout", "Layout", [](const THeroFields& h) -> TValue { return std::string(LayoutName(h.Layout)); }});
    return fields;
}

// A skill's level by name, or the stored number when its box has no item.
TValue SkillValue(std::int32_t stored) {
    if (HasSkillItem(stored)) return std::string(SkillLevelNames[static_cast<std::size_t>(stored + 1)]);
    return std::int64_t{stored};
}

void WriteJson(TJsonWriter& w, const TValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) w.Number(*number);
    else if (const auto* text = std::get_if<std::string>(&value)) w.String(*text);
    else w.Null();
}

void WriteText(std::ostream& out, const TValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) out << *number;
    else if (const auto* text = std::get_if<std::string>(&value)) out << *text;
}

void PrintJson(const THeroFields& h) {
    TJsonWriter w(std::cout);
    w.BeginObject();
    for (const THeroField& field : HeroFieldRows()) {
        w.Key(field.Key);
        WriteJson(w, field.ValueOf(h));
    }
    w.Key("Skills");
    w.BeginObject();
    for (std::size_t s = 0; s < h.Skills.size(); ++s) {
        w.Key(SkillNames[s]);
        WriteJson(w, SkillValue(h.Skills[s]));
    }
    w.EndObject();
    w.Key("Spells");
    w.BeginArray(true);
    for (const std::int32_t n : h.Spells) w.Number(n);
    w.EndArray();
    w.EndObject();
}

void PrintText(const THeroFields& h) {
    for (const THeroField& field : HeroFieldRows()) {
        if (field.Label.empty()) continue;
        std::cout << field.Label << ": ";
        if (field.TextOf) std::cout << field.TextOf(h);
        else WriteText(std::cout, field.ValueOf(h));
        std::cout << '\n';
    }
    std::cout << "Skills:\n";
    for (std::size_t s = 0; s < h.Skills.size(); ++s) {
        std::cout << "  " << SkillNames[s] << ": ";
        WriteText(std::cout, SkillValue(h.Skills[s]));
        std::cout << '\n';
    }
    std::cout << "Spells:";
    for (const std::int32_t n : h.Spells) std::cout << ' ' << n;
    std::cout << '\n';
}

}  // namespace

void PrintHero(const THeroFields& hero, bool json) {
    if (json) PrintJson(hero);
    else PrintText(hero);
}

}  // namespace q4::cli
