#include "model/SaveHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "model/HexText.h"
#include "storage/USrchFileStream.h"

namespace q4 {

namespace {

// The two accepted 14-byte beginnings, differing only in the layout byte.
constexpr std::array<unsigned char, kMagicSize> MagicFor(std::uint8_t layout) {
    return {'Q', '4', '_', 'S', 'A', 'V', 'E', '_', 'G', 'A', 'M', 'E', 0, layout};
}

// A stored string is read at its full stored length; the label shows it up to
// its first zero byte (bytes past the end of the file read as zeros).
std::string ReadText(TStream& stream, std::int32_t offset, std::size_t length) {
    std::vector<char> bytes(length);
    if (length > 0) ReadAt(stream, bytes.data(), offset, length);
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return std::string(bytes.begin(), end);
}

std::string MapSizeText(std::uint32_t size) {
    switch (size) {
        case 76: return "Small";
        case 152: return "Medium";
        case 228: return "Large";
        case 304: return "Extra Large";
        default: return HexText(size, kHeaderHexDigits);
    }
}

std::string DifficultyText(std::uint32_t difficulty) {
    switch (difficulty) {
        case 0: return "Novice";
        case 1: return "Intermediate";
        case 2: return "Advanced";
        case 3: return "Expert";
        case 4: return "Champion";
        default: return HexText(difficulty, kHeaderHexDigits);
    }
}

}  // namespace

std::optional<TSaveHeader> LoadSaveHeader(TStream& stream) {
    std::array<unsigned char, kMagicSize> magic{};
    ReadAt(stream, magic.data(), 0, magic.size());

    TSaveHeader header;
    if (magic == MagicFor(kLayoutV1)) {
        header.Info.SaveVersion = "v 1.0";
        header.HeaderShift = kHeaderShiftV1;
    } else if (magic == MagicFor(kLayoutV2)) {
        header.Info.SaveVersion = "v 2.0";
        header.HeaderShift = kHeaderShiftV2;
    } else {
        return std::nullopt;
    }

    const std::int32_t a = header.HeaderShift;
    TGeneralInfo& info = header.Info;
    info.MapType = ReadNumber(stream, a + 21, 1) == 0 ? "Single Map" : "Campaign";

    // Source map path: a save string at a + 22; three unread bytes follow it.
    const auto pathLength = ReadNumber(stream, a + 22, 2);
    info.MapPath = ReadText(stream, a + 24, pathLength);
    const std::int32_t b = a + 24 + static_cast<std::int32_t>(pathLength);

    const auto nameLength = ReadNumber(stream, b + 3, 2);
    info.MapName = ReadText(stream, b + 5, nameLength);
    const std::int32_t d = b + 5 + static_cast<std::int32_t>(nameLength);

    info.MapSize = MapSizeText(ReadNumber(stream, d, 2));
    info.MapSides = ReadNumber(stream, d + 2, 2) == 0 ? "Single Sided" : "Double Sided";
    info.GameDifficulty = DifficultyText(ReadNumber(stream, d + 7, 1));
    return header;
}

}  // namespace q4
