/*
 * Builds a hero's field values from a loaded record and turns them into texts, changes and byte
 * spans, with the rows of kHeroFields deciding what each field is and where it lies.
 * ReadHeroFields loads a record and hands it to HeroFieldsOf, which merges page values with stored
 * ones into THeroFields. FieldValues renders one scalar row of that, and both ScalarFieldValues
 * and CompareHeroFields build on it. A change keeps a pointer to its row, from which
 * HeroFieldSpans finds the bytes again. Nothing is kept between calls.
 */
#include "model/HeroFields.h"

#include "model/HeroRecord.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"
#include "storage/USrchFileStream.h"

namespace q4 {

namespace {

// The data behind the name moves with the name's length, so hero.Name must hold the raw stored
// bytes: a converted name of another size would shift the positions behind it.
std::int64_t FieldPosIn(const THeroField& field, const THeroFields& hero, std::int32_t item) {
    return FieldPos(field, hero.Offset, HeroDataPosOf(hero.Offset, hero.Name.size()), hero.SpellsOffset, item);
}

}  // namespace

std::string PortraitShown(const THeroFields& hero) { return PortraitText(hero.Portrait); }
std::string SpellsOffsetShown(const THeroFields& hero) { return SpellBlockText(hero.SpellsOffset); }
std::string LayoutShown(const THeroFields& hero) { return std::string(LayoutName(hero.Layout)); }

std::string_view LayoutName(TSpellLayout layout) {
    switch (layout) {
        case TSpellLayout::Standard: return "standard";
        case TSpellLayout::Extended: return "extended";
        case TSpellLayout::Unknown: break;
    }
    return "unknown";
}

bool HasSkillItem(std::int32_t skillValue) { return HasChoiceItem(kSkillsField, skillValue); }

std::optional<std::string_view> NameOfValue(const THeroField& field, std::int64_t stored) {
    const std::optional<std::int32_t> item = ItemOfValue(field, stored);
    if (!item) return std::nullopt;
    return field.Values[static_cast<std::size_t>(*item)].Name;
}

std::string ChoiceValuesText(const THeroField& field) {
    // LeastValue and GreatestValue read the first value, so the row must have values; the table's
    // static_assert ensures that for choices and skills.
    if (ValuesInOrder(field)) return std::to_string(LeastValue(field)) + " to " + std::to_string(GreatestValue(field));
    std::string text;
    for (std::size_t i = 0; i < field.Values.size(); ++i) {
        // With values 1, 2 and 4, i = 1 adds a comma and i = 2, the last, adds "or".
        if (i > 0) text += i + 1 == field.Values.size() ? " or " : ", ";
        text += std::to_string(field.Values[i].Value);
    }
    return text;
}

std::string ChoiceValuesPhrase(const THeroField& field) {
    return (ValuesInOrder(field) ? "from " : "of ") + ChoiceValuesText(field);
}

std::string ChoiceIndexText(const THeroField& field) {
    return std::string(field.Noun.Article) + " " + std::string(field.Noun.Singular) + " index " +
           ChoiceValuesPhrase(field);
}

std::string ChoiceNamesText(const THeroField& field) {
    std::string text;
    for (const TNamedValue& value : field.Values)
        text += (text.empty() ? "" : ", ") + std::string(value.Short.empty() ? value.Name : value.Short);
    return text;
}

THeroFields HeroFieldsOf(const THeroAnchors& anchors, const TLoadedHero& loaded, const THeroValues& values,
                         const TSpellBitmap& spells) {
    THeroFields hero;
    hero.Name = anchors.CurHeroName;
    hero.Offset = anchors.HeroPos;
    for (std::size_t i = 0; i < kHeroNumberCount; ++i) {
        const auto id = static_cast<THeroNumber>(i);
        // std::stoll throws on text that does not start with a number and ignores what follows the
        // digits ("12x" gives 12), so the page texts must already be whole numbers.
        hero.Numbers[id] = std::stoll(values.Numbers[id]);
    }
    // A choice or skill without a selected item is the value stored.
    for (const THeroField& field : kHeroChoices) {
        const auto& item = values.Choices[field.Choice];
        // An item is a position in Values, not the stored number: with values 1, 2 and 4, item 2
        // gives 4. An item outside the list, such as -1, falls back to the stored value, so a
        // number without a name survives.
        hero.Choices[field.Choice] = item && IsChoiceItem(field, *item)
                                         ? static_cast<std::uint32_t>(field.Values[static_cast<std::size_t>(*item)].Value)
                                         : loaded.StoredChoices[field.Choice];
    }
    for (std::size_t s = 0; s < hero.Skills.size(); ++s) {
        const auto& item = values.SkillItems[s];
        hero.Skills[s] = item && IsChoiceItem(kSkillsField, *item)
                             ? static_cast<std::int32_t>(kSkillsField.Values[static_cast<std::size_t>(*item)].Value)
                             : loaded.StoredSkills[s];
    }
    hero.Portrait = loaded.Portrait;
    hero.SpellsOffset = anchors.SpellBlockOffset;
    hero.Layout = loaded.Layout;
    // Bits count from the lowest of each byte: spell 10 is bit 2 of byte 1. Counting upwards
    // leaves the list sorted, so two lists are equal exactly when the known spells are.
    for (std::int32_t n = 0; n < kSpellCount; ++n)
        if (spells[static_cast<std::size_t>(n / 8)] & (1u << (n % 8))) hero.Spells.push_back(n);
    return hero;
}

THeroFields ReadHeroFields(TStream& stream, const THeroRecordInfo& record) {
    THeroAnchors anchors;
    anchors.CurHeroName = record.Name;
    // Only the name is set beforehand; the record's position and spell block offset that
    // HeroFieldsOf takes from the anchors come from this load, so it has to run first.
    const TLoadedHero loaded = LoadHero(stream, anchors, record.Offset);
    return HeroFieldsOf(anchors, loaded, loaded.Values, loaded.SpellBitmap);
}

TFieldValue SkillValue(std::int32_t stored) {
    if (const auto name = NameOfValue(kSkillsField, stored)) return std::string(*name);
    return std::int64_t{stored};
}

// How many values come back depends on the row's kind alone, never on the hero. CompareHeroFields
// relies on this when it pairs two heroes' values by index.
std::vector<THeroFieldValue> FieldValues(const THeroField& field, const THeroFields& hero) {
    switch (field.Kind) {
        case THeroFieldKind::Number: return {{&field, field.Key, field.Label, hero.Numbers[field.Number], {}}};
        case THeroFieldKind::Choice: {
            const std::uint32_t stored = hero.Choices[field.Choice];
            const std::optional<std::string_view> name = NameOfValue(field, stored);
            // "Knight (3)", or "(60)" for a stored value without a name.
            const std::string text = (name ? std::string(*name) + ' ' : "") + '(' + std::to_string(stored) + ')';
            // Values without a name all become monostate, so a change from 60 to 61 would not show
            // in the first entry; the second, with the stored number, reveals it.
            return {{&field, field.Key, field.Label,
                     name ? TFieldValue(std::string(*name)) : TFieldValue(std::monostate{}), text},
                    {&field, field.IndexKey, "", std::int64_t{stored}, {}}};
        }
        case THeroFieldKind::Fixed: return {{&field, field.Key, field.Label, field.Shown(hero), {}}};
        case THeroFieldKind::Skills:
        case THeroFieldKind::Spells: break;
    }
    return {};
}

std::vector<THeroFieldValue> ScalarFieldValues(const THeroFields& hero) {
    std::vector<THeroFieldValue> values;
    for (const THeroField& field : kHeroFields)
        for (THeroFieldValue& value : FieldValues(field, hero)) values.push_back(std::move(value));
    return values;
}

std::vector<TFieldChange> CompareHeroFields(const THeroFields& before, const THeroFields& after) {
    std::vector<TFieldChange> changes;
    auto compare = [&](std::string name, TFieldValue old, TFieldValue now, const THeroField& field,
                       std::int32_t item) {
        // Variants holding different types are unequal, so a skill going from a named level to an
        // unnamed number counts as changed.
        if (old != now) changes.push_back({std::move(name), std::move(old), std::move(now), &field, item});
    };
    for (const THeroField& field : kHeroFields) {
        switch (field.Kind) {
            case THeroFieldKind::Skills:
                for (std::int32_t s = 0; s < field.Bytes.Count; ++s)
                    compare(std::string(field.Key) + "." + std::string(field.ItemNames[static_cast<std::size_t>(s)]),
                            SkillValue(before.Skills[static_cast<std::size_t>(s)]),
                            SkillValue(after.Skills[static_cast<std::size_t>(s)]), field, s);
                break;
            case THeroFieldKind::Spells: compare(std::string(field.Key), before.Spells, after.Spells, field, 0); break;
            default: {
                const std::vector<THeroFieldValue> old = FieldValues(field, before), now = FieldValues(field, after);
                for (std::size_t i = 0; i < old.size(); ++i)
                    compare(std::string(old[i].Key), old[i].Value, now[i].Value, field, 0);
            }
        }
    }
    return changes;
}

std::vector<TByteSpan> HeroFieldSpans(const THeroFields& hero, const TFieldChange& change) {
    if (!change.Source) return {};
    // Width, not FieldLength, limits the span to one item: skill 3 is the 4 bytes at 2 + 3 * 4 =
    // 14 past HeroDataPos. The spell bitmap is a single item, so it is covered whole. Positions
    // follow the hero passed in, which matters when the layout differs before and after.
    return {{FieldPosIn(*change.Source, hero, change.Item), change.Source->Bytes.Width}};
}

TByteSpan HeroRecordSpan(const THeroFields& hero) {
    // The end is measured from HeroDataPos, the length from HeroPos, so the head and the name are
    // included.
    const std::int64_t end = HeroDataPosOf(hero.Offset, hero.Name.size()) + HeroDataLength(hero.Layout);
    return {hero.Offset, end - hero.Offset};
}

std::vector<TByteSpan> HeroRecordSpans(const THeroFields& hero) {
    std::vector<TByteSpan> spans = {
        {std::int64_t{hero.Offset} - 1, 1},  // the check byte
        {std::int64_t{hero.Offset} + kNameLengthOffset, 2 + static_cast<std::int64_t>(hero.Name.size())}};
    // Spans come in table order, not by position, and the two rows that view the layout marker
    // give the same span twice.
    for (const THeroField& field : kHeroFields) spans.push_back({FieldPosIn(field, hero, 0), FieldLength(field)});
    return spans;
}

}  // namespace q4
