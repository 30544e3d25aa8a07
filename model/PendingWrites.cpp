/*
 * Lays a sorted map of written bytes over a base stream: Write fills the map alone, Read merges
 * both, and Size covers whichever reaches further. Reads and writes share one position.
 */
#include "model/PendingWrites.h"

#include <algorithm>
#include <cstring>

namespace q4 {

std::size_t TPendingWrites::Read(void* buffer, std::size_t count) {
    const std::int64_t size = Size();
    if (position_ >= size) return 0;
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size - position_));
    auto* out = static_cast<unsigned char*>(buffer);
    // The base's bytes first (none past its end), then the writes over them.
    std::size_t have = 0;
    if (position_ < base_.Size()) have = ReadFullyAt(base_, position_, out, count);
    // Bytes past the base's end that no write covers read as zero: with a base of 10 bytes and one
    // write at 20, offsets 10 to 19 give 0.
    std::memset(out + have, 0, count - have);
    for (auto it = written_.lower_bound(position_); it != written_.end() && it->first < position_ + static_cast<std::int64_t>(count); ++it)
        out[it->first - position_] = it->second;
    position_ += static_cast<std::int64_t>(count);
    return count;
}

std::size_t TPendingWrites::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (std::size_t i = 0; i < count; ++i) written_[position_ + static_cast<std::int64_t>(i)] = in[i];
    position_ += static_cast<std::int64_t>(count);
    return count;
}

std::int64_t TPendingWrites::Size() const {
    const std::int64_t base = base_.Size();
    // The last key is the highest written offset: a write at 20 makes the size at least 21.
    return written_.empty() ? base : std::max(base, written_.rbegin()->first + 1);
}

}  // namespace q4
