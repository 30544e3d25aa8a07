/*
 * Turns a list of field changes into the lines a player reads, keeping the order of the changes.
 * ChangeLines goes through the list once and picks the wording by the kind of field: spells are
 * compared as sets of numbers, a choice's two changes are folded into one line, and other values
 * are printed as they are. Each line keeps a pointer to its field's row without owning it, so the
 * rows must outlive the lines.
 */
#include "model/ChangeLines.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "model/SpellCatalogue.h"

namespace q4 {

namespace {

// An alternative that is neither a number nor a string reads "(none)".
std::string ValueText(const TFieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, std::string>) return v;
            else return "(none)";
        },
        value);
}


std::vector<std::string> SpellNames(const std::vector<std::int32_t>& numbers) {
    std::vector<std::string> names;
    for (const std::int32_t n : numbers) names.push_back(SpellNameInChanges(n));
    return names;
}

// A choice's name, or its stored number in brackets when it has none.
std::string ChoiceText(const TFieldValue& name, const TFieldValue& index) {
    // Decided for one side at a time, so one line can show a name on one side and a bracketed
    // number on the other.
    if (std::holds_alternative<std::string>(name)) return std::get<std::string>(name);
    return "(" + ValueText(index) + ")";
}

}  // namespace

std::string SpellNameInChanges(std::int32_t number) {
    const TSpellRecord spell = SpellRecordFromText(number, LoadResString(kFirstSpellText + number));
    // "Fireball (3)": the level is the list's business. A name whose bracket
    // says more ("Heal (effect)") keeps it, to stay apart from the spell.
    const std::string suffix = " (" + spell.Level + ")";
    // The empty test matters: all_of is true for an empty range, so a spell without a level would
    // count as having one.
    const bool level = !spell.Level.empty() && std::all_of(spell.Level.begin(), spell.Level.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; });
    // With level "3" the suffix " (3)" is 4 characters, so "Fireball (3)" keeps its first 8.
    // ends_with also ensures that the subtraction cannot wrap below zero.
    if (level && spell.Name.ends_with(suffix)) return spell.Name.substr(0, spell.Name.size() - suffix.size());
    return spell.Name;
}

std::vector<TChangeLine> ChangeLines(const std::vector<TFieldChange>& changes) {
    std::vector<TChangeLine> lines;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const TFieldChange& c = changes[i];
        // A change with no field row gives no line; the reference below needs the pointer set.
        if (!c.Source) continue;
        const THeroField& field = *c.Source;
        switch (field.Kind) {
            case THeroFieldKind::Spells: {
                const auto& before = std::get<std::vector<std::int32_t>>(c.Old);
                const auto& after = std::get<std::vector<std::int32_t>>(c.New);
                std::vector<std::int32_t> learned, forgot;
                // set_difference needs both lists in ascending order. Before {1, 3} and after {1,
                // 4} give learned {4} and forgot {3}.
                std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(learned));
                std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(forgot));
                if (!learned.empty())
                    lines.push_back({TChangeLine::TKind::Learned, "Learned", {}, {}, SpellNames(learned), &field, 0});
                if (!forgot.empty())
                    lines.push_back({TChangeLine::TKind::Forgot, "Forgot", {}, {}, SpellNames(forgot), &field, 0});
                break;
            }
            case THeroFieldKind::Skills:
                // Item is used directly as an index, so it must lie within SkillNames.
                lines.push_back({TChangeLine::TKind::Value, std::string(SkillNames[static_cast<std::size_t>(c.Item)]),
                                 ValueText(c.Old), ValueText(c.New), {}, &field, c.Item});
                break;
            case THeroFieldKind::Choice: {
                // The name and the stored number come as two changes, the
                // name's first; either alone means the other did not differ
                // as shown, so both are looked up.
                const bool isIndex = c.Field == field.IndexKey;
                // The name's change is passed over when its number follows; the next turn reads it
                // back through changes[i - 1]. This relies on the two being neighbours.
                if (!isIndex && i + 1 < changes.size() && changes[i + 1].Source == &field) continue;
                // The half that did not come stays default-constructed: a number alone going from
                // 5 to 60 reads "(5)" and "(60)".
                TFieldValue oldName = isIndex ? TFieldValue{} : c.Old, newName = isIndex ? TFieldValue{} : c.New;
                TFieldValue oldIndex = isIndex ? c.Old : TFieldValue{}, newIndex = isIndex ? c.New : TFieldValue{};
                if (isIndex && i > 0 && changes[i - 1].Source == &field) {
                    oldName = changes[i - 1].Old;
                    newName = changes[i - 1].New;
                }
                lines.push_back({TChangeLine::TKind::Value, std::string(field.Label), ChoiceText(oldName, oldIndex),
                                 ChoiceText(newName, newIndex), {}, &field, 0});
                break;
            }
            case THeroFieldKind::Number:
            case THeroFieldKind::Fixed:
                lines.push_back({TChangeLine::TKind::Value, std::string(field.Label), ValueText(c.Old), ValueText(c.New),
                                 {}, &field, 0});
                break;
        }
    }
    return lines;
}

}  // namespace q4
