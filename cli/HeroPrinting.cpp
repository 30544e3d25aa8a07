#include "cli/HeroPrinting.h"

#include <iostream>

#include "cli/FieldChanges.h"
#include "cli/JsonWriter.h"
#include "cli/SaveAccess.h"
#include "model/HexText.h"

namespace q4::cli {

namespace {

void PrintJson(const THeroFields& h) {
    TJsonWriter w(std::cout);
    w.BeginObject();
    w.Key("Name");
    w.String(ShownText(h.Name));
    w.Key("Offset");
    w.String(HeroOffsetText(h.Offset));
    for (const THeroFieldValue& field : ScalarFieldValues(h)) {
        w.Key(field.Key);
        WriteFieldValue(w, field.Value);
    }
    w.Key("Skills");
    w.BeginObject();
    for (std::size_t s = 0; s < h.Skills.size(); ++s) {
        w.Key(SkillNames[s]);
        WriteFieldValue(w, SkillValue(h.Skills[s]));
    }
    w.EndObject();
    w.Key("Spells");
    w.BeginArray(true);
    for (const std::int32_t n : h.Spells) w.Number(n);
    w.EndArray();
    w.EndObject();
}

void PrintText(const THeroFields& h) {
    std::cout << "Name: " << ShownText(h.Name) << '\n';
    std::cout << "Offset: " << HeroOffsetText(h.Offset) << '\n';
    for (const THeroFieldValue& field : ScalarFieldValues(h)) {
        if (field.Label.empty()) continue;
        std::cout << field.Label << ": " << (field.Text.empty() ? FieldValueText(field.Value) : field.Text) << '\n';
    }
    std::cout << "Skills:\n";
    for (std::size_t s = 0; s < h.Skills.size(); ++s)
        std::cout << "  " << SkillNames[s] << ": " << FieldValueText(SkillValue(h.Skills[s])) << '\n';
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
