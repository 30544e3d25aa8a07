#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace q4 {

// Layout of a hero record. The record head lies around the hero's name,
// a save string (16-bit length, then the bytes); the hero's data follows the
// name. Head offsets count from HeroPos, the start of the head; data offsets
// from HeroDataPos = HeroPos + 16 + name length.
//
//   HeroPos - 1   1  check byte 0x2E in front of every valid record
//   HeroPos + 2   2  class (a value of kHeroClasses)
//   HeroPos + 7   4  experience, signed
//   HeroPos + 12  2  level
//   HeroPos + 14  2  name length L
//   HeroPos + 16  L  name
//   data + 0      2  portrait (never written)
//   data + 2+4s   4  level of skill s, signed (a value of kSkillLevels)
//   data + 146    3  layout marker: 00 00 02 standard, 01 00 2B extended
//   data + 149/185  24  spell bitmap (standard / extended)
//   data + 173/209   2  current spell points (right behind the bitmap)
//
// Every field is a row of kHeroFields (model/HeroFieldTable.h); every other
// byte of the record is left as it is.
inline constexpr std::uint8_t kHeroCheckByte = 0x2E;
inline constexpr std::int32_t kNameLengthOffset = 14;
inline constexpr std::int32_t kNameOffset = 16;
inline constexpr std::int32_t kLayoutMarkerOffset = 146;
inline constexpr std::int32_t kLayoutMarkerSize = 3;
inline constexpr std::uint32_t kStandardMarker = 0x020000;  // bytes 00 00 02
inline constexpr std::uint32_t kExtendedMarker = 0x2B0001;  // bytes 01 00 2B
inline constexpr std::int32_t kStandardSpellBlock = 149, kExtendedSpellBlock = 185;

// HeroDataPos of the record at heroPos whose stored name has nameLength bytes.
[[nodiscard]] constexpr std::int64_t HeroDataPosOf(std::int64_t heroPos, std::size_t nameLength) {
    return heroPos + kNameOffset + static_cast<std::int64_t>(nameLength);
}

// The longest name the hero search can look for: its pattern is a short
// string of at most 255 bytes, two of them the save string's length. The hero
// scan lists no longer name, so every hero it lists can be found.
inline constexpr std::int32_t kMaxHeroNameLength = 253;
// The longest name a save string can hold: its length is 16 bits.
inline constexpr std::size_t kMaxStoredNameLength = 0xFFFF;

// Which spell-block layout a record's marker names.
enum class TSpellLayout { Standard, Extended, Unknown };

// The layout that the marker's three bytes, read little-endian, name.
[[nodiscard]] constexpr TSpellLayout LayoutOfMarker(std::uint32_t marker) {
    return marker == kExtendedMarker   ? TSpellLayout::Extended
           : marker == kStandardMarker ? TSpellLayout::Standard
                                       : TSpellLayout::Unknown;
}

// A value that a choice (or each skill) may hold, and its name. Short is a
// shorter name that the user may type as well, and that messages list.
struct TNamedValue {
    std::int64_t Value = 0;
    std::string_view Name;
    std::string_view Short{};
};

// Names for the values 0, 1, 2, ... in order: a list without gaps.
template <std::size_t N>
[[nodiscard]] constexpr std::array<TNamedValue, N> NamedInOrder(const std::array<std::string_view, N>& names) {
    std::array<TNamedValue, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = {static_cast<std::int64_t>(i), names[i]};
    return values;
}

inline constexpr std::int32_t kSkillCount = 36;
inline constexpr std::int32_t kHeroClassCount = 50;

inline constexpr std::array<std::string_view, kSkillCount> SkillNames{
    "Tactics",     "Combat",      "Scouting",    "Nobility",     "Life Magic",   "Order Magic",
    "Death Magic", "Chaos Magic", "Nature Magic", "Offence",     "Defence",      "Leadership",
    "Melee",       "Archery",     "Resistance",  "Pathfinding",  "Seamanship",   "Stealth",
    "Estates",     "Mining",      "Diplomacy",   "Healing",      "Spirituality", "Resurrection",
    "Enchantment", "Wizardry",    "Charm",       "Occultism",    "Demonology",   "Necromancy",
    "Conjuration", "Piromancy",   "Sorcery",     "Herbalism",    "Meditation",   "Summoning"};

// The stored levels of a skill, in the order of a skill box's items.
inline constexpr auto kSkillLevels = std::to_array<TNamedValue>({
    {-1, "none --", "none"}, {0, "Basic"}, {1, "Advanced"}, {2, "Expert"}, {3, "Master"}, {4, "Grand Master"}});

// The class box's items; the stored class is the item's number. The game's
// box ends in two items named "-", which saves hold as 48 and 49.
inline constexpr std::array<std::string_view, kHeroClassCount> HeroClassNames{
    "Knight",       "Priest",       "Death Knight", "Necromancer",  "Lord",
    "Mage",         "Thief",        "Sorcerer",     "Archer",       "Druid",
    "Barbarian",    "Crusader",     "Paladin",      "Prophet",      "Cardinal",
    "Monk",         "Illusionist",  "Battle Mage",  "Seer",         "Wizard King",
    "Wizard",       "Enchanter",    "Reaver",       "Assassin",     "Ninja",
    "Dark Lord",    "Dark Priest",  "Shadow Mage",  "Demonologist", "Pyromancer",
    "Fireguard",    "Fire Diviner", "Witch King",   "Heretic",      "Lich",
    "Warlock",      "Warden",       "Beastmaster",  "Bard",         "Beast Lord",
    "Summoner",     "Guildmaster",  "General",      "Lord Commander", "Warlord",
    "Ranger",       "Field Marshal", "Archmage",    "-",            "-"};
inline constexpr auto kHeroClasses = NamedInOrder(HeroClassNames);

}  // namespace q4
