/*
 * Builds one THeroFields from the session's anchors, loaded hero, current values and spells packed
 * into a bitmap.
 */
#include "cli/LoadedHeroFields.h"

#include "model/EditingSession.h"

namespace q4::cli {

THeroFields FieldsOfLoadedHero(TSaveSession& opened) {
    const TEditingSession& session = opened.Session();
    return HeroFieldsOf(session.Anchors(), session.LoadedHero(), session.Values(), PackSpellBitmap(session.Spells()));
}

}  // namespace q4::cli
