#pragma once

// The raw deflate engines (RFC 1951, 32 KiB window, no wrapper) under the
// gzip codec. Internal to the storage layer: only ZLibEx2.cpp uses it. Each
// engine maps its own results onto the codec's codes (kZOk, kZStreamEnd and
// the negative ones whose texts ZErrorMessages holds), so the codec's
// messages are the same whichever engine runs.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "storage/ZLibEx2.h"

namespace q4 {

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
#ifdef Q4_HAVE_ISAL
// ISA-L knows no stored-only level and no strategies: the codec hands those
// settings to zlib.
[[nodiscard]] bool IsalCanDeflate(TZCompressionLevel level, TZCompressionStrategy strategy);
[[nodiscard]] TEngineStart<TRawDeflater> StartIsalDeflater(TZCompressionLevel level);
[[nodiscard]] TEngineStart<TRawInflater> StartIsalInflater();
#endif

// The gzip CRC-32 (RFC 1952) continued over count bytes: the fastest
// implementation of the build, whatever the engine.
[[nodiscard]] std::uint32_t GzipCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count);

}  // namespace q4
