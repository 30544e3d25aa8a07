#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/HeroFields.h"
#include "model/HeroScan.h"
#include "model/SaveHeader.h"
#include "storage/Stream.h"

namespace q4 {

// What differs between two uncompressed saves A and B, field by field. Both
// are read in chunks, never whole, so the memory it takes grows with their
// hero records, not with their size.

struct THeroDiff {
    std::string Name;  // raw bytes as stored
    std::int32_t Offset = 0;
    std::vector<TFieldChange> Changes;  // old from A, new from B
};

struct TSaveFieldsDiff {
    // The general information texts that differ, by their names in TGeneralInfo.
    std::vector<TFieldChange> Header;
    // Records that both saves hold at the same offset under the same name and
    // whose fields differ.
    std::vector<THeroDiff> Heroes;
    std::vector<THeroRecordInfo> OnlyInA, OnlyInB;
    // The bytes the entries above account for, ascending and not overlapping:
    // the fields that differ and the whole known part of a record that only one
    // save holds.
    std::vector<TByteSpan> Explained;
};

// What a comparison needs of one save: its header and the fields of every
// hero record the scan finds, in ascending offsets. Kept, it lets a save be
// compared again without reading it again.
struct TSavedHero {
    THeroRecordInfo Record;
    THeroFields Fields;
};
struct TSaveFields {
    TSaveHeader Header;
    std::vector<TSavedHero> Heroes;
};

// Reads the fields of every record that the scan finds (only those whose
// check byte lies in [from, to) for the second form). The header must have
// been accepted by LoadSaveHeader.
[[nodiscard]] TSaveFields ReadSaveFields(TStream& stream, const TSaveHeader& header);
[[nodiscard]] std::vector<TSavedHero> ReadHeroesBetween(TStream& stream, std::int64_t from, std::int64_t to);

// Compares the header texts and every hero record of either save.
[[nodiscard]] TSaveFieldsDiff CompareSaveFields(const TSaveFields& a, const TSaveFields& b);
// The same, reading both saves. Both headers must have been accepted by
// LoadSaveHeader.
[[nodiscard]] TSaveFieldsDiff CompareSaveFields(TStream& a, const TSaveHeader& headerA, TStream& b,
                                                const TSaveHeader& headerB);

// A run of differing bytes. Where one save is longer, its tail is one range
// that only it holds.
struct TByteRange {
    enum class TSide { Both, OnlyA, OnlyB };
    std::int64_t Offset = 0, Length = 0;
    TSide Side = TSide::Both;
};

// Compares A and B byte by byte from the start and calls onRange, in ascending
// order, for every run of differing bytes that lies outside the explained
// spans. Returns whether any byte differs at all (inside a span or not).
bool CompareSaveBytes(TStream& a, TStream& b, const std::vector<TByteSpan>& explained,
                      const std::function<void(const TByteRange&)>& onRange);

}  // namespace q4
