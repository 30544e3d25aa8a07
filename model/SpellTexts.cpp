// The program's string table: texts 100 to 291 hold the spell catalogue, one
// spell each, as "school digit,name (level)". The catalogue is built from
// these texts at start-up (BuildSpellCatalogue).
#include <array>
#include <string_view>

#include "model/SpellCatalogue.h"

namespace q4 {

namespace {

// An entry's position is its spell number, and nothing in the text repeats it. Moving an entry
// would therefore change which bit of a hero's spell bitmap its name stands for: entry 14,
// "3,Sparks (1)", becomes school 3, name "Sparks (1)", level "1", and is bit 6 of byte 1 (14 / 8 =
// 1, 14 % 8 = 6). Names need not be unique: entries 160 and 167 share one and differ only in
// school, so they tie when sorted by name. The array's size rejects a surplus entry at compile
// time, but a shortfall would leave empty texts at the end.
constexpr std::array<std::string_view, kSpellCount> kSpellTexts{
    "3,Acid",  // 0
    "2,Aging (Ghosts)",  // 1
    "2,Animate Dead (2)",  // 2
    "4,Anti Magic (3)",  // 3
    "3,Armageddon (5)",  // 4
    "1,Banish (3)",  // 5
    "1,Berserk (4)",  // 6
    "1,Bind Flyer",  // 7
    "0,Bind Wound (1)",  // 8
    "4,Binding",  // 9
    "0,Bless (1)",  // 10
    "1,Blind (4)",  // 11
    "3,Bloodfrenzy (3)",  // 12
    "3,Bloodlust (1)",  // 13
    "3,Sparks (1)",  // 14
    "2,Cancellation (1)",  // 15
    "0,Heavenly Shield (2)",  // 16
    "3,Chain Lightning (5)",  // 17
    "2,Phantom Image (4)",  // 18
    "3,Cloud Of Confusion (4)",  // 19
    "9,Cold Resistance (N/A)",  // 20
    "3,Confusion (2)",  // 21
    "2,Cowardice (2)",  // 22
    "2,Curse (1)",  // 23
    "2,Death Call (4)",  // 24
    "2,Despair (effect)",  // 25
    "3,Disintegrate (5)",  // 26
    "1,Dispel (1)",  // 27
    "1,Displacement (1)",  // 28
    "0,Celestial Armor (3)",  // 29
    "0,Divine Intervention (5)",  // 30
    "0,Defender (2)",  // 31
    "0,Holy Shout (3)",  // 32
    "4,Dragon Strength (5)",  // 33
    "2,Unholy Song (2)",  // 34
    "0,Exorcism (1)",  // 35
    "2,Aura Of Fear (3)",  // 36
    "9,N/A",  // 37
    "9,N/A",  // 38
    "3,Fire Bolt (2)",  // 39
    "0,Fire Resistance (effect)",  // 40
    "3,Fire Ring (3)",  // 41
    "3,Fire Shield (N/A)",  // 42
    "3,Fireball (3)",  // 43
    "3,Fire Aura (1)",  // 44
    "3,First Strike (2)",  // 45
    "1,Flight (2)",  // 46
    "1,Forgetfulness (3)",  // 47
    "4,Fortune (2)",  // 48
    "1,Freezing Attack",  // 49
    "2,Choking Gas (effect?)",  // 50
    "4,Giant Strength (2)",  // 51
    "1,Mass Forgetfulness (N/A)",  // 52
    "0,Guardian Angel (5)",  // 53
    "2,Hand Of Death (5)",  // 54
    "3,Haste (1)",  // 55
    "0,Heal (2)",  // 56
    "4,Health (effect)",  // 57
    "0,Spiritual Armor (1)",  // 58
    "0,Retribution (2)",  // 59
    "0,Holy Water (effect)",  // 60
    "0,Holy Word (1)",  // 61
    "1,Hypnotize (5)",  // 62
    "1,Ice Bolt (2)",  // 63
    "1,Create Illusion (2)",  // 64
    "3,Implosion (4)",  // 65
    "3,Inferno (4)",  // 66
    "3,Demon Fire (effect?)",  // 67
    "2,Life Drain (2)",  // 68
    "3,Lightning (3)",  // 69
    "4,Luck (effect)",  // 70
    "3,Magic Arrow (1)",  // 71
    "1,Magic Fist (1)",  // 72
    "2,Magic Leech (3)",  // 73
    "3,Magic Mirror (3)",  // 74
    "4,Magic Resistance (effect)",  // 75
    "3,Mana (effect)",  // 76
    "3,Mana Flare (2)",  // 77
    "2,Mana Leech (Imps)",  // 78
    "0,Martyr (2)",  // 79
    "0,Mass Bless (3)",  // 80
    "2,Mass Cancellation (3)",  // 81
    "2,Mass Curse (3)",  // 82
    "1,Mass Dispel (3)",  // 83
    "0,Mass Exorcism (4)",  // 84
    "3,Mass First Strike (4)",  // 85
    "4,Mass Fortune (4)",  // 86
    "4,Mass Speed (3)",  // 87
    "0,Mass Healing (3)",  // 88
    "3,Mass Misfortune (4)",  // 89
    "1,Mass Precision (3)",  // 90
    "0,Mass Chaos Ward (4)",  // 91
    "0,Mass Death Ward (4)",  // 92
    "0,Mass Nature Ward (4)",  // 93
    "0,Mass Order Ward (4)",  // 94
    "3,Mass Slayer (3)",  // 95
    "1,Mass Slow (4)",  // 96
    "4,Mass Snake Strike (4)",  // 97
    "2,Mass Sorrow (4)",  // 98
    "0,Mass Fervor (4)",  // 99
    "2,Mass Weakness (4)",  // 100
    "2,Mire (2)",  // 101
    "3,Misfortune (2)",  // 102
    "0,Morale (effect)",  // 103
    "4,Speed (1)",  // 104
    "1,Slow (2)",  // 105
    "1,Pain Mirror (5)",  // 106
    "2,Panic",  // 107
    "4,Pathfinding (1)",  // 108
    "1,Blur (1)",  // 109
    "2,Plague (3)",  // 110
    "2,Poison (1)",  // 111
    "2,Poison Attack (effect)",  // 112
    "1,Power Drain (2)",  // 113
    "0,Prayer (4)",  // 114
    "1,Precision (1)",  // 115
    "9,Immortality (N/A)",  // 116
    "0,Chaos Ward (2)",  // 117
    "0,Death Ward (2)",  // 118
    "9,Life Ward (N/A)",  // 119
    "0,Nature Ward (2)",  // 120
    "0,Order Ward (2)",  // 121
    "3,Quickness (effect)",  // 122
    "4,Quicksand (2)",  // 123
    "2,Raise Ghost (3)",  // 124
    "2,Raise Skeletons (1)",  // 125
    "2,Raise Vampires (5)",  // 126
    "1,Mass Blur (3)",  // 127
    "2,Disrupting Ray (1)",  // 128
    "0,Rebirth (phoenixes)",  // 129
    "3,Cat Reflexes (4)",  // 130
    "0,Regeneration (3)",  // 131
    "9,Endurance (N/A)",  // 132
    "0,Resurrection (Angels)",  // 133
    "9,Rock Growth (N/A)",  // 134
    "4,Necromancy Ward (3)",  // 135
    "2,Sacrifice (5)",  // 136
    "0,Sanctuary (5)",  // 137
    "1,Charm (Mermaids)",  // 138
    "0,Heal (effect)",  // 139
    "3,Slayer (1)",  // 140
    "2,Fatigue (2)",  // 141
    "2,Smoke (effect?)",  // 142
    "4,Snake Strike (2)",  // 143
    "0,Song Of Peace (2)",  // 144
    "2,Sorrow (2)",  // 145
    "3,Speed Potion (effect)",  // 146
    "3,Spell Shackle (2)",  // 147
    "0,Mirth (2)",  // 148
    "1,Steal All Enchantments (5)",  // 149
    "1,Steal Enchantment (2)",  // 150
    "4,Stoneskin (1)",  // 151
    "9,Stone Gaze (N/A)",  // 152
    "4,Strength (effect)",  // 153
    "1,Stun",  // 154
    "4,Summon Elf (2)",  // 155
    "4,Summon White Tiger (2)",  // 156
    "4,Summon Air Elemental (3)",  // 157
    "0,Summon Ship (1)",  // 158
    "4,Summon Cerberus (2)",  // 159
    "2,Summon Ice Demon (3)",  // 160
    "4,Summon Venom Spawn (4)",  // 161
    "4,Summon Devil (5)",  // 162
    "4,Summon Earth Elemental (3)",  // 163
    "4,Summon Faerie Dragon (5)",  // 164
    "4,Summon Fire Elemental (3)",  // 165
    "4,Summon Griffin (4)",  // 166
    "4,Summon Ice Demon (3)",  // 167
    "4,Summon Imp (1)",  // 168
    "4,Summon Leprechaun (1)",  // 169
    "4,Summon Mantis (5)",  // 170
    "4,Summon Phoenix (5)",  // 171
    "4,Summon Satyr (2)",  // 172
    "4,Summon Sprite (1)",  // 173
    "4,Wasp Swarm (2)",  // 174
    "4,Summon Unicorn (4)",  // 175
    "4,Summon Water Elemental (3)",  // 176
    "4,Summon Wolf (1)",  // 177
    "1,Teleport (3)",  // 178
    "4,Terrain Walk (1)",  // 179
    "2,Terror (Nightmares)",  // 180
    "1,Town Gate (3)",  // 181
    "2,Vampiric Touch (4)",  // 182
    "1,Visions (1)",  // 183
    "4,Water Walk",  // 184
    "2,Weakness (2)",  // 185
    "9,Frozen (N/A)",  // 186
    "4,Summon Waspwort (4)",  // 187
    "9,-",  // 188
    "9,-",  // 189
    "9,-",  // 190
    "9,-",  // 191
};

// The loader is given room for 255 bytes, the terminating zero included.
constexpr std::size_t kMaxResStringLength = 254;

}  // namespace

// Turns the identifier into a table position by subtracting kFirstSpellText and returns a copy
// that the caller owns. BuildSpellCatalogue asks for 100 + n with n from 0 to 191, so each of its
// requests finds an entry, and SpellRecordFromText then splits the result. Identifier 101, for
// example, reaches entry 1, "2,Aging (Ghosts)", which becomes school 2, name "Aging (Ghosts)" and
// level "Ghosts".
std::string LoadResString(std::int32_t identifier) {
    // The range is tested before the subtraction because the array's operator[] checks nothing:
    // identifier 99 would give -1, which the cast to std::size_t turns into a huge index. The
    // upper bound is exclusive, 100 + 192 = 292, so 291 still reaches the last entry and 292 gets
    // the empty string. SpellRecordFromText accepts that empty string and makes a record of school
    // 9 without name or level.
    if (identifier < kFirstSpellText || identifier >= kFirstSpellText + kSpellCount) return {};
    // The view points into a string literal, which lives as long as the program, so no characters
    // are copied until the return.
    const std::string_view text = kSpellTexts[static_cast<std::size_t>(identifier - kFirstSpellText)];
    // Starting at position 0, substr cannot throw, even for an empty entry, and it shortens the
    // count to what is there. A longer text would be cut without notice; if the cut took its ")",
    // SpellRecordFromText would take the level up to the end of the text. As two characters
    // precede the name, a name that comes through here has at most 252, below the limit of 255
    // applied there.
    return std::string(text.substr(0, kMaxResStringLength));
}

}  // namespace q4
