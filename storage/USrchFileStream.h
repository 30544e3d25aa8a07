#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/AlignedBuffer.h"
#include "storage/FileStream.h"

namespace q4 {

// The working copy's read/write stream with a forward, case-insensitive
// pattern search. The search reads the file through a window of two 4096-byte
// halves aligned to multiples of 4096 and skips ahead with a Horspool table.
class TSrchFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;

    // The byte at 1-based position pos (1 is the first byte), served from the
    // window. Only valid inside Search.
    [[nodiscard]] std::uint8_t ByteAt(std::int64_t pos);

    // The 0-based offset of the first occurrence of pattern (2 to 255 bytes)
    // that begins at or after start and ends within the file, ASCII letters
    // compared without regard to case; -1 when there is none. Leaves the
    // position wherever its reading put it: seek before the next read.
    // Throws Exception for a pattern shorter than 2 or longer than 255 bytes,
    // ERangeError ("Can't rean %d bytes of Data from File") on a short read.
    [[nodiscard]] std::int32_t Search(std::string_view pattern, std::int32_t start);

private:
    // Each half of the search window holds one block of the file of this
    // size, counted from offset 0.
    static constexpr std::int32_t kWindowHalfSize = 4096;
    // Blocks reach the window through a read-ahead buffer filled with large
    // reads, so a search over a big file costs few system calls. Each search
    // starts with a small read and doubles it, so a search that ends early
    // (a hit near the start) reads little more than it needs.
    static constexpr std::int32_t kReadAheadSize = 256 * 1024;
    static constexpr std::int32_t kFirstReadAhead = 16 * 1024;

    // Moves the second half down into the first and loads the block that
    // holds 0-based offset i into the second half.
    void Refill(std::int64_t i);
    // Loads the block that holds 0-based offset i (below SecondBase) into the
    // first half.
    void LoadFirstHalf(std::int64_t i);
    // Copies count bytes of the file at base (a block start) to dest, from the
    // read-ahead buffer when it holds them, else from the file.
    void FetchBlock(std::uint8_t* dest, std::int64_t base, std::int32_t count, bool readAhead);

    std::array<std::uint8_t, 2 * kWindowHalfSize> WindowBuffer{};
    std::int32_t FirstBase = -kWindowHalfSize;
    std::int32_t SecondBase = -kWindowHalfSize;
    std::array<std::uint8_t, 256> ShiftTable{};

    std::int64_t SearchSize = 0;  // the file's size as the current search took it
    TAlignedBuffer ReadAhead;
    std::int64_t ReadAheadBase = 0;
    std::int64_t ReadAheadLength = 0;  // 0: holds nothing
    std::int32_t NextReadAhead = kFirstReadAhead;
};

// Reads count bytes at an absolute offset of the stream into dest, after
// setting them to zero: bytes beyond the end of the file read as 0. The number
// of bytes actually read is not reported. A negative offset reads nothing.
void ReadAt(TStream& stream, void* dest, std::int32_t offset, std::size_t count);

// The unsigned number of width bytes (1 to 4) at an absolute offset, least
// significant byte first, as the save stores its numbers; read through ReadAt,
// so bytes beyond the end of the file count as 0.
[[nodiscard]] std::uint32_t ReadNumber(TStream& stream, std::int32_t offset, std::size_t width);

// Writes count bytes from src at an absolute offset of the stream. Returns
// false when fewer bytes were written (full disk, I/O error, read-only
// stream). A negative offset writes nothing and returns false.
bool WriteAt(TStream& stream, const void* src, std::int32_t offset, std::size_t count);

}  // namespace q4
