#include "model/HeroRecord.h"

#include <cstring>
#include <limits>

#include "storage/Exceptions.h"

namespace q4 {

namespace {

// The check byte lies 15 bytes before the hit (the hit is the name length at
// HeroPos + 14).
constexpr std::int32_t kCheckByteDistance = 15;

constexpr char kWriteError[] = "Write error: the working copy could not be changed";

// The user-facing name of each bound field, at the same index as its name.
constexpr std::array<std::string_view, 2> HeadFieldLabels{"Experience", "Level"};
constexpr std::array<std::string_view, 1> DataFieldLabels{"Spell Points"};

// One numeric edit's field: which table, where and how wide, which values fit.
struct TBoundField {
    bool FromData = false;  // anchor HeroDataPos (else HeroPos)
    std::size_t Index = 0;
    std::int32_t Size = 0;
    std::string_view Label;
    std::int64_t Min = 0, Max = 0;
};

std::optional<TBoundField> BindField(std::string_view editName) {
    if (editName.size() < 5) return std::nullopt;
    const std::string_view field = editName.substr(5);
    TBoundField bound;
    if (editName[4] == '1') {
        const std::int32_t i = IndexOfName(field, HeadFieldNames);
        if (i < 0) return std::nullopt;
        bound.Index = static_cast<std::size_t>(i);
        bound.Size = HeadFieldSizes[bound.Index];
        bound.Label = HeadFieldLabels[bound.Index];
    } else if (editName[4] == '2') {
        const std::int32_t i = IndexOfName(field, DataFieldNames);
        if (i < 0) return std::nullopt;
        bound.FromData = true;
        bound.Index = static_cast<std::size_t>(i);
        bound.Size = DataFieldSizes[bound.Index];
        bound.Label = DataFieldLabels[bound.Index];
    } else {
        return std::nullopt;
    }
    // Four-byte fields are signed 32-bit numbers, narrower ones unsigned.
    if (bound.Size >= 4) {
        bound.Min = std::numeric_limits<std::int32_t>::min();
        bound.Max = std::numeric_limits<std::int32_t>::max();
    } else {
        bound.Min = 0;
        bound.Max = (std::int64_t{1} << (8 * bound.Size)) - 1;
    }
    return bound;
}

std::int32_t FieldOffset(const THeroAnchors& anchors, const TBoundField& field) {
    return field.FromData ? anchors.HeroDataPos + anchors.DataFieldOffsets[field.Index]
                          : anchors.HeroPos + HeadFieldOffsets[field.Index];
}

// Reads a whole number the way the editor always has: blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x".
// Anything else, an empty text or trailing characters included, is no number.
// Values beyond 32 bits are no number either.
std::optional<std::int64_t> ParseWholeNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > (std::uint64_t{1} << 32)) return std::nullopt;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
}

std::string RangeMessage(const TBoundField& field) {
    return std::string(field.Label) + " must be a whole number from " + std::to_string(field.Min) + " to " +
           std::to_string(field.Max);
}

// Writes the low width bytes of value, least significant first. A short write
// means the working copy did not take the change: that must never pass quietly.
void WriteNumber(TStream& stream, std::int32_t offset, std::uint32_t value, std::size_t width) {
    std::array<unsigned char, 4> bytes{};
    for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    if (!WriteAt(stream, bytes.data(), offset, width)) throw Exception(kWriteError);
}

// The first valid record for the exact stored form of name, or -1.
std::int32_t FindValidRecord(TSrchFileStream& stream, std::string_view name) {
    if (name.size() > kMaxStoredNameLength) return -1;
    std::string pattern;
    pattern.push_back(static_cast<char>(name.size() & 0xFF));
    pattern.push_back(static_cast<char>((name.size() >> 8) & 0xFF));
    pattern.append(name.substr(0, static_cast<std::size_t>(kMaxHeroNameLength)));

    std::int32_t pos = 0;
    for (;;) {
        const std::int32_t hit = stream.Search(pattern, pos);
        if (hit < 0) return -1;
        // A hit in the first 15 bytes has no check byte in the file (it lies in
        // the save's magic): never a record.
        if (hit >= kCheckByteDistance) {
            unsigned char check = 0;
            ReadAt(stream, &check, hit - kCheckByteDistance, 1);
            // The search ignores letter case in the length bytes too: a length
            // of 65 ('A') would match a stored 97 ('a'). Only the exact length
            // places the record's fields right.
            std::array<unsigned char, 2> length{};
            ReadAt(stream, length.data(), hit, length.size());
            if (check == kHeroCheckByte && length[0] == static_cast<unsigned char>(pattern[0]) &&
                length[1] == static_cast<unsigned char>(pattern[1]))
                return hit - kNameLengthOffset;
        }
        // Go on one byte after the hit's start, so that a valid record that
        // overlaps the rejected hit is still found.
        pos = hit + 1;
    }
}

}  // namespace

std::int32_t IndexOfName(std::string_view s, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t FindHeroRecord(TSrchFileStream& stream, std::string& name) {
    // An empty name would match any two zero bytes behind a stray check byte.
    if (name.empty()) return -1;
    if (const std::int32_t pos = FindValidRecord(stream, name); pos >= 0) return pos;
    // The game stores some heroes with their name wrapped in underscores.
    std::string wrapped = "_" + name + "_";
    if (const std::int32_t pos = FindValidRecord(stream, wrapped); pos >= 0) {
        name = std::move(wrapped);
        return pos;
    }
    return -1;
}

TLoadedHero LoadHero(TStream& stream, THeroAnchors& current, std::int32_t pos) {
    // Works on a copy: a refused record leaves the caller's anchors as they were.
    THeroAnchors anchors = current;
    TLoadedHero hero;
    const auto nameLength = static_cast<std::int32_t>(anchors.CurHeroName.size());
    anchors.HeroPos = pos;
    anchors.HeroDataPos = pos + kNameOffset + nameLength;

    // Layout first, so the spell points' place is known; the marker read has
    // no effect on the other fields.
    const std::uint32_t marker = ReadNumber(stream, anchors.HeroDataPos + kLayoutMarkerOffset, 3);
    if (marker == kExtendedMarker) {
        hero.Layout = TSpellLayout::Extended;
        anchors.SpellBlockOffset = kExtendedSpellBlock;
        anchors.DataFieldOffsets[0] = kExtendedSpellPoints;
    } else {
        hero.Layout = marker == kStandardMarker ? TSpellLayout::Standard : TSpellLayout::Unknown;
        anchors.SpellBlockOffset = kStandardSpellBlock;
        anchors.DataFieldOffsets[0] = kStandardSpellPoints;
    }

    // The record must lie wholly inside the file. One that the end of the file
    // cuts short (a name length running past it, a stray match near the end)
    // is no hero: storing it would write past the end and grow the file.
    const std::int64_t recordEnd =
        std::int64_t{anchors.HeroDataPos} + anchors.DataFieldOffsets[0] + DataFieldSizes[0];
    if (recordEnd > stream.Size()) throw Exception(RecordPastEndMessage(anchors.CurHeroName));

    // The name as stored: the search ignored letter case.
    if (nameLength > 0) ReadAt(stream, anchors.CurHeroName.data(), pos + kNameOffset, anchors.CurHeroName.size());

    THeroValues& values = hero.Values;
    values.Experience = LoadEditField(stream, anchors, "Hero1Experience").value_or("");
    values.Level = LoadEditField(stream, anchors, "Hero1Level").value_or("");

    // A stored class or skill that the boxes have no item for is shown as no
    // selection and is left as it is when the hero is stored.
    const std::uint32_t heroClass = ReadNumber(stream, pos + kClassOffset, 2);
    hero.StoredClass = heroClass;
    if (heroClass < static_cast<std::uint32_t>(kHeroClassCount)) values.ClassIndex = static_cast<std::int32_t>(heroClass);

    hero.Portrait = static_cast<std::uint16_t>(ReadNumber(stream, anchors.HeroDataPos + kPortraitOffset, 2));

    for (std::int32_t s = 0; s < kSkillCount; ++s) {
        const auto level = static_cast<std::int32_t>(ReadNumber(stream, anchors.HeroDataPos + SkillOffsets[s], 4));
        hero.StoredSkills[static_cast<std::size_t>(s)] = level;
        if (level >= -1 && level < kSkillLevelCount - 1) values.SkillItems[s] = level + 1;
    }

    ReadAt(stream, hero.SpellBitmap.data(), anchors.HeroDataPos + anchors.SpellBlockOffset, hero.SpellBitmap.size());
    values.SpellPoints = LoadEditField(stream, anchors, "Hero2SpellPoints").value_or("");
    current = std::move(anchors);
    return hero;
}

std::optional<std::string> LoadEditField(TStream& stream, const THeroAnchors& anchors, std::string_view editName) {
    const auto field = BindField(editName);
    if (!field) return std::nullopt;
    const std::uint32_t value = ReadNumber(stream, FieldOffset(anchors, *field), static_cast<std::size_t>(field->Size));
    return std::to_string(static_cast<std::int32_t>(value));
}

std::optional<std::string> CheckEditField(std::string_view editName, std::string_view text) {
    const auto field = BindField(editName);
    if (!field) return std::nullopt;
    const auto value = ParseWholeNumber(text);
    if (!value || *value < field->Min || *value > field->Max) return RangeMessage(*field);
    return std::nullopt;
}

TFieldStore StoreEditField(TStream& stream, const THeroAnchors& anchors, std::string_view editName,
                           std::string_view text) {
    TFieldStore result;
    result.Shown = std::string(text);
    const auto field = BindField(editName);
    if (!field || anchors.HeroPos == 0) return result;
    // Never write a text that is no number, or one out of range, as 0 or as
    // its low bytes: refuse it and leave the stored value as it was.
    const auto value = ParseWholeNumber(text);
    if (!value || *value < field->Min || *value > field->Max) {
        result.Error = RangeMessage(*field);
        return result;
    }
    WriteNumber(stream, FieldOffset(anchors, *field), static_cast<std::uint32_t>(*value),
                static_cast<std::size_t>(field->Size));
    result.Written = true;
    result.Shown = std::to_string(static_cast<std::int32_t>(*value));
    return result;
}

std::vector<std::string> StoreHero(TStream& stream, const THeroAnchors& anchors, const THeroValues& values,
                                   const TSpellList& spells) {
    std::vector<std::string> refused;
    if (anchors.HeroPos == 0) return refused;

    const TSpellBitmap bitmap = PackSpellBitmap(spells);
    if (!WriteAt(stream, bitmap.data(), anchors.HeroDataPos + anchors.SpellBlockOffset, bitmap.size()))
        throw Exception(kWriteError);

    for (std::int32_t s = 0; s < kSkillCount; ++s) {
        const auto& item = values.SkillItems[s];
        if (item && *item >= 0 && *item < kSkillLevelCount)
            WriteNumber(stream, anchors.HeroDataPos + SkillOffsets[s], static_cast<std::uint32_t>(*item - 1), 4);
    }

    auto store = [&](std::string_view editName, const std::string& text) {
        TFieldStore r = StoreEditField(stream, anchors, editName, text);
        if (!r.Error.empty()) refused.push_back(std::move(r.Error));
    };
    store("Hero1Experience", values.Experience);
    store("Hero1Level", values.Level);

    if (values.ClassIndex && *values.ClassIndex >= 0 && *values.ClassIndex < kHeroClassCount)
        WriteNumber(stream, anchors.HeroPos + kClassOffset, static_cast<std::uint32_t>(*values.ClassIndex), 2);

    store("Hero2SpellPoints", values.SpellPoints);
    return refused;
}

std::string HeroNotFoundMessage(std::string_view typedName) {
    return "Can't Find any record about\r Hero named \"" + std::string(typedName) + "\"";
}

std::string RecordPastEndMessage(std::string_view curHeroName) {
    return "The record of hero \"" + std::string(curHeroName) + "\" runs past the end of the file";
}

std::string LayoutWarningMessage(std::string_view curHeroName) {
    return "Spells of \"" + std::string(curHeroName) + "\" can be wrong.\rPlease contact author.";
}

}  // namespace q4
