#include "model/CheckByteScan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/HeroVocabulary.h"
#include "storage/AlignedBuffer.h"

namespace q4 {

namespace {

// Large reads keep the scan at the speed of memchr; each chunk is read with
// the bytes a record starting at its end can reach, so none is missed at a
// chunk boundary.
constexpr std::int64_t kChunkSize = std::int64_t{128} << 10;

}  // namespace

void ForEachCheckByte(TStream& stream, std::int64_t from, std::int64_t to, std::int64_t reach,
                      const TCandidateVisit& visit) {
    // The file's end shows as a short read: asking the stream for its size
    // costs a system call, and the small scans after each change are many.
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    to = std::min(to, limit);
    from = std::max<std::int64_t>(from, 0);
    if (from >= to) return;
    TAlignedBuffer buffer(static_cast<std::size_t>(std::min(to - from, kChunkSize) + reach));
    for (std::int64_t base = from; base < to; base += kChunkSize) {
        const std::int64_t chunkEnd = std::min(to, base + kChunkSize);
        const auto wanted = static_cast<std::size_t>(std::min(limit, chunkEnd + reach) - base);
        const std::size_t have = ReadFullyAt(stream, base, buffer.data(), wanted);
        const unsigned char* const data = buffer.data();
        const unsigned char* q = data;
        const unsigned char* const end = data + std::min<std::size_t>(have, static_cast<std::size_t>(chunkEnd - base));
        while ((q = static_cast<const unsigned char*>(std::memchr(q, kHeroCheckByte, static_cast<std::size_t>(end - q))))) {
            const auto p = static_cast<std::size_t>(q - data) + 1;  // HeroPos in the buffer
            ++q;
            if (!visit(base + static_cast<std::int64_t>(p), data + p, have - p)) return;
        }
        // The end of the file inside this chunk: nothing after it.
        if (have < wanted && base + static_cast<std::int64_t>(have) <= chunkEnd) return;
    }
}

}  // namespace q4
