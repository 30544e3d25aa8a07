#pragma once

// The result codes inside the gzip codec and their texts. Internal to the
// storage layer: the deflate engines map their own results onto these codes
// (zlib's numbering, plus the codec's own checks), the codec turns a negative
// one into its failure with the code's text, and no caller sees a code.

#include <array>
#include <string_view>

#include "storage/CodecTypes.h"

namespace q4 {

inline constexpr int kZOk = 0;
inline constexpr int kZStreamEnd = 1;
inline constexpr int kZNeedDict = 2;
inline constexpr int kZErrNo = -1;
inline constexpr int kZStreamError = -2;
inline constexpr int kZDataError = -3;
inline constexpr int kZMemError = -4;
inline constexpr int kZBufError = -5;
inline constexpr int kZVersionError = -6;

// Results the codec detects itself, beyond the engines' own.
inline constexpr int kZStreamWriteError = -10;
inline constexpr int kZCrcError = -11;
inline constexpr int kZSizeError = -12;

// Message texts by result code, the engines' codes 2 to -6 and the codec's
// own -10 to -12. Index = kZErrorFirstCode - code.
inline constexpr int kZErrorFirstCode = 2;
inline constexpr int kZErrorLastCode = -12;
inline constexpr std::array<std::string_view, 15> ZErrorMessages{
    "need dictionary",       //  2
    "stream end",            //  1
    "",                      //  0
    "file error",            // -1
    "stream error",          // -2
    "data error",            // -3
    "insufficient memory",   // -4
    "buffer error",          // -5
    "incompatible version",  // -6
    "",                      // -7
    "",                      // -8
    "",                      // -9
    "stream write error",    // -10
    "crc error",             // -11
    "size mismarch",         // -12
};

// The text for a result code; empty for a code outside the table.
[[nodiscard]] std::string_view ZErrorMessage(int code);

// What a failing result code means to a caller.
[[nodiscard]] TCodecFault FaultOfCode(int code);

}  // namespace q4
