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

// Every codec failure; the message is the bare text of the failure ("crc
// error"), and FailureText (storage/FailureText.h) puts the editor's prefix
// in front of it where a user reads it.
class EZLibError : public Exception {
public:
    using Exception::Exception;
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
