#include "model/HeroEdits.h"

#include <algorithm>
#include <exception>

#include "model/EditingSession.h"
#include "model/HeroFields.h"
#include "model/HeroRecord.h"

namespace q4 {

bool THeroEdits::Empty() const {
    for (const auto& number : Numbers.Items)
        if (number) return false;
    for (const auto& choice : Choices.Items)
        if (choice) return false;
    for (const auto& skill : SkillItems)
        if (skill) return false;
    return Learn.empty() && Forget.empty() && !Spells;
}

void ApplyHeroEdits(TEditingSession& session, const THeroEdits& edits) {
    THeroValues& values = session.Values();
    for (const THeroField& field : kHeroNumbers)
        if (const auto& number = edits.Numbers[field.Number]) values.Numbers[field.Number] = *number;
    for (const THeroField& field : kHeroChoices)
        if (const auto& item = edits.Choices[field.Choice]) values.Choices[field.Choice] = *item;
    for (std::size_t s = 0; s < edits.SkillItems.size(); ++s)
        if (edits.SkillItems[s]) values.SkillItems[s] = edits.SkillItems[s];

    auto numbersOf = [](const std::set<std::int32_t>& numbers) { return std::vector<int>(numbers.begin(), numbers.end()); };
    // A whole known set: every spell outside it is forgotten first.
    if (edits.Spells) {
        std::vector<int> unknown;
        for (std::int32_t n = 0; n < kSpellCount; ++n)
            if (!edits.Spells->contains(n)) unknown.push_back(n);
        if (!unknown.empty()) session.SetSpellsKnown(unknown, false);
        if (!edits.Spells->empty()) session.SetSpellsKnown(numbersOf(*edits.Spells), true);
    }
    // Only edits that name spells touch the list: setting spells marks the
    // save unsaved even when it changes nothing.
    if (!edits.Forget.empty()) session.SetSpellsKnown(numbersOf(edits.Forget), false);
    if (!edits.Learn.empty()) session.SetSpellsKnown(numbersOf(edits.Learn), true);
}

namespace {

// The number texts a hero holds before the edits: the page's for the loaded
// hero, the record's for any other.
THeroNumberArray<std::string> NumberTexts(TEditingSession& session, const THeroRecordInfo& hero) {
    if (session.HeroLoaded() && session.Anchors().HeroPos == hero.Offset) return session.Values().Numbers;
    TSrchFileStream* stream = session.WorkingCopyStream();
    if (stream == nullptr) throw Exception("The working copy is not open");
    const THeroFields fields = ReadHeroFields(*stream, hero);
    THeroNumberArray<std::string> texts;
    for (const THeroField& field : kHeroNumbers) texts[field.Number] = std::to_string(fields.Numbers[field.Number]);
    return texts;
}

std::optional<std::string> CheckNumbers(const THeroNumberArray<std::string>& texts, const THeroEdits& edits) {
    for (const THeroField& field : kHeroNumbers) {
        const auto& edited = edits.Numbers[field.Number];
        if (auto refusal = CheckEditField(field.Number, edited ? *edited : texts[field.Number])) return refusal;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckHeroesEdits(TEditingSession& session, const std::vector<THeroRecordInfo>& heroes,
                                            const THeroEdits& edits) {
    // The loaded hero is stored on the way to the first: a field of it that
    // its page refuses stops the step, as it would stop loading another hero.
    if (session.HeroLoaded()) {
        const THeroEdits none;
        const bool edited = std::any_of(heroes.begin(), heroes.end(), [&](const THeroRecordInfo& h) {
            return h.Offset == session.Anchors().HeroPos;
        });
        if (auto refusal = CheckNumbers(session.Values().Numbers, edited ? edits : none))
            return session.Anchors().CurHeroName + ": " + *refusal;
    }
    for (const THeroRecordInfo& hero : heroes) {
        try {
            if (auto refusal = CheckNumbers(NumberTexts(session, hero), edits)) return hero.Name + ": " + *refusal;
        } catch (const std::exception& e) {
            return hero.Name + ": " + e.what();
        }
    }
    return std::nullopt;
}

std::optional<std::string> EditHeroes(TEditingSession& session, const std::vector<THeroRecordInfo>& heroes,
                                      const THeroEdits& edits, THeroEditObserver* observer) {
    if (auto refusal = CheckHeroesEdits(session, heroes, edits)) return refusal;
    // The loaded hero first, so that it is left with its edits made: the
    // values on its page are what the check took for it.
    std::vector<THeroRecordInfo> order = heroes;
    if (session.HeroLoaded())
        std::stable_partition(order.begin(), order.end(),
                              [&](const THeroRecordInfo& h) { return h.Offset == session.Anchors().HeroPos; });
    for (const THeroRecordInfo& hero : order) {
        const bool loaded = session.HeroLoaded() && session.Anchors().HeroPos == hero.Offset;
        if (!loaded && !session.LoadHeroAt(hero)) return hero.Name + ": the hero could not be loaded";
        if (observer) observer->Before(hero);
        ApplyHeroEdits(session, edits);
        session.MarkUnsaved();
        if (observer) observer->After(hero);
    }
    return std::nullopt;
}

}  // namespace q4
