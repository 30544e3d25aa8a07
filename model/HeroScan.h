#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/HeroVocabulary.h"
#include "storage/Stream.h"

namespace q4 {

// A hero record found by scanning the whole save.
struct THeroRecordInfo {
    std::int32_t Offset = 0;  // HeroPos
    TSpellLayout Layout = TSpellLayout::Standard;
    std::string Name;  // raw bytes as stored
    // Read from the record head with the rest, so that a list of heroes can
    // show them without loading each hero.
    std::uint16_t Level = 0;
    std::uint16_t ClassIndex = 0;  // as stored; may be a value without a class name
};

// Lists every hero record of the save, in ascending offsets. A record at p is
// taken when byte p - 1 is the check byte 0x2E, the name length at p + 14 is
// 1..253, every name byte is printable (0x20..0x7E or 0xA0..0xFF) and the
// layout marker after the name reads 00 00 02 or 01 00 2B, and the record's
// spell points end inside the file. The file is read in large chunks, never
// whole.
[[nodiscard]] std::vector<THeroRecordInfo> ScanHeroRecords(TStream& stream);
// The records whose check byte lies in [from, to), by the same rules.
[[nodiscard]] std::vector<THeroRecordInfo> ScanHeroRecords(TStream& stream, std::int64_t from, std::int64_t to);

// How far a record reaches from its check byte: a write to the file can make
// or break only the records whose check byte lies less than this before it.
[[nodiscard]] std::int64_t HeroRecordReach();

}  // namespace q4
