/*
 * Sums up a file as its size, its modification time and one CRC-32 running over its first and last
 * blocks. Callers either hand in an open stream or give a name, which is then opened and goes
 * through the same routine.
 */
#include "storage/FileFingerprint.h"

#include <algorithm>
#include <filesystem>

#include <zlib.h>

#include "storage/AlignedBuffer.h"
#include "storage/Exceptions.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"

namespace q4 {

namespace {

constexpr std::int64_t kEdgeSize = 64 * 1024;

// A file that ends early is no error here: the CRC then covers just the bytes that were read.
std::uint32_t CrcOfRange(TFileStream& file, std::int64_t start, std::int64_t count, std::uint32_t crc) {
    TAlignedBuffer buffer(static_cast<std::size_t>(count));
    file.Seek(start);
    const std::size_t n = file.Read(buffer.data(), buffer.size());
    return static_cast<std::uint32_t>(::crc32(crc, buffer.data(), static_cast<uInt>(n)));
}

}  // namespace

TFileFingerprint FingerprintOf(TFileStream& file) {
    TFileFingerprint print;
    print.Size = file.Size();
    print.Modified = platform::FileModifiedTime(file.Handle());
    const std::int64_t head = std::min(print.Size, kEdgeSize);
    print.EdgesCrc = CrcOfRange(file, 0, head, 0);
    // The tail never starts inside the head, so no byte counts twice: 100 KiB gives a head of 0 to
    // 64 KiB and a tail of 64 to 100 KiB, while 64 KiB or less has no tail.
    const std::int64_t tailStart = std::max(head, print.Size - kEdgeSize);
    if (tailStart < print.Size) print.EdgesCrc = CrcOfRange(file, tailStart, print.Size - tailStart, print.EdgesCrc);
    return print;
}

std::int64_t ModifiedTimeOf(const std::string& name) { return platform::FileModifiedTime(name); }

std::optional<TFileFingerprint> FingerprintIfPresent(const std::string& name) {
    if (platform::PresenceOf(name) == platform::TPresence::Missing) return std::nullopt;
    TFileStream file(name, fmOpenRead | fmShareDenyNone);
    return FingerprintOf(file);
}

}  // namespace q4
