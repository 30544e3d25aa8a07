#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Builds synthetic uncompressed saves in memory for tests, benchmarks, fuzz
// seeds and the demo save. Free of any test framework.
//
//   q4::test::TSaveSpec plan;
//   plan.Size = 64 * 1024;                       // filler up to this size
//   plan.Heroes.push_back({.Name = "Gorlag", .Level = 12});
//   plan.Heroes.push_back({.Name = "Mira", .Offset = 4090});  // across a block edge
//   q4::test::TBuiltSave save = q4::test::BuildSave(plan);
//   save.HeroPos[0] ...; q4::test::WriteSave(path, save);
namespace q4::test {

enum class TSaveVersion { V1, V2 };  // layout byte 0x2F / 0x39

struct THeaderSpec {
    TSaveVersion Version = TSaveVersion::V1;
    std::uint8_t MapKind = 0;  // 0: single map, else campaign
    std::string MapPath = "Maps\\Builder.q4m";  // raw bytes
    std::string MapName = "Builder Land";        // raw bytes
    std::uint16_t MapSize = 152;                  // 76, 152, 228, 304 have names
    std::uint16_t Sides = 0;                      // 0: single sided
    std::uint8_t Difficulty = 2;                  // 0..4 have names
};

inline constexpr std::uint32_t kMarkerStandard = 0x020000;  // 00 00 02
inline constexpr std::uint32_t kMarkerExtended = 0x2B0001;  // 01 00 2B

struct THeroSpec {
    std::string Name = "Hero";  // raw bytes, without the wrapping
    bool Wrapped = false;       // stored as "_" + Name + "_"
    // HeroPos (the record head; the check byte lies one byte before). nullopt:
    // appended after the filler and the heroes before it.
    std::optional<std::int32_t> Offset;
    std::uint8_t CheckByte = 0x2E;
    std::uint16_t Class = 0;
    std::int32_t Experience = 0;
    std::uint16_t Level = 1;
    std::uint16_t Portrait = 0;
    std::array<std::int32_t, 36> Skills = FilledSkills(-1);
    // 24-bit layout marker; any value other than the two known ones places
    // the bitmap and the spell points as the standard layout does.
    std::uint32_t Marker = kMarkerStandard;
    std::array<std::uint8_t, 24> Spells{};
    std::uint16_t SpellPoints = 0;

    [[nodiscard]] static std::array<std::int32_t, 36> FilledSkills(std::int32_t value) {
        std::array<std::int32_t, 36> skills{};
        skills.fill(value);
        return skills;
    }
    // The spell bitmap with the given spell numbers (0 to 191) set: spell n is
    // bit n % 8 of byte n / 8.
    [[nodiscard]] static std::array<std::uint8_t, 24> SpellBitmap(std::initializer_list<int> numbers) {
        std::array<std::uint8_t, 24> bitmap{};
        for (const int n : numbers) bitmap[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
        return bitmap;
    }
};

struct TSaveSpec {
    THeaderSpec Header;
    // Filler (deterministic, looks like binary game data, never holds the
    // check byte 0x2E) runs from the end of the header up to this size.
    std::size_t Size = 4096;
    std::uint32_t Seed = 1;
    // Placed in order: heroes with an Offset overwrite the filler there
    // (the file grows when needed); the others are appended one after another,
    // each behind a short stretch of filler, with some filler at the end.
    std::vector<THeroSpec> Heroes;
};

struct TBuiltSave {
    std::vector<unsigned char> Bytes;
    std::vector<std::int32_t> HeroPos;  // per hero of the plan, in its order
};

// The name as stored ("_" + Name + "_" when wrapped).
[[nodiscard]] std::string StoredName(const THeroSpec& hero);

// The number of bytes the record occupies from its check byte to the end of
// its spell points.
[[nodiscard]] std::size_t HeroRecordExtent(const THeroSpec& hero);

// Builds the save. Throws std::invalid_argument when a placed hero overlaps the
// header or another hero, or lies before offset 1.
[[nodiscard]] TBuiltSave BuildSave(const TSaveSpec& plan);

// Writes the record of hero at heroPos into bytes (growing them when needed).
void PutHeroRecord(std::vector<unsigned char>& bytes, std::int32_t heroPos, const THeroSpec& hero);

// The bytes of the header alone (magic and fields).
[[nodiscard]] std::vector<unsigned char> BuildHeader(const THeaderSpec& header);

// Deterministic filler of the given size: records of small numbers, zero
// runs and short length-prefixed strings, from a seeded generator.
[[nodiscard]] std::vector<unsigned char> MakeFiller(std::size_t size, std::uint32_t seed);

// Writes the bytes to a file (replacing it). Throws std::runtime_error.
void WriteSave(const std::string& fileName, const std::vector<unsigned char>& bytes);
void WriteSave(const std::string& fileName, const TBuiltSave& save);

}  // namespace q4::test
