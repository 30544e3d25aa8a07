#pragma once

#include "cli/SaveAccess.h"
#include "model/HeroFields.h"

namespace q4::cli {

// The loaded hero's fields as the two hero pages hold them now, edits not yet
// stored included. A class or skill that its box has no item for is the value
// stored in the working copy.
[[nodiscard]] THeroFields FieldsOfLoadedHero(TSaveSession& opened);

}  // namespace q4::cli
