#pragma once

// What a caller of the gzip codec chooses and what it catches: the deflate
// engine, the level and strategy of a compression, and the codec's failures.
// Nothing of how the engines work shows here.

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/Exceptions.h"

namespace q4 {

// The raw deflate engines the codec can run on. Which are built, and which
// one a TgZip uses unless told otherwise, is decided when the program is
// built (CMake option Q4_DEFLATE_ENGINE): ISA-L's igzip is the fast one, zlib
// the portable one and the tests' independent reference.
enum class TDeflateEngine : std::uint8_t { Isal, Zlib };

// The engines of this build; the default one first.
[[nodiscard]] std::vector<TDeflateEngine> BuiltDeflateEngines();
[[nodiscard]] TDeflateEngine DefaultDeflateEngine();
[[nodiscard]] std::string_view DeflateEngineName(TDeflateEngine engine);

// The deflate level used by TgZip::Compress.
enum TZCompressionLevel : std::uint8_t { zcNone, zcFastest, zcDefault, zcMax };

// The deflate strategy used by TgZip::Compress.
enum TZCompressionStrategy : std::uint8_t { zcsDefault, zcsFiltered, zcsHuffmanOnly };

// What went wrong in a codec run, in words a caller can explain to a player
// without reading the failure's text.
enum class TCodecFault : std::uint8_t {
    Other,
    DataEndsEarly,  // the compressed data stops before its end
    DataCorrupt,    // the compressed data is not deflate data
    CrcMismatch,    // the data does not match its check sum
    SizeMismatch,   // the data does not match its stored length
    ReadFailed,     // the input could not be read
    WriteFailed,    // the output could not be written
    OutOfMemory,
};

// Every codec failure; the message is the bare text of the failure ("crc
// error"), and FailureText (storage/CodecRun.h) puts the editor's prefix
// in front of it where a user reads it.
class EZLibError : public Exception {
public:
    EZLibError(TCodecFault fault, const std::string& text) : Exception(text), fault_(fault) {}
    [[nodiscard]] TCodecFault Fault() const { return fault_; }

private:
    TCodecFault fault_;
};

class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

}  // namespace q4
