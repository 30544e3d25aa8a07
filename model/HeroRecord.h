#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/HeroFieldTable.h"
#include "model/HeroNumbers.h"
#include "model/HeroScan.h"
#include "model/HeroVocabulary.h"
#include "model/SpellCatalogue.h"
#include "storage/Stream.h"
#include "storage/USrchFileStream.h"

namespace q4 {

// The current hero's anchors, owned by the editing session. HeroPos 0 means
// that no hero is loaded. SpellBlockOffset follows the hero's layout, and with
// it the spell points behind the block.
struct THeroAnchors {
    std::int32_t HeroPos = 0;
    std::int32_t HeroDataPos = 0;
    std::int32_t SpellBlockOffset = kStandardSpellBlock;
    std::string CurHeroName;  // raw bytes as stored (with "_" around when wrapped)
};

// Where the numeric field lies for the hero with these anchors.
[[nodiscard]] std::int32_t NumberFieldPos(const THeroAnchors& anchors, THeroNumber field);

// Finds the name as a save string (16-bit length, then the bytes; letters
// compared without regard to case; a name over 253 bytes is compared by its
// first 253) and returns the HeroPos of the first valid record, whose check
// byte 0x2E stands in front of it; records overlap freely, and one that
// begins within the first byte of the file has no room for the check byte.
// When the bare name has no valid record, "_" + name + "_" is taken, and name
// is replaced by that form when found. Returns -1 when neither is found, and
// for an empty name. A record counts only when its length bytes equal the
// name's exactly. Both spellings are looked for in one pass over the file
// (FindHeroRecords), with the results of a search for each in turn.
[[nodiscard]] std::int32_t FindHeroRecord(TSrchFileStream& stream, std::string& name);

// What the two hero pages hold, as plain values.
struct THeroValues {
    THeroNumberArray<std::string> Numbers;  // the number fields' texts
    // Selected item of each choice's box (its value's place among the row's
    // values); nullopt = no item (a stored value the box has no item for, left
    // as it is by StoreHero).
    THeroChoiceArray<std::optional<std::int32_t>> Choices;
    // Selected item of each skill box (its level's place among the skills
    // row's values); nullopt = no item.
    std::array<std::optional<std::int32_t>, kSkillCount> SkillItems;
    bool operator==(const THeroValues&) const = default;
};

struct TLoadedHero {
    THeroValues Values;
    std::uint16_t Portrait = 0;
    TSpellLayout Layout = TSpellLayout::Standard;  // Unknown: show LayoutWarningMessage
    TSpellBitmap SpellBitmap{};
    // The choice and skill numbers as stored, also those the boxes have no
    // item for (which Values leaves unselected).
    THeroChoiceArray<std::uint32_t> StoredChoices;
    std::array<std::int32_t, kSkillCount> StoredSkills{};
};

// Loads the hero whose record FindHeroRecord found at pos. anchors.CurHeroName
// must hold the name as FindHeroRecord left it (its length places the data);
// afterwards it holds the name in the case the save stores. Sets HeroPos,
// HeroDataPos and SpellBlockOffset from the layout marker;
// an unknown marker uses the standard offsets and reports Layout Unknown.
// Throws Exception (RecordPastEndMessage) when the record's fields do not all
// lie inside the file; anchors are then left as they were.
[[nodiscard]] TLoadedHero LoadHero(TStream& stream, THeroAnchors& anchors, std::int32_t pos);

// The field's stored value in decimal.
[[nodiscard]] std::string LoadEditField(TStream& stream, const THeroAnchors& anchors, THeroNumber field);

// The result of storing one field: Written, and Shown (the value in decimal)
// when stored; otherwise Error holds the refusal message and the field keeps
// its stored bytes (Shown is then the text as given).
struct TFieldStore {
    bool Written = false;
    std::string Shown;
    std::string Error;
};

// Parses text for the field and writes it. A text that is not a whole number
// in the field's range is refused (see CheckEditField); nothing is written
// when no hero is loaded. Throws q4::Exception when the write comes up short.
[[nodiscard]] TFieldStore StoreEditField(TStream& stream, const THeroAnchors& anchors, THeroNumber field,
                                         std::string_view text);

// The refusal message for text in the field ("Level must be a whole number
// from 0 to 65535"), or nullopt when the text is valid. Numbers are decimal
// after optional leading blanks and an optional sign, or hexadecimal after
// "$", "x" or "0x".
[[nodiscard]] std::optional<std::string> CheckEditField(THeroNumber field, std::string_view text);

// Writes the hero's values back in place: spell bitmap, skills, choices and
// the numeric fields. Nothing when anchors.HeroPos is 0. A choice or
// skill without a selected item keeps its stored bytes. Returns the refusal
// messages of fields it did not write; all others are written. Throws
// q4::Exception when a write comes up short (a full disk).
std::vector<std::string> StoreHero(TStream& stream, const THeroAnchors& anchors, const THeroValues& values,
                                   const TSpellList& spells);

// "Can't Find any record about\r Hero named \"<name>\"".
[[nodiscard]] std::string HeroNotFoundMessage(std::string_view typedName);
// "The record of hero \"<name>\" runs past the end of the file": LoadHero
// refuses a record whose fields do not all lie inside the file.
[[nodiscard]] std::string RecordPastEndMessage(std::string_view curHeroName);
// "Spells of \"<name>\" can be wrong.\rPlease contact author."
[[nodiscard]] std::string LayoutWarningMessage(std::string_view curHeroName);

}  // namespace q4
