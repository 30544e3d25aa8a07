#pragma once

// Big save-like files for the benchmarks, made from the fixture builder's
// filler without holding the whole file in memory.

#include <cstddef>
#include <string>
#include <vector>

#include "fixtures/SaveBuilder.h"

namespace q4::bench {

// A hero record and the offset of its record head (HeroPos).
struct TPlacedHero {
    std::size_t Pos = 0;
    q4::fixture::THeroSpec Hero;
};

// Writes a save of the given size: the header, save-like data written in
// 1 MiB pieces (the builder's filler cut into stretches, each followed by a
// run of zeros as long as itself on average, the way a save's sparse tables
// look; gzip -6 packs it about 4:1, within the 3:1 to 8:1 that real saves
// show), and the heroes written over it. Dies on a failure.
void WriteSaveLike(const std::string& name, std::size_t size, const std::vector<TPlacedHero>& heroes);

}  // namespace q4::bench
