#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/ByteSpan.h"
#include "storage/Stream.h"

namespace q4 {

// A save begins with the 12 characters "Q4_SAVE_GAME", a zero byte and a
// layout byte naming the save's version. Each version is one row: its layout
// byte, the text the General page shows, and how far into the file its header
// fields lie beyond those of the first version.
inline constexpr std::size_t kMagicSize = 14;

struct TSaveVersion {
    std::uint8_t LayoutByte;
    std::string_view Text;
    std::int32_t HeaderShift;
};
inline constexpr std::array<TSaveVersion, 2> kSaveVersions{{
    {0x2F, "v 1.0", 0},
    {0x39, "v 2.0", 4},
}};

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

struct TSaveHeader {
    TGeneralInfo Info;
    std::int32_t HeaderShift = 0;  // the version's
    // The bytes behind each field, in the order of kGeneralFields: the magic
    // for the version, a stored string's length and text for a map's path and
    // name.
    std::array<TByteSpan, kGeneralFields.size()> Spans{};
};

// Checks the magic and reads the header fields through ReadAt. Returns nullopt
// when the file is not a save (wrong magic, or shorter than the magic). A file
// that ends inside the header reads its missing bytes as zeros.
[[nodiscard]] std::optional<TSaveHeader> LoadSaveHeader(TStream& stream);

}  // namespace q4
