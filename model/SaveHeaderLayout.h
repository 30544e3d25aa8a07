#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace q4 {

// The save header as data: what the General page shows, and each save
// version's layout as a list of steps. The reader (LoadSaveHeader), the byte
// spans that diff explains and the test fixture's writer all walk the same
// steps; no offset of a header field is written anywhere else. Standard C++
// only, so that the fixture builder can use it.

// The save's general information as the General page shows it. The texts are
// raw single-byte (Latin-1) bytes; a stored string is cut at its first zero.
struct TGeneralInfo {
    std::string SaveVersion, MapType, MapPath, MapName, MapSize, MapSides, GameDifficulty;
};

// The seven fields of the general information, in the order they are shown.
// Key names the field: the General page's label for it is "G" + Key, and
// q4edit's JSON uses it as it is. Caption is the text shown beside it.
struct TGeneralField {
    std::string_view Key;
    std::string_view Caption;
    std::string TGeneralInfo::*Text;
};
inline constexpr std::array<TGeneralField, 7> kGeneralFields{{
    {"SaveVersion", "Savegame Version", &TGeneralInfo::SaveVersion},
    {"MapType", "Map Type", &TGeneralInfo::MapType},
    {"MapPath", "Source Map Path", &TGeneralInfo::MapPath},
    {"MapName", "Map Name", &TGeneralInfo::MapName},
    {"MapSize", "Map Size", &TGeneralInfo::MapSize},
    {"MapSides", "Map Sides", &TGeneralInfo::MapSides},
    {"GameDifficulty", "Game Difficulty", &TGeneralInfo::GameDifficulty},
}};

// Positions in kGeneralFields.
enum class TGeneralFieldId : std::size_t { SaveVersion, MapType, MapPath, MapName, MapSize, MapSides, GameDifficulty };
static_assert(kGeneralFields[static_cast<std::size_t>(TGeneralFieldId::MapType)].Key == "MapType" &&
              kGeneralFields[static_cast<std::size_t>(TGeneralFieldId::GameDifficulty)].Key == "GameDifficulty");

// A save begins with the 12 characters "Q4_SAVE_GAME", a zero byte and a
// layout byte naming the save's version. The header's steps follow it.
inline constexpr std::size_t kMagicSize = 14;

// One step through the header, from where the one before ended: Width bytes
// that no field holds (Skip), a little-endian number of Width bytes, or a
// save string (a 16-bit length, then that many bytes).
enum class THeaderStepKind { Skip, Number, SaveString };
struct THeaderStep {
    THeaderStepKind Kind = THeaderStepKind::Skip;
    std::int32_t Width = 0;  // Skip and Number
    TGeneralFieldId Field = TGeneralFieldId::SaveVersion;  // Number and SaveString
};

[[nodiscard]] constexpr THeaderStep Skip(std::int32_t count) { return {THeaderStepKind::Skip, count}; }
[[nodiscard]] constexpr THeaderStep Byte(TGeneralFieldId field) { return {THeaderStepKind::Number, 1, field}; }
[[nodiscard]] constexpr THeaderStep Number16(TGeneralFieldId field) { return {THeaderStepKind::Number, 2, field}; }
[[nodiscard]] constexpr THeaderStep SaveString(TGeneralFieldId field) { return {THeaderStepKind::SaveString, 0, field}; }

// A version: its layout byte, the text the General page shows, and its header
// after the magic. A field that a version's steps do not hold shows as empty.
struct TSaveVersion {
    std::uint8_t LayoutByte = 0;
    std::string_view Text;
    std::span<const THeaderStep> Steps;
};

// Each version's steps, named by the version. v 2.0 has four more unread
// bytes before the fields than v 1.0.
namespace header_steps {
using enum TGeneralFieldId;
inline constexpr auto kV1 = std::to_array<THeaderStep>({Skip(7), Byte(MapType), SaveString(MapPath), Skip(3),
    SaveString(MapName), Number16(MapSize), Number16(MapSides), Skip(3), Byte(GameDifficulty)});
inline constexpr auto kV2 = std::to_array<THeaderStep>({Skip(11), Byte(MapType), SaveString(MapPath), Skip(3),
    SaveString(MapName), Number16(MapSize), Number16(MapSides), Skip(3), Byte(GameDifficulty)});
}  // namespace header_steps

inline constexpr auto kSaveVersions = std::to_array<TSaveVersion>({
    {0x2F, "v 1.0", header_steps::kV1},
    {0x39, "v 2.0", header_steps::kV2},
});

// The map's path and name are save strings; the other fields numbers.
[[nodiscard]] constexpr bool IsTextField(TGeneralFieldId field) {
    return field == TGeneralFieldId::MapPath || field == TGeneralFieldId::MapName;
}

// Steps that name each field at most once, each by its kind of step, and
// never the version (the magic names it), with no negative widths.
[[nodiscard]] constexpr bool StepsAreSound(std::span<const THeaderStep> steps) {
    std::array<int, kGeneralFields.size()> named{};
    for (const THeaderStep& step : steps) {
        if (step.Width < 0 || (step.Kind == THeaderStepKind::Number && (step.Width < 1 || step.Width > 4))) return false;
        if (step.Kind == THeaderStepKind::Skip) continue;
        if (step.Field == TGeneralFieldId::SaveVersion || IsTextField(step.Field) != (step.Kind == THeaderStepKind::SaveString) ||
            ++named[static_cast<std::size_t>(step.Field)] > 1)
            return false;
    }
    return true;
}
static_assert([] {
    for (const TSaveVersion& version : kSaveVersions)
        if (!StepsAreSound(version.Steps)) return false;
    return true;
}(), "a save version's steps name a field twice or by the wrong kind of step");

// The row of a known version by its text, found while compiling.
consteval const TSaveVersion& SaveVersionOf(std::string_view text) {
    for (const TSaveVersion& version : kSaveVersions)
        if (version.Text == text) return version;
    throw "no save version has that text";
}

}  // namespace q4
