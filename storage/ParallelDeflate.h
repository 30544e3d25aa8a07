#pragma once

// Compression of one deflate stream on several threads. Internal to the
// storage layer: only ZLibEx2.cpp uses it.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "storage/DeflateEngine.h"

namespace q4 {

// The input is cut into pieces of this size, each compressed on its own with
// the 32 KiB before it as history. Large enough that the per-piece costs (a
// sync flush, the engine's restart, priming with the history) stay far below
// a thousandth of the output, small enough that a save of a few MiB already
// keeps every core busy.
inline constexpr std::size_t kDeflatePieceSize = std::size_t{1} << 20;

// The most threads a compression uses, however many cores the machine has:
// past this the disk, not the deflate, sets the pace, and each thread holds
// about two pieces of buffers.
inline constexpr unsigned kMaxDeflateThreads = 16;

struct TPiecesResult {
    std::uint32_t Crc = 0;   // the gzip CRC-32 of all input read
    std::uint64_t Size = 0;  // how many bytes were read
};

// Reads the input through read until it returns fewer bytes than asked,
// compresses it at level in pieces of pieceSize on `threads` threads (ISA-L,
// one engine stream each) and hands the deflate stream to write in order,
// ending with the final block. At most 2 * threads pieces are in memory at
// any time, whatever the input's size. read and write run on the calling
// thread, and whatever they throw ends the run: every thread is stopped and
// joined before it leaves (a piece being compressed is finished first, a
// few milliseconds). A failing engine, or a build without ISA-L, throws
// EZCompressionError with its code's text.
TPiecesResult DeflateInPieces(TZCompressionLevel level, unsigned threads,
                              const std::function<std::size_t(unsigned char*, std::size_t)>& read,
                              const std::function<void(const unsigned char*, std::size_t)>& write,
                              std::size_t pieceSize = kDeflatePieceSize);

}  // namespace q4
