#include "cli/LoadedHeroFields.h"

#include <algorithm>
#include <string>

#include "model/EditingSession.h"
#include "model/HeroRecord.h"

namespace q4::cli {

THeroFields FieldsOfLoadedHero(TSaveSession& opened) {
    const TEditingSession& session = opened.Session();
    const THeroAnchors& anchors = session.Anchors();
    const THeroValues& values = session.Values();
    THeroFields hero;
    hero.Name = anchors.CurHeroName;
    hero.Offset = anchors.HeroPos;
    for (const THeroNumberField& field : kHeroNumbers) hero.Numbers[field.Id] = std::stoll(values.Numbers[field.Id]);
    hero.ClassIndex = values.ClassIndex ? static_cast<std::uint32_t>(*values.ClassIndex)
                                        : session.LoadedHero().StoredClass;
    hero.Portrait = session.LoadedHero().Portrait;
    hero.SpellsOffset = anchors.SpellBlockOffset;
    hero.Layout = session.LoadedHero().Layout;
    for (std::size_t s = 0; s < hero.Skills.size(); ++s) {
        const auto& item = values.SkillItems[s];
        hero.Skills[s] = item ? *item - 1 : session.LoadedHero().StoredSkills[s];
    }
    for (const TSpellRecord& spell : session.Spells())
        if (spell.Checked) hero.Spells.push_back(spell.Number);
    std::sort(hero.Spells.begin(), hero.Spells.end());
    return hero;
}

}  // namespace q4::cli
