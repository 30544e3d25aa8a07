/*
 * Builds the file front to back in pieces of at most 1 MiB, the first one opening with the fixture
 * header, then seeks back and puts the hero records over the finished data. Each piece takes the
 * next seed, so the cuts between data and zeros fall differently from piece to piece.
 */
#include "bench/support/SaveLike.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "bench/support/BenchUtil.h"

namespace q4::bench {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::vector<unsigned char> SaveLikeData(std::size_t n, std::uint32_t seed) {
    const std::vector<unsigned char> filler = q4::fixture::MakeFiller(n / 2 + 1024, seed);
    std::vector<unsigned char> out;
    out.reserve(n + 1024);
    std::uint32_t x = seed * 2654435761u + 1;
    std::size_t from = 0;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        // The high bits of a linear congruential generator vary better than the low ones, hence
        // the shift. Stretches and zero runs are 64 to 320 bytes long; a stretch ends early where
        // the filler does, and the next starts again at its front.
        const std::size_t stretch = 64 + (x >> 16) % 257;
        const std::size_t take = std::min(stretch, filler.size() - from);
        out.insert(out.end(), filler.begin() + static_cast<std::ptrdiff_t>(from),
                   filler.begin() + static_cast<std::ptrdiff_t>(from + take));
        from += take;
        if (from == filler.size()) from = 0;
        x = x * 1103515245u + 12345u;
        out.insert(out.end(), 64 + (x >> 16) % 257, 0);
    }
    // The last round overshoots n by at most 639 bytes, within the 1024 reserved.
    out.resize(n);
    return out;
}

}  // namespace

void WriteSaveLike(const std::string& name, std::size_t size, const std::vector<TPlacedHero>& heroes) {
    std::fstream out(name, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!out) Die("cannot write " + name);
    std::uint32_t seed = 1;
    for (std::size_t at = 0; at < size; at += kPiece) {
        const std::size_t n = std::min(kPiece, size - at);
        std::vector<unsigned char> piece;
        if (at == 0) {
            piece = q4::fixture::BuildHeader({});
            const std::vector<unsigned char> data = SaveLikeData(n - piece.size(), seed++);
            piece.insert(piece.end(), data.begin(), data.end());
        } else {
            piece = SaveLikeData(n, seed++);
        }
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
    }
    // Each record from its check byte on, written over the data.
    for (const TPlacedHero& placed : heroes) {
        // The byte in front keeps the check byte's place, so the head is at index 1 and the record
        // starts at Pos - 1: a hero at 5000 is written from 4999.
        std::vector<unsigned char> record(1);
        q4::fixture::PutHeroRecord(record, 1, placed.Hero);
        record.resize(q4::fixture::HeroRecordExtent(placed.Hero));
        if (placed.Pos < 1 || placed.Pos - 1 + record.size() > size) Die("a hero does not fit into " + name);
        out.seekp(static_cast<std::streamoff>(placed.Pos - 1));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    if (!out) Die("cannot write " + name);
}

}  // namespace q4::bench
