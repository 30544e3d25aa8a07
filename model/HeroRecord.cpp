#include "model/HeroRecord.h"

#include <algorithm>
#include <cstring>

#include "model/HeroLookup.h"
#include "model/RecordWindow.h"
#include "storage/Exceptions.h"

namespace q4 {

namespace {

constexpr char kWriteError[] = "Write error: the working copy could not be changed";

// Writes the low width bytes of value, least significant first. A short write
// means the working copy did not take the change: that must never pass quietly.
void WriteNumber(TStream& stream, std::int32_t offset, std::uint32_t value, std::size_t width) {
    std::array<unsigned char, 4> bytes{};
    for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    if (!WriteAt(stream, bytes.data(), offset, width)) throw Exception(kWriteError);
}

// Writes the value of a box's item (a choice's or a skill's) as its field
// stores it; an index that is no item writes nothing.
void WriteItem(TStream& stream, std::int32_t offset, const THeroField& field, std::int32_t item) {
    if (!IsChoiceItem(field, item)) return;
    WriteNumber(stream, offset, static_cast<std::uint32_t>(field.Values[static_cast<std::size_t>(item)].Value),
                static_cast<std::size_t>(field.Bytes.Width));
}

// Where item of the field lies for the loaded hero. A loaded record lies
// inside the file, and offsets in a save are 32-bit.
std::int32_t FieldPosOf(const THeroAnchors& anchors, const THeroField& field, std::int32_t item = 0) {
    return static_cast<std::int32_t>(
        FieldPos(field, anchors.HeroPos, anchors.HeroDataPos, anchors.SpellBlockOffset, item));
}

// Where the record ends: past the last byte of its last field.
std::int64_t RecordEnd(const THeroAnchors& anchors) {
    std::int64_t end = anchors.HeroDataPos;
    for (const THeroField& field : kHeroFields) end = std::max<std::int64_t>(end, FieldPosOf(anchors, field) + FieldLength(field));
    return end;
}

}  // namespace

std::int32_t NumberFieldPos(const THeroAnchors& anchors, THeroNumber field) {
    return FieldPosOf(anchors, NumberField(field));
}

std::int32_t FindHeroRecord(TSrchFileStream& stream, std::string& name) {
    // Both spellings, the bare name and the wrapped "_" + name + "_" that the
    // game stores for some heroes, in one pass over the file: the bare one
    // wherever it lies, else the wrapped one. An empty name finds nothing (it
    // would match any two zero bytes behind a stray check byte).
    THeroHit hit = FindHeroRecords(stream, {name}).front();
    if (hit.Pos >= 0) name = std::move(hit.Name);
    return hit.Pos;
}

TLoadedHero LoadHero(TStream& stream, THeroAnchors& current, std::int32_t pos) {
    // Works on a copy: a refused record leaves the caller's anchors as they were.
    THeroAnchors anchors = current;
    TLoadedHero hero;
    const std::size_t nameLength = anchors.CurHeroName.size();
    anchors.HeroPos = pos;
    anchors.HeroDataPos = static_cast<std::int32_t>(HeroDataPosOf(pos, nameLength));

    // Layout first, so the spell block's place, and the spell points' behind
    // it, are known; the marker read has no effect on the other fields.
    hero.Layout = LayoutOfMarker(ReadNumber(stream, anchors.HeroDataPos + kLayoutMarkerOffset, kLayoutMarkerSize));
    anchors.SpellBlockOffset = SpellBlockOffsetOf(hero.Layout);

    // The record must lie wholly inside the file. One that the end of the file
    // cuts short (a name length running past it, a stray match near the end)
    // is no hero: storing it would write past the end and grow the file.
    const std::int64_t recordEnd = std::int64_t{anchors.HeroDataPos} + HeroDataLength(hero.Layout);
    if (recordEnd > stream.Size()) throw Exception(RecordPastEndMessage(anchors.CurHeroName));

    // The rest is read from the record's bytes, read in one call.
    TRecordWindow record(stream, pos, recordEnd);

    // The name as stored: the search ignored letter case.
    if (nameLength > 0) ReadAt(record, anchors.CurHeroName.data(), pos + kNameOffset, anchors.CurHeroName.size());

    THeroValues& values = hero.Values;
    for (const THeroField& field : kHeroFields)
        if (field.Kind == THeroFieldKind::Number) values.Numbers[field.Number] = LoadEditField(record, anchors, field.Number);

    // A stored choice or skill that the boxes have no item for is shown as no
    // selection and is left as it is when the hero is stored.
    for (const THeroField& field : kHeroFields) {
        switch (field.Kind) {
            case THeroFieldKind::Choice: {
                const std::uint32_t stored = ReadNumber(record, FieldPosOf(anchors, field), field.Bytes.Width);
                hero.StoredChoices[field.Choice] = stored;
                values.Choices[field.Choice] = ItemOfValue(field, stored);
                break;
            }
            case THeroFieldKind::Skills:
                for (std::int32_t s = 0; s < field.Bytes.Count; ++s) {
                    const auto level = static_cast<std::int32_t>(NumberFromStored(
                        field, ReadNumber(record, FieldPosOf(anchors, field, s), field.Bytes.Width)));
                    hero.StoredSkills[static_cast<std::size_t>(s)] = level;
                    values.SkillItems[static_cast<std::size_t>(s)] = ItemOfValue(field, level);
                }
                break;
            case THeroFieldKind::Spells:
                ReadAt(record, hero.SpellBitmap.data(), FieldPosOf(anchors, field), hero.SpellBitmap.size());
                break;
            case THeroFieldKind::Number:  // read above, for the page's texts
            case THeroFieldKind::Fixed: break;
        }
    }
    hero.Portrait = static_cast<std::uint16_t>(ReadNumber(record, FieldPosOf(anchors, HeroField("Portrait")), 2));
    current = std::move(anchors);
    return hero;
}

std::string LoadEditField(TStream& stream, const THeroAnchors& anchors, THeroNumber id) {
    const THeroField& field = NumberField(id);
    const std::uint32_t stored = ReadNumber(stream, NumberFieldPos(anchors, id), static_cast<std::size_t>(field.Bytes.Width));
    return std::to_string(NumberFromStored(field, stored));
}

std::optional<std::string> CheckEditField(THeroNumber id, std::string_view text) {
    return CheckNumberText(NumberField(id), text);
}

TFieldStore StoreEditField(TStream& stream, const THeroAnchors& anchors, THeroNumber id, std::string_view text) {
    TFieldStore result;
    result.Shown = std::string(text);
    if (anchors.HeroPos == 0) return result;
    // Never write a text that is no number, or one out of range, as 0 or as
    // its low bytes: refuse it and leave the stored value as it was.
    const THeroField& field = NumberField(id);
    if (auto refusal = CheckNumberText(field, text)) {
        result.Error = std::move(*refusal);
        return result;
    }
    const std::int64_t value = *ParseWholeNumber(text);
    WriteNumber(stream, NumberFieldPos(anchors, id), static_cast<std::uint32_t>(value),
                static_cast<std::size_t>(field.Bytes.Width));
    result.Written = true;
    result.Shown = std::to_string(value);
    return result;
}

std::vector<std::string> StoreHero(TStream& stream, const THeroAnchors& anchors, const THeroValues& values,
                                   const TSpellList& spells) {
    std::vector<std::string> refused;
    if (anchors.HeroPos == 0) return refused;

    // Written into the record's bytes, which reach the stream in one write at
    // the end. The spells, the skills and the choices first, then the
    // numbers: a number's refusal leaves the others written.
    TRecordWindow record(stream, anchors.HeroPos, RecordEnd(anchors));
    for (const THeroField& field : kHeroFields) {
        switch (field.Kind) {
            case THeroFieldKind::Spells: {
                const TSpellBitmap bitmap = PackSpellBitmap(spells);
                if (!WriteAt(record, bitmap.data(), FieldPosOf(anchors, field), bitmap.size()))
                    throw Exception(kWriteError);
                break;
            }
            case THeroFieldKind::Skills:
                for (std::int32_t s = 0; s < field.Bytes.Count; ++s)
                    if (const auto& item = values.SkillItems[static_cast<std::size_t>(s)])
                        WriteItem(record, FieldPosOf(anchors, field, s), field, *item);
                break;
            case THeroFieldKind::Choice:
                if (const auto& item = values.Choices[field.Choice])
                    WriteItem(record, FieldPosOf(anchors, field), field, *item);
                break;
            case THeroFieldKind::Number:
            case THeroFieldKind::Fixed: break;
        }
    }
    for (const THeroField& field : kHeroFields) {
        if (field.Kind != THeroFieldKind::Number) continue;
        TFieldStore r = StoreEditField(record, anchors, field.Number, values.Numbers[field.Number]);
        if (!r.Error.empty()) refused.push_back(std::move(r.Error));
    }
    if (!record.Flush()) throw Exception(kWriteError);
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
