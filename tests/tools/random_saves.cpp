// Writes COUNT random uncompressed saves, and a copy of each with random
// heroes edited, into FOLDER (r<N>.sav and r<N>-b.sav), from a fixed seed:
// inputs for comparing q4edit's outputs between two builds
// (tests/scripts/compare_outputs.sh). Heroes get classes and skills with and
// without names, both layouts and unknown markers, wrapped names, Latin-1
// letters and random spells; both header versions occur.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fixtures/SaveBuilder.h"

namespace {

using q4::fixture::THeroSpec;
using q4::fixture::TSaveSpec;

THeroSpec RandomHero(std::mt19937& random, int index) {
    auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    THeroSpec hero;
    static const char* const kNames[] = {"Gorlag", "Mira", "Sir Edwin", "Tr\xE9vor", "Ash", "Kael the Bold"};
    hero.Name = std::string(kNames[index % 6]) + (index >= 6 ? std::to_string(index) : "");
    hero.Wrapped = pick(0, 4) == 0;
    hero.Class = static_cast<std::uint16_t>(pick(0, 9) == 0 ? pick(50, 70) : pick(0, 49));
    hero.Experience = pick(-5, 1000000);
    hero.Level = static_cast<std::uint16_t>(pick(0, 65535));
    hero.Portrait = static_cast<std::uint16_t>(pick(0, 300));
    for (auto& skill : hero.Skills) skill = pick(0, 19) == 0 ? pick(5, 9) : pick(-1, 4);
    const int layout = pick(0, 9);
    hero.Marker = layout < 5 ? q4::fixture::kMarkerStandard : layout < 9 ? q4::fixture::kMarkerExtended : 0x030201;
    for (auto& byte : hero.Spells) byte = static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : 0);
    hero.SpellPoints = static_cast<std::uint16_t>(pick(0, 500));
    return hero;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: random_saves FOLDER COUNT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    std::mt19937 random(20);
    for (int n = 0; n < count; ++n) {
        TSaveSpec plan;
        plan.Seed = static_cast<std::uint32_t>(n + 1);
        plan.Size = 2048 + random() % 8192;
        plan.Header.Version = random() % 2 ? q4::SaveVersionOf("v 1.0") : q4::SaveVersionOf("v 2.0");
        plan.Header.MapKind = static_cast<std::uint8_t>(random() % 2);
        plan.Header.MapSize = static_cast<std::uint16_t>(random() % 3 ? 76 * (1 + random() % 4) : random() % 1000);
        plan.Header.Difficulty = static_cast<std::uint8_t>(random() % 7);
        plan.Header.Sides = static_cast<std::uint16_t>(random() % 2);
        plan.Header.MapName = "Land " + std::to_string(n);
        const int heroes = 1 + static_cast<int>(random() % 6);
        for (int h = 0; h < heroes; ++h) plan.Heroes.push_back(RandomHero(random, h));
        q4::fixture::WriteSave(folder + "/r" + std::to_string(n) + ".sav", q4::fixture::BuildSave(plan));
        // The second save: the same plan with some heroes and the header changed.
        for (auto& hero : plan.Heroes)
            if (random() % 2) hero = RandomHero(random, static_cast<int>(&hero - plan.Heroes.data()));
        if (random() % 3 == 0) plan.Header.Difficulty = static_cast<std::uint8_t>(random() % 7);
        if (random() % 4 == 0) plan.Header.MapName += "x";
        q4::fixture::WriteSave(folder + "/r" + std::to_string(n) + "-b.sav", q4::fixture::BuildSave(plan));
    }
    return 0;
}
