/*
 * Collects hero records without knowing their names, by testing the bytes behind each check byte
 * for a plausible name length, printable name bytes, a known layout marker and data that ends
 * inside the file. The whole-file form calls the ranged one with an open upper end. A candidate
 * that fails a test is skipped and the scan goes on, so the result follows the order in which
 * ForEachCheckByte reports positions.
 */
#include "model/HeroScan.h"

#include <algorithm>
#include <limits>

#include "model/CheckByteScan.h"
#include "model/HeroFieldTable.h"

namespace q4 {

namespace {

// From the check byte at p - 1 to the end of the longest record's data.
constexpr std::int64_t kMaxRecordReach =
    1 + kNameOffset + kMaxHeroNameLength +
    std::max(HeroDataLength(TSpellLayout::Standard), HeroDataLength(TSpellLayout::Extended));

// Control bytes, 0x7F and 0x80 to 0x9F rule a name out; bytes from 0xA0 up pass, as printable
// characters do in Latin-1.
bool IsNameByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

std::uint16_t Word(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// The panel's level and class come from the record head the scan already
// holds: no further reads.
constexpr TFieldBytes kLevelBytes = NumberField(THeroNumber::Level).Bytes;
constexpr TFieldBytes kClassBytes = ChoiceField(THeroChoice::Class).Bytes;
// The callback reads level and class after checking only that the head is available, so both must
// end before the name length.
static_assert(kLevelBytes.Anchor == TFieldAnchor::HeroPos && kLevelBytes.Width == 2 &&
                  kLevelBytes.Offset + 2 <= kNameLengthOffset,
              "the level lies in the record head, before the name");
static_assert(kClassBytes.Anchor == TFieldAnchor::HeroPos && kClassBytes.Width == 2 &&
                  kClassBytes.Offset + 2 <= kNameLengthOffset,
              "the class lies in the record head, before the name");

}  // namespace

std::int64_t HeroRecordReach() { return kMaxRecordReach; }

std::vector<THeroRecordInfo> ScanHeroRecords(TStream& stream) {
    return ScanHeroRecords(stream, 0, std::numeric_limits<std::int64_t>::max());
}

// The bounds apply to the check byte, one before HeroPos: from 100 and to 101 can only yield
// HeroPos 101. The record itself may extend past to.
std::vector<THeroRecordInfo> ScanHeroRecords(TStream& stream, std::int64_t from, std::int64_t to) {
    std::vector<THeroRecordInfo> records;
    ForEachCheckByte(stream, from, to, kMaxRecordReach,
                     [&](std::int64_t pos, const unsigned char* record, std::size_t available) {
                         if (available < static_cast<std::size_t>(kNameOffset)) return true;
                         const std::size_t length = record[kNameLengthOffset] | (record[kNameLengthOffset + 1] << 8);
                         if (length < 1 || length > static_cast<std::size_t>(kMaxHeroNameLength)) return true;
                         // Position 0 makes the result relative to record, like the other offsets
                         // here.
                         const auto dataPos = static_cast<std::size_t>(HeroDataPosOf(0, length));
                         const std::size_t marker = dataPos + kLayoutMarkerOffset;
                         // Must precede the name and marker reads, whose extent grows with length.
                         if (marker + kLayoutMarkerSize > available) return true;
                         const unsigned char* name = record + kNameOffset;
                         if (!std::all_of(name, name + length, IsNameByte)) return true;
                         const TSpellLayout layout = LayoutOfMarker(record[marker] | (record[marker + 1] << 8) |
                                                                    (std::uint32_t{record[marker + 2]} << 16));
                         // LoadHero accepts an unknown marker for a record found by name; here no
                         // name vouches for the match.
                         if (layout == TSpellLayout::Unknown) return true;
                         // A record cut short by the end of the file is no
                         // hero: loading refuses it too.
                         if (dataPos + static_cast<std::size_t>(HeroDataLength(layout)) > available) return true;
                         records.push_back({static_cast<std::int32_t>(pos), layout,
                                            std::string(reinterpret_cast<const char*>(name), length),
                                            Word(record + kLevelBytes.Offset), Word(record + kClassBytes.Offset)});
                         return true;
                     });
    return records;
}

}  // namespace q4
