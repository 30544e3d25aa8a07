#pragma once

// The raw deflate engines (RFC 1951, 32 KiB window, no wrapper) under the
// gzip codec. Internal to the storage layer: the codec (ZLibEx2.cpp) and its
// piece compression use it, nothing above them does. Each engine maps its
// own results onto the codec's codes (kZOk, kZStreamEnd and the negative
// ones whose texts ZErrorMessages holds), so the codec's messages are the
// same whichever engine runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/CodecCodes.h"
#include "storage/CodecTypes.h"

namespace q4 {

// What a deflate engine works on: the pending input, the free output, and the
// totals a stream has taken and given (which the codec's events report).
struct TDeflateBuffers {
    unsigned char* next_in = nullptr;
    std::size_t avail_in = 0;
    unsigned char* next_out = nullptr;
    std::size_t avail_out = 0;
    std::uint64_t total_in = 0;
    std::uint64_t total_out = 0;
};

// One compression stream.
class TRawDeflater {
public:
    virtual ~TRawDeflater() = default;
    // Takes input and gives output as far as the buffers allow. Without
    // finish: kZOk, and no input is left while output space is. With finish
    // (all input given): kZStreamEnd once the stream is complete, else kZOk
    // with the output full; kZBufError when called again after the end.
    virtual int Deflate(TDeflateBuffers& buffers, bool finish) = 0;
};

// Bytes in front of every input block that an inflater may write: an engine
// that took input ahead of the end of the deflate data puts it back there
// when it came from the previous block.
inline constexpr std::size_t kInflaterGiveBackRoom = 8;

// One decompression stream.
class TRawInflater {
public:
    virtual ~TRawInflater() = default;
    // kZStreamEnd when the deflate data is complete (input after it stays
    // pending, not taken), kZOk after progress, kZBufError when no progress
    // was possible (input exhausted), kZDataError for corrupt data.
    virtual int Inflate(TDeflateBuffers& buffers) = 0;
    // Ready for the next member's deflate data.
    virtual void Reset() = 0;
};

template <typename T>
struct TEngineStart {
    std::unique_ptr<T> Stream;  // set when Code is kZOk
    int Code = kZOk;
};

[[nodiscard]] TEngineStart<TRawDeflater> StartZlibDeflater(TZCompressionLevel level, TZCompressionStrategy strategy);
[[nodiscard]] TEngineStart<TRawInflater> StartZlibInflater();
// Compresses one piece of a deflate stream that is cut into pieces compressed
// apart (on several threads): the piece is primed with the bytes that come
// before it, so matches reach back across the cut as in one stream, and ends
// with a sync flush (byte-aligned, an empty stored block after it), so the
// next piece's blocks follow directly. The stream's end is the empty final
// block kDeflateFinalBlock after the last piece. One per thread, reused for
// every piece it compresses.
class TPieceDeflater {
public:
    virtual ~TPieceDeflater() = default;
    // Appends the compressed piece data[0, size) to out; history is up to
    // 32 KiB of the input right before data (none for the first piece).
    // Returns kZOk or a negative code.
    virtual int Deflate(const unsigned char* history, std::size_t historySize, const unsigned char* data,
                        std::size_t size, std::vector<unsigned char>& out) = 0;
};

// The window a piece may reach back into.
inline constexpr std::size_t kDeflateWindowSize = 32768;
// A final fixed-Huffman block holding only its end code: what ends a stream
// whose last piece ended with a sync flush.
inline constexpr std::array<unsigned char, 2> kDeflateFinalBlock{0x03, 0x00};

#ifdef Q4_HAVE_ISAL
// ISA-L knows no stored-only level and no strategies: the codec hands those
// settings to zlib.
[[nodiscard]] bool IsalCanDeflate(TZCompressionLevel level, TZCompressionStrategy strategy);
[[nodiscard]] TEngineStart<TRawDeflater> StartIsalDeflater(TZCompressionLevel level);
[[nodiscard]] TEngineStart<TRawInflater> StartIsalInflater();
[[nodiscard]] TEngineStart<TPieceDeflater> StartIsalPieceDeflater(TZCompressionLevel level);
#endif

// The gzip CRC-32 (RFC 1952) continued over count bytes: the fastest
// implementation of the build, whatever the engine.
[[nodiscard]] std::uint32_t GzipCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count);

// The CRC-32 of a sequence from the CRCs of its two halves, the second of
// secondSize bytes: how the CRCs of pieces compressed apart become the
// member's.
[[nodiscard]] std::uint32_t GzipCrc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize);

}  // namespace q4
