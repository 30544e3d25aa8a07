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
// are read in chunks, never whole, so the memory it takes does not grow with
// the saves' size.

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

// Compares the header texts and every hero record that the scan finds in
// either save. Both headers must have been accepted by LoadSaveHeader.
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
