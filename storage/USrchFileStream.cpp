#include "storage/USrchFileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "storage/Exceptions.h"

namespace q4 {

namespace {

// Upper-casing for the search: only the ASCII letters a-z change. Bytes from
// 128 up are names in the game's 8-bit code page and match only themselves.
constexpr std::array<std::uint8_t, 256> kUpper = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    }
    return table;
}();

// Offsets in the save are signed 32-bit; a search never looks past them.
constexpr std::int64_t kMaxSearchSize = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void ThrowShortRead(std::int32_t count) {
    char message[64];
    std::snprintf(message, sizeof message, "Can't rean %d bytes of Data from File", static_cast<int>(count));
    throw ERangeError(message);
}

}  // namespace

void TSrchFileStream::FetchBlock(std::uint8_t* dest, std::int64_t base, std::int32_t count, bool readAhead) {
    if (base >= ReadAheadBase && base + count <= ReadAheadBase + ReadAheadLength) {
        std::memcpy(dest, ReadAhead.data() + (base - ReadAheadBase), static_cast<std::size_t>(count));
        return;
    }
    if (!readAhead) {
        Seek(base);
        if (Read(dest, static_cast<std::size_t>(count)) < static_cast<std::size_t>(count)) ThrowShortRead(count);
        return;
    }
    if (ReadAhead.empty()) ReadAhead = TAlignedBuffer(kReadAheadSize);
    // The blocks after this one are read in the same call. When the file is
    // shorter than the search was told, only the block asked for decides
    // whether that is an error; a later block that is short fails when its
    // turn comes, reading it again.
    const std::int64_t want = std::min<std::int64_t>(NextReadAhead, std::max<std::int64_t>(count, SearchSize - base));
    NextReadAhead = std::min(2 * NextReadAhead, kReadAheadSize);
    ReadAheadBase = base;
    ReadAheadLength = 0;
    Seek(base);
    ReadAheadLength = static_cast<std::int64_t>(Read(ReadAhead.data(), static_cast<std::size_t>(want)));
    if (ReadAheadLength < count) ThrowShortRead(count);
    std::memcpy(dest, ReadAhead.data(), static_cast<std::size_t>(count));
}

void TSrchFileStream::Refill(std::int64_t i) {
    std::memcpy(WindowBuffer.data(), WindowBuffer.data() + kWindowHalfSize, kWindowHalfSize);
    FirstBase = SecondBase;
    // SecondBase steps up in whole blocks until the block holds i.
    SecondBase = static_cast<std::int32_t>(i / kWindowHalfSize * kWindowHalfSize);
    const std::int64_t second = SecondBase;
    const auto count = static_cast<std::int32_t>(
        SearchSize > second + kWindowHalfSize ? kWindowHalfSize : SearchSize - second);
    FetchBlock(WindowBuffer.data() + kWindowHalfSize, second, count, true);
}

void TSrchFileStream::LoadFirstHalf(std::int64_t i) {
    // Needed when a search starts in the block below its first candidate's
    // last byte: those candidates look back below SecondBase before any refill
    // has moved a loaded block down. SecondBase stays where it is.
    FirstBase = static_cast<std::int32_t>(i / kWindowHalfSize * kWindowHalfSize);
    const std::int64_t first = FirstBase;
    const auto count = static_cast<std::int32_t>(
        SearchSize > first + kWindowHalfSize ? kWindowHalfSize : SearchSize - first);
    FetchBlock(WindowBuffer.data(), first, count, false);
}

std::uint8_t TSrchFileStream::ByteAt(std::int64_t pos) {
    const std::int64_t i = pos - 1;
    const std::int64_t second = SecondBase;
    if (i >= second && i < second + kWindowHalfSize)
        return WindowBuffer[static_cast<std::size_t>(kWindowHalfSize + i - second)];
    // Positions outside the file are never asked for by the search.
    if (i < 0 || i >= SearchSize) return 0;
    if (i < second) {
        if (FirstBase < 0 || i < FirstBase || i >= std::int64_t{FirstBase} + kWindowHalfSize) LoadFirstHalf(i);
        return WindowBuffer[static_cast<std::size_t>(i - FirstBase)];
    }
    Refill(i);
    return WindowBuffer[static_cast<std::size_t>(kWindowHalfSize + i - SecondBase)];
}

std::int32_t TSrchFileStream::Search(std::string_view pattern, std::int32_t start) {
    const auto n = static_cast<std::int64_t>(pattern.size());
    // With fewer than 2 bytes every skip distance would be 0; a short string
    // holds at most 255.
    if (n < 2 || n > 255) throw Exception("Search pattern must be 2 to 255 bytes long");

    SearchSize = std::min(Size(), kMaxSearchSize);

    // P[1..n], upper-cased. Every byte not in P[1..n-1] skips n - 1; a byte in
    // it skips to line up with its occurrence nearest the pattern's end.
    std::array<std::uint8_t, 256> P{};
    for (std::int64_t k = 1; k <= n; ++k) P[k] = kUpper[static_cast<std::uint8_t>(pattern[k - 1])];
    ShiftTable.fill(static_cast<std::uint8_t>(n - 1));
    for (std::int64_t k = 1; k <= n - 1; ++k) ShiftTable[P[k]] = static_cast<std::uint8_t>(n - k);

    FirstBase = -kWindowHalfSize;
    SecondBase = -kWindowHalfSize;
    ReadAheadLength = 0;  // the file may have been written since the last search
    NextReadAhead = kFirstReadAhead;

    // The same table indexed by the raw file byte, with 0 for the bytes that
    // equal the pattern's last byte: the scan stops only on those.
    const std::uint8_t last = P[n];
    std::array<std::uint8_t, 256> skip{};
    for (int b = 0; b < 256; ++b) skip[b] = kUpper[b] == last ? 0 : ShiftTable[kUpper[b]];
    const std::uint8_t lastShift = ShiftTable[last];

    // p is the 1-based position under the pattern's last byte.
    std::int64_t p = std::max<std::int32_t>(start, 0) + n;
    const std::uint8_t* half = WindowBuffer.data() + kWindowHalfSize;
    while (p <= SearchSize) {
        if (p - 1 >= std::int64_t{SecondBase} + kWindowHalfSize) Refill(p - 1);
        const std::int64_t second = SecondBase;
        // j indexes the second half; the scan stays inside it and inside the file.
        std::int64_t j = p - 1 - second;
        const std::int64_t end = std::min<std::int64_t>(kWindowHalfSize, SearchSize - second);
        while (j < end) {
            const std::uint8_t s = skip[half[j]];
            if (s != 0) {
                j += s;
                continue;
            }
            // The last byte agrees: compare the others backwards.
            std::int64_t k = n - 1;
            if (j >= n - 1) {
                const std::uint8_t* candidate = half + j - (n - 1);
                while (k >= 1 && kUpper[candidate[k - 1]] == P[k]) --k;
            } else {
                const std::int64_t q = second + j + 1;
                while (k >= 1 && kUpper[ByteAt(q - n + k)] == P[k]) --k;
            }
            if (k == 0) return static_cast<std::int32_t>(second + j - (n - 1));
            j += lastShift;
        }
        p = second + j + 1;
    }
    return -1;
}

void ReadAt(TStream& stream, void* dest, std::int32_t offset, std::size_t count) {
    std::memset(dest, 0, count);
    if (offset < 0) return;
    stream.Seek(offset);
    (void)stream.Read(dest, count);
}

std::uint32_t ReadNumber(TStream& stream, std::int32_t offset, std::size_t width) {
    std::array<unsigned char, 4> bytes{};
    ReadAt(stream, bytes.data(), offset, width);
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

bool WriteAt(TStream& stream, const void* src, std::int32_t offset, std::size_t count) {
    if (offset < 0) return false;
    stream.Seek(offset);
    return stream.Write(src, count) == count;
}

}  // namespace q4
