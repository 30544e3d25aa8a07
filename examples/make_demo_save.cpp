// Writes examples/demo.q4s: a small synthetic save made by our own save
// builder (never a file of the game), compressed with the codec, so that a
// newcomer can open it and try every page of the editor.
//
//   make_demo_save <output.q4s>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>

#include "fixtures/SaveBuilder.h"
#include "storage/FileStream.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace {

using q4::fixture::THeroSpec;

std::array<std::int32_t, 36> Skills(std::initializer_list<std::pair<int, int>> levels) {
    std::array<std::int32_t, 36> skills = THeroSpec::FilledSkills(-1);
    for (const auto& [skill, level] : levels) skills[static_cast<std::size_t>(skill)] = level;
    return skills;
}

q4::fixture::TSaveSpec DemoSave() {
    q4::fixture::TSaveSpec plan;
    plan.Header.Version = q4::SaveVersionOf("v 2.0");
    plan.Header.MapKind = 1;
    plan.Header.MapPath = "Maps\\Campaigns\\Ember Coast\\Shores of Ember.q4m";
    plan.Header.MapName = "Shores of Ember";
    plan.Header.MapSize = 228;
    plan.Header.Sides = 1;
    plan.Header.Difficulty = 3;
    plan.Size = 48 * 1024;
    plan.Seed = 2024;

    // A knight of Life and Order magic, standard layout.
    {
        THeroSpec hero;
        hero.Name = "Aldric Thorne";
        hero.Class = 0;
        hero.Experience = 48210;
        hero.Level = 14;
        hero.Portrait = 0x0012;
        hero.Skills = Skills({{0, 2}, {1, 3}, {4, 2}, {5, 0}, {9, 3}, {10, 1}, {11, 2}, {21, 1}});
        hero.Spells = THeroSpec::SpellBitmap({8, 10, 16, 27, 29, 56, 58, 61, 80, 105, 115, 121, 183});
        hero.SpellPoints = 42;
        plan.Heroes.push_back(hero);
    }
    // A mage with the extended record layout and a large spell book.
    {
        THeroSpec hero;
        hero.Name = "Mirelle of the Seven Towers";
        hero.Class = 5;
        hero.Experience = 131072;
        hero.Level = 22;
        hero.Portrait = 0x0031;
        hero.Skills = Skills({{3, 1}, {5, 4}, {7, 3}, {8, 2}, {24, 3}, {25, 4}, {32, 2}, {34, 1}});
        hero.Marker = q4::fixture::kMarkerExtended;
        hero.Spells = THeroSpec::SpellBitmap({0, 3, 4, 9, 13, 14, 17, 19, 21, 26, 27, 28, 39, 41, 43, 44, 46,
                                              47, 49, 62, 63, 64, 72, 83, 90, 96, 106, 109, 113, 149, 150, 178, 181});
        hero.SpellPoints = 118;
        plan.Heroes.push_back(hero);
    }
    // A barbarian without any magic.
    {
        THeroSpec hero;
        hero.Name = "Grushnak";
        hero.Class = 10;
        hero.Experience = 9050;
        hero.Level = 9;
        hero.Portrait = 0x0044;
        hero.Skills = Skills({{0, 1}, {1, 4}, {9, 2}, {12, 3}, {14, 1}});
        hero.SpellPoints = 0;
        plan.Heroes.push_back(hero);
    }
    // A necromancer whose name the save stores wrapped in underscores.
    {
        THeroSpec hero;
        hero.Name = "Sable";
        hero.Wrapped = true;
        hero.Class = 3;
        hero.Experience = 27400;
        hero.Level = 12;
        hero.Portrait = 0x0057;
        hero.Skills = Skills({{6, 3}, {2, 1}, {28, 2}, {29, 3}});
        hero.Marker = q4::fixture::kMarkerExtended;
        hero.Spells = THeroSpec::SpellBitmap({1, 2, 15, 22, 23, 24, 25, 34, 36});
        hero.SpellPoints = 37;
        plan.Heroes.push_back(hero);
    }
    // A druid with a Latin-1 name.
    {
        THeroSpec hero;
        hero.Name = "Ysolde d'Arv\xE9";
        hero.Class = 9;
        hero.Experience = 15800;
        hero.Level = 10;
        hero.Portrait = 0x0063;
        hero.Skills = Skills({{8, 3}, {15, 2}, {33, 2}, {35, 1}});
        hero.Spells = THeroSpec::SpellBitmap({3, 9, 33, 53, 131});
        hero.SpellPoints = 25;
        plan.Heroes.push_back(hero);
    }
    return plan;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_save <output.q4s>\n");
        return 2;
    }
    try {
        const q4::fixture::TBuiltSave save = q4::fixture::BuildSave(DemoSave());
        q4::TMemoryStream in(save.Bytes);
        q4::TFileStream out(argv[1], q4::fmCreate);
        q4::TgZip codec;
        codec.Compress(in, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_save: %s\n", e.what());
        return 1;
    }
    return 0;
}
