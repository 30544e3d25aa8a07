#pragma once

#include <cstddef>
#include <cstdint>

namespace q4 {

// The small stream interface the codec and the save model work on: a byte
// sequence with a current position. Implementations: TFileStream (a named
// file), TMemoryStream (tests and fuzzing).
class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes at the position and advances it. Returns how many
    // were read: fewer than count only at the end of the data. Throws EReadError
    // when the underlying device fails.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;

    // Writes count bytes at the position and advances it. Returns how many were
    // written; fewer than count means the device refused the rest (full disk,
    // I/O error). Never throws for that: callers check the count.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;

    // Moves the position to an absolute offset from the beginning.
    virtual void Seek(std::int64_t offset) = 0;

    [[nodiscard]] virtual std::int64_t Position() const = 0;

    // The data's length in bytes; the position is not changed.
    [[nodiscard]] virtual std::int64_t Size() const = 0;
};

// Reads until count bytes are in or the data ends (a stream may hand out less
// than asked before its end); returns how many were read.
inline std::size_t ReadFully(TStream& stream, void* buffer, std::size_t count) {
    std::size_t have = 0;
    while (have < count) {
        const std::size_t n = stream.Read(static_cast<unsigned char*>(buffer) + have, count - have);
        if (n == 0) break;
        have += n;
    }
    return have;
}

// ReadFully from the absolute offset at.
inline std::size_t ReadFullyAt(TStream& stream, std::int64_t at, void* buffer, std::size_t count) {
    stream.Seek(at);
    return ReadFully(stream, buffer, count);
}

}  // namespace q4
