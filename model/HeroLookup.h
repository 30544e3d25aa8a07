#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Stream.h"

namespace q4 {

// Finding many heroes by name in one pass over the save, with the result of
// FindHeroRecord for each: the first valid record of the name (check byte
// 0x2E in front, the exact length, the name's ASCII letters in any case, at
// most 253 of its bytes compared), else of "_" + name + "_".

struct THeroHit {
    std::int32_t Pos = -1;  // HeroPos, -1 when neither form was found
    std::string Name;       // the name as FindHeroRecord leaves it (wrapped when that form was found)
};

// One hit per name, in the order of names. Reads the file in large chunks,
// once, however many names there are.
[[nodiscard]] std::vector<THeroHit> FindHeroRecords(TStream& stream, const std::vector<std::string>& names);

// The first HeroPos p with from <= p < to at which a valid record for the
// exact stored form begins (as FindHeroRecord's search would accept it), or
// -1. Reads only the bytes such records can reach.
[[nodiscard]] std::int32_t FindHeroHitIn(TStream& stream, std::string_view form, std::int64_t from, std::int64_t to);

// The bytes a hit for a stored form of length n at HeroPos p is made of:
// from p - 1 (the check byte) for HeroHitExtent(n) bytes.
[[nodiscard]] std::int64_t HeroHitExtent(std::size_t formLength);

}  // namespace q4
