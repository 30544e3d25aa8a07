#include "model/HeroFields.h"

#include "model/HeroRecord.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"
#include "storage/USrchFileStream.h"

namespace q4 {

namespace {

TFieldValue ClassValue(std::uint32_t classIndex) {
    if (!HasClassItem(classIndex)) return std::monostate{};
    return std::string(HeroClassNames[classIndex]);
}

std::int64_t DataPos(const THeroFields& hero) {
    return std::int64_t{hero.Offset} + kNameOffset + static_cast<std::int64_t>(hero.Name.size());
}

}  // namespace

std::string_view LayoutName(TSpellLayout layout) {
    switch (layout) {
        case TSpellLayout::Standard: return "standard";
        case TSpellLayout::Extended: return "extended";
        case TSpellLayout::Unknown: break;
    }
    return "unknown";
}

bool HasClassItem(std::uint32_t classIndex) { return classIndex < static_cast<std::uint32_t>(kHeroClassCount); }
bool HasSkillItem(std::int32_t skillValue) { return skillValue >= -1 && skillValue <= kSkillLevelCount - 2; }

THeroFields HeroFieldsOf(const THeroAnchors& anchors, const TLoadedHero& loaded, const THeroValues& values,
                         const TSpellBitmap& spells) {
    THeroFields hero;
    hero.Name = anchors.CurHeroName;
    hero.Offset = anchors.HeroPos;
    for (const THeroNumberField& field : kHeroNumbers) hero.Numbers[field.Id] = std::stoll(values.Numbers[field.Id]);
    // A class or skill without a selected item is the value stored.
    hero.ClassIndex = values.ClassIndex ? static_cast<std::uint32_t>(*values.ClassIndex) : loaded.StoredClass;
    for (std::size_t s = 0; s < hero.Skills.size(); ++s) {
        const auto& item = values.SkillItems[s];
        hero.Skills[s] = item ? *item - 1 : loaded.StoredSkills[s];
    }
    hero.Portrait = loaded.Portrait;
    hero.SpellsOffset = anchors.SpellBlockOffset;
    hero.Layout = loaded.Layout;
    for (std::int32_t n = 0; n < kSpellCount; ++n)
        if (spells[static_cast<std::size_t>(n / 8)] & (1u << (n % 8))) hero.Spells.push_back(n);
    return hero;
}

THeroFields ReadHeroFields(TStream& stream, const THeroRecordInfo& record) {
    THeroAnchors anchors;
    anchors.CurHeroName = record.Name;
    const TLoadedHero loaded = LoadHero(stream, anchors, record.Offset);
    return HeroFieldsOf(anchors, loaded, loaded.Values, loaded.SpellBitmap);
}

TFieldValue SkillValue(std::int32_t stored) {
    if (!HasSkillItem(stored)) return std::int64_t{stored};
    return std::string(SkillLevelNames[static_cast<std::size_t>(stored + 1)]);
}

std::vector<THeroFieldValue> ScalarFieldValues(const THeroFields& hero) {
    std::vector<THeroFieldValue> fields;
    auto addNumbers = [&](bool head) {
        for (const THeroNumberField& field : kHeroNumbers)
            if (IsHeadField(field) == head) fields.push_back({field.Key, field.Label, hero.Numbers[field.Id], {}});
    };
    addNumbers(true);
    // "Knight (3)", or "(60)" for a class without a name.
    const std::string classText = (HasClassItem(hero.ClassIndex) ? std::string(HeroClassNames[hero.ClassIndex]) + ' ' : "") +
                                  '(' + std::to_string(hero.ClassIndex) + ')';
    fields.push_back({"Class", "Class", ClassValue(hero.ClassIndex), classText});
    fields.push_back({"ClassIndex", "", std::int64_t{hero.ClassIndex}, {}});
    fields.push_back({"Portrait", "Portrait", PortraitText(hero.Portrait), {}});
    addNumbers(false);
    fields.push_back({"SpellsOffset", "Spells Offset", SpellBlockText(hero.SpellsOffset), {}});
    fields.push_back({"Layout", "Layout", std::string(LayoutName(hero.Layout)), {}});
    return fields;
}

std::vector<TFieldChange> CompareHeroFields(const THeroFields& before, const THeroFields& after) {
    std::vector<TFieldChange> changes;
    auto compare = [&](std::string field, TFieldValue old, TFieldValue now) {
        if (old != now) changes.push_back({std::move(field), std::move(old), std::move(now)});
    };
    const std::vector<THeroFieldValue> old = ScalarFieldValues(before), now = ScalarFieldValues(after);
    for (std::size_t i = 0; i < old.size(); ++i) compare(std::string(old[i].Key), old[i].Value, now[i].Value);
    for (std::size_t s = 0; s < before.Skills.size(); ++s)
        compare("Skills." + std::string(SkillNames[s]), SkillValue(before.Skills[s]), SkillValue(after.Skills[s]));
    compare("Spells", before.Spells, after.Spells);
    return changes;
}

std::vector<TByteSpan> HeroFieldSpans(const THeroFields& hero, std::string_view field) {
    const std::int64_t pos = hero.Offset, data = DataPos(hero);
    if (const THeroNumberField* number = FindNumberField(field))
        return {{NumberFieldPos(*number, pos, data, hero.SpellsOffset), number->Width}};
    if (field == "Class" || field == "ClassIndex") return {{pos + kClassOffset, 2}};
    if (field == "Portrait") return {{data + kPortraitOffset, 2}};
    if (field == "SpellsOffset" || field == "Layout") return {{data + kLayoutMarkerOffset, 3}};
    if (field == "Spells") return {{data + hero.SpellsOffset, kSpellCount / 8}};
    constexpr std::string_view kSkillPrefix = "Skills.";
    if (field.starts_with(kSkillPrefix))
        for (std::size_t s = 0; s < SkillNames.size(); ++s)
            if (SkillNames[s] == field.substr(kSkillPrefix.size())) return {{data + SkillOffsets[s], 4}};
    return {};
}

std::vector<TByteSpan> HeroRecordSpans(const THeroFields& hero) {
    std::vector<TByteSpan> spans = {
        {std::int64_t{hero.Offset} - 1, 1},  // the check byte
        {std::int64_t{hero.Offset} + kNameLengthOffset, 2 + static_cast<std::int64_t>(hero.Name.size())}};
    for (const std::string_view field : {"Class", "Portrait", "Layout", "Spells"})
        for (const TByteSpan& span : HeroFieldSpans(hero, field)) spans.push_back(span);
    for (const THeroNumberField& number : kHeroNumbers)
        for (const TByteSpan& span : HeroFieldSpans(hero, number.Key)) spans.push_back(span);
    for (const std::string_view skill : SkillNames)
        for (const TByteSpan& span : HeroFieldSpans(hero, "Skills." + std::string(skill))) spans.push_back(span);
    return spans;
}

}  // namespace q4
