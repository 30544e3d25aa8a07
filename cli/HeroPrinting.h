#pragma once

#include "model/HeroFields.h"

namespace q4::cli {

// Prints the hero as text ("Label: value" lines) or as one JSON object, both
// from the same list of the hero's fields (ScalarFieldValues) in the same order.
void PrintHero(const THeroFields& hero, bool json);

}  // namespace q4::cli
