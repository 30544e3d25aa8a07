#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HeroFieldTable.h"
#include "model/HeroScan.h"
#include "model/HeroVocabulary.h"

namespace q4 {

class TEditingSession;

// Edits of a hero's fields, each one optional: numbers as the texts the hero
// page holds, each choice as its item index, each skill as the item of its
// box (stored value + 1), spells by number. `q4edit set` and `apply` resolve
// them from their options and files; the editor's Edit Selected Heroes takes
// them from its dialog. Every way applies them by ApplyHeroEdits.
struct THeroEdits {
    THeroNumberArray<std::optional<std::string>> Numbers;
    THeroChoiceArray<std::optional<std::int32_t>> Choices;
    std::array<std::optional<std::int32_t>, kSkillCount> SkillItems;
    std::set<std::int32_t> Learn, Forget;
    std::optional<std::set<std::int32_t>> Spells;  // the whole known set

    // True when no field is edited.
    [[nodiscard]] bool Empty() const;
};

// Puts the edits into the loaded hero's page values; the new spell set is
// (known - forgotten) + learned, where known is Spells when given. Fields
// without an edit keep their values. Edits that name spells mark the save
// unsaved even when they change nothing.
void ApplyHeroEdits(TEditingSession& session, const THeroEdits& edits);

// Why the edits cannot be made to every one of the heroes, checked before
// anything changes: the first refusal, naming its hero ("Gorlag: Level must
// be a whole number from 0 to 65535"), or nullopt when all of them take them.
// A hero is refused when its record cannot be read, or when a number it
// would hold after the edits (an edited one, or the loaded hero's page text
// that the edits leave) is one the hero page refuses.
[[nodiscard]] std::optional<std::string> CheckHeroesEdits(TEditingSession& session,
                                                          const std::vector<THeroRecordInfo>& heroes,
                                                          const THeroEdits& edits);

// One hero of EditHeroes: called after the hero was loaded (before) and
// after the edits were put into its values (after).
struct THeroEditObserver {
    virtual ~THeroEditObserver() = default;
    virtual void Before(const THeroRecordInfo& hero) = 0;
    virtual void After(const THeroRecordInfo& hero) = 0;
};

// Checks the edits for every hero (CheckHeroesEdits), then applies them to
// the loaded hero when it is one of them, and then loads each other hero in
// turn (storing the one before) and applies them. Returns the refusal, when
// there is one, with nothing changed; also when a hero could not be loaded
// after all (the session has told why), with the heroes before it edited.
[[nodiscard]] std::optional<std::string> EditHeroes(TEditingSession& session,
                                                    const std::vector<THeroRecordInfo>& heroes,
                                                    const THeroEdits& edits, THeroEditObserver* observer = nullptr);

}  // namespace q4
