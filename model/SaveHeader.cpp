#include "model/SaveHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "model/HexText.h"
#include "storage/USrchFileStream.h"

namespace q4 {

namespace {

// The 14 bytes that begin a save of the version with this layout byte.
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

// What the version's steps read, by field: a number, or a stored string's
// text.
struct TStepValues {
    std::array<std::optional<std::uint32_t>, kGeneralFields.size()> Numbers;
    std::array<std::optional<std::string>, kGeneralFields.size()> Texts;
};

// A field's text on the General page; empty when the version lacks it.
std::string ShownText(TGeneralFieldId field, const TStepValues& values) {
    const auto index = static_cast<std::size_t>(field);
    if (IsTextField(field)) return values.Texts[index].value_or("");
    const std::optional<std::uint32_t> number = values.Numbers[index];
    if (!number) return {};
    switch (field) {
        case TGeneralFieldId::MapType: return *number == 0 ? "Single Map" : "Campaign";
        case TGeneralFieldId::MapSize: return MapSizeText(*number);
        case TGeneralFieldId::MapSides: return *number == 0 ? "Single Sided" : "Double Sided";
        case TGeneralFieldId::GameDifficulty: return DifficultyText(*number);
        default: return {};
    }
}

}  // namespace

std::optional<TSaveHeader> LoadSaveHeader(TStream& stream, std::span<const TSaveVersion> versions) {
    std::array<unsigned char, kMagicSize> magic{};
    ReadAt(stream, magic.data(), 0, magic.size());
    const auto version = std::find_if(versions.begin(), versions.end(),
                                      [&](const TSaveVersion& v) { return magic == MagicFor(v.LayoutByte); });
    if (version == versions.end()) return std::nullopt;

    TSaveHeader header;
    header.Version = *version;
    const auto saveVersion = static_cast<std::size_t>(TGeneralFieldId::SaveVersion);
    header.Spans[saveVersion] = {0, kMagicSize};
    // Each step starts where the one before ended; a save string's length
    // places the steps after it.
    TStepValues values;
    std::int32_t at = kMagicSize;
    for (const THeaderStep& step : version->Steps) {
        const auto field = static_cast<std::size_t>(step.Field);
        switch (step.Kind) {
            case THeaderStepKind::Skip: at += step.Width; break;
            case THeaderStepKind::Number:
                values.Numbers[field] = ReadNumber(stream, at, static_cast<std::size_t>(step.Width));
                header.Spans[field] = {at, step.Width};
                at += step.Width;
                break;
            case THeaderStepKind::SaveString: {
                const auto length = static_cast<std::int32_t>(ReadNumber(stream, at, 2));
                values.Texts[field] = ReadText(stream, at + 2, static_cast<std::size_t>(length));
                header.Spans[field] = {at, 2 + length};
                at += 2 + length;
                break;
            }
        }
    }
    TGeneralInfo& info = header.Info;
    for (std::size_t i = 0; i < kGeneralFields.size(); ++i)
        info.*kGeneralFields[i].Text = ShownText(static_cast<TGeneralFieldId>(i), values);
    info.SaveVersion = version->Text;
    return header;
}

}  // namespace q4
