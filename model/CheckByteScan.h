#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "storage/Stream.h"

namespace q4 {

// Every hero record begins one byte after the check byte 0x2E: the hero scan
// and the lookups find candidates by that byte alone and then look at the
// bytes after it. The file is read forward once, in large chunks, never
// whole.
//
// Called with a candidate HeroPos (check byte + 1), the record's bytes from
// HeroPos on, and how many of them were read (at most `reach` - 1, fewer at the
// end of the file). Returning false stops the scan.
using TCandidateVisit = std::function<bool(std::int64_t heroPos, const unsigned char* record, std::size_t available)>;

// Visits every check byte at an offset in [from, to), in ascending order, with
// `reach` bytes from the check byte on read where the file has them. Offsets
// in a save are signed 32-bit numbers: nothing beyond is visited or read.
void ForEachCheckByte(TStream& stream, std::int64_t from, std::int64_t to, std::int64_t reach,
                      const TCandidateVisit& visit);

}  // namespace q4
