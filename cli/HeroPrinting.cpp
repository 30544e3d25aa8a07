/*
 * Prints one hero to standard output, as a JSON object or as labelled lines. Both printers start
 * with the name and offset, which are not taken from the table, then walk kHeroFields and switch
 * on the field's kind. Skills and spells are read straight from the hero; other kinds go through
 * FieldValues, whose result is looped over because one field can give several values.
 */
#include "cli/HeroPrinting.h"

#include <iostream>

#include "cli/FieldChanges.h"
#include "cli/JsonWriter.h"
#include "cli/SaveAccess.h"
#include "model/HexText.h"

namespace q4::cli {

namespace {

void PrintJson(const THeroFields& h) {
    // The writer ends the last line in its destructor, once EndObject has closed the outermost
    // level.
    TJsonWriter w(std::cout);
    w.BeginObject();
    WriteHeroRecordKeys(w, h.Name, h.Offset);
    for (const THeroField& field : kHeroFields) {
        switch (field.Kind) {
            case THeroFieldKind::Skills:
                w.Key(field.Key);
                w.BeginObject();
                // Names and values are matched by position, so ItemNames needs an entry for each
                // element of h.Skills.
                for (std::size_t s = 0; s < h.Skills.size(); ++s) {
                    w.Key(field.ItemNames[s]);
                    WriteFieldValue(w, SkillValue(h.Skills[s]));
                }
                w.EndObject();
                break;
            case THeroFieldKind::Spells:
                w.Key(field.Key);
                w.BeginArray(true);
                for (const std::int32_t n : h.Spells) w.Number(n);
                w.EndArray();
                break;
            default:
                for (const THeroFieldValue& value : FieldValues(field, h)) {
                    w.Key(value.Key);
                    WriteFieldValue(w, value.Value);
                }
        }
    }
    w.EndObject();
}

void PrintText(const THeroFields& h) {
    std::cout << "Name: " << ShownText(h.Name) << '\n';
    std::cout << "Offset: " << HeroOffsetText(h.Offset) << '\n';
    for (const THeroField& field : kHeroFields) {
        switch (field.Kind) {
            case THeroFieldKind::Skills:
                std::cout << field.Label << ":\n";
                for (std::size_t s = 0; s < h.Skills.size(); ++s)
                    std::cout << "  " << field.ItemNames[s] << ": " << FieldValueText(SkillValue(h.Skills[s])) << '\n';
                break;
            case THeroFieldKind::Spells:
                // Each number brings its own leading blank: spells 3 and 7 print as ": 3 7" after
                // the label, and an empty set leaves the label and colon alone.
                std::cout << field.Label << ':';
                for (const std::int32_t n : h.Spells) std::cout << ' ' << n;
                std::cout << '\n';
                break;
            default:
                for (const THeroFieldValue& value : FieldValues(field, h)) {
                    // A value without a label is left out of the text; PrintJson still writes it
                    // under its key.
                    if (value.Label.empty()) continue;
                    // A ready-made text takes precedence over the formatted value; the JSON form
                    // ignores it.
                    std::cout << value.Label << ": " << (value.Text.empty() ? FieldValueText(value.Value) : value.Text)
                              << '\n';
                }
        }
    }
}

}  // namespace

void PrintHero(const THeroFields& hero, bool json) {
    if (json) PrintJson(hero);
    else PrintText(hero);
}

}  // namespace q4::cli
