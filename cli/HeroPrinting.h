#pragma once

#include "model/HeroFields.h"

namespace q4::cli {

// Prints the hero as text ("Label: value" lines) or as one JSON object, both
// walking the table of hero fields (kHeroFields) in the same order.
void PrintHero(const THeroFields& hero, bool json);

}  // namespace q4::cli
