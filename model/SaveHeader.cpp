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

// Positions of the fields in kGeneralFields.
enum TGeneralFieldIndex : std::size_t { kSaveVersion, kMapType, kMapPath, kMapName, kMapSize, kMapSides, kGameDifficulty };
static_assert(kGeneralFields[kMapType].Key == "MapType" && kGeneralFields[kMapName].Key == "MapName" &&
              kGeneralFields[kGameDifficulty].Key == "GameDifficulty");

}  // namespace

std::optional<TSaveHeader> LoadSaveHeader(TStream& stream) {
    std::array<unsigned char, kMagicSize> magic{};
    ReadAt(stream, magic.data(), 0, magic.size());
    const auto version = std::find_if(kSaveVersions.begin(), kSaveVersions.end(),
                                      [&](const TSaveVersion& v) { return magic == MagicFor(v.LayoutByte); });
    if (version == kSaveVersions.end()) return std::nullopt;

    TSaveHeader header;
    header.HeaderShift = version->HeaderShift;
    // Where each field lies, in the order of kGeneralFields. The source map
    // path is a save string at a + 22; three unread bytes follow it, then the
    // map name's save string.
    const std::int32_t a = header.HeaderShift;
    const auto pathLength = static_cast<std::int32_t>(ReadNumber(stream, a + 22, 2));
    const std::int32_t b = a + 24 + pathLength;
    const auto nameLength = static_cast<std::int32_t>(ReadNumber(stream, b + 3, 2));
    const std::int32_t d = b + 5 + nameLength;
    header.Spans = {{{0, kMagicSize}, {a + 21, 1}, {a + 22, 2 + pathLength}, {b + 3, 2 + nameLength},
                     {d, 2}, {d + 2, 2}, {d + 7, 1}}};

    auto number = [&](std::size_t field) {
        const TByteSpan& span = header.Spans[field];
        return ReadNumber(stream, static_cast<std::int32_t>(span.Offset), static_cast<std::size_t>(span.Length));
    };
    // A save string: its text follows the 2-byte length.
    auto text = [&](std::size_t field) {
        const TByteSpan& span = header.Spans[field];
        return ReadText(stream, static_cast<std::int32_t>(span.Offset + 2), static_cast<std::size_t>(span.Length - 2));
    };
    TGeneralInfo& info = header.Info;
    info.SaveVersion = version->Text;
    info.MapType = number(kMapType) == 0 ? "Single Map" : "Campaign";
    info.MapPath = text(kMapPath);
    info.MapName = text(kMapName);
    info.MapSize = MapSizeText(number(kMapSize));
    info.MapSides = number(kMapSides) == 0 ? "Single Sided" : "Double Sided";
    info.GameDifficulty = DifficultyText(number(kGameDifficulty));
    return header;
}

}  // namespace q4
