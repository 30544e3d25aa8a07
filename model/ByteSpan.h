#pragma once

#include <cstdint>

namespace q4 {

// A run of bytes in a file: where it starts and how long it is.
struct TByteSpan {
    std::int64_t Offset = 0, Length = 0;
    bool operator==(const TByteSpan&) const = default;
};

}  // namespace q4
