#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/HeroRecord.h"
#include "model/HeroVocabulary.h"

namespace q4::cli {

class TSaveSession;

// "standard", "extended" or "unknown".
[[nodiscard]] std::string_view LayoutName(TSpellLayout layout);

// The loaded hero as the two hero pages show it. A class or skill value that
// its box has no item for is shown as the stored number.
struct THeroView {
    std::string Name;
    std::int32_t Offset = 0;
    std::int64_t Level = 0, Experience = 0, SpellPoints = 0;
    std::uint32_t ClassIndex = 0;
    std::uint16_t Portrait = 0;
    std::int32_t SpellsOffset = 0;
    TSpellLayout Layout = TSpellLayout::Standard;
    std::array<std::int32_t, kSkillCount> Skills{};
    std::vector<std::int32_t> Spells;  // known spells by number, ascending
};

[[nodiscard]] THeroView ViewOfLoadedHero(TSaveSession& opened);

// Prints the hero as text ("Label: value" lines) or as one JSON object, both
// from the same table of fields in the same order.
void PrintHero(const THeroView& hero, bool json);

}  // namespace q4::cli
