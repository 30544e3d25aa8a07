#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/HeroFields.h"

namespace q4 {

// One line of a hero's changes as the player reads them: a value that
// changed ("Level", "9", "30"; a skill by its name, "Wizardry", "Basic",
// "Expert"), or the spells learned or forgotten, by name. Texts are the
// save's Latin-1.
struct TChangeLine {
    enum class TKind { Value, Learned, Forgot };
    TKind Kind = TKind::Value;
    std::string Label;
    std::string Old, New;            // Value
    std::vector<std::string> Spells; // Learned, Forgot
    // Where the field is shown: its row, and for a skill which one.
    const THeroField* Source = nullptr;
    std::int32_t Item = 0;
};

// A spell as the changes name it: "Fireball" (its level left out).
[[nodiscard]] std::string SpellNameInChanges(std::int32_t number);

// The lines of a hero's changes in the order `hero` shows the fields. A
// choice is one line, by its name when it has one ("Class Barbarian ->
// Crusader") and by its stored number otherwise ("(60)").
[[nodiscard]] std::vector<TChangeLine> ChangeLines(const std::vector<TFieldChange>& changes);

}  // namespace q4
