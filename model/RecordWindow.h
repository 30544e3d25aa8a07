#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/Stream.h"

namespace q4 {

// A stretch of a stream held in memory while one hero record is loaded or
// stored: the stretch is read in one call and what was written to it goes
// back in one call (Flush), where field by field every number cost a system
// call of its own (over a hundred per hero, most of an apply of fifty
// heroes). Offsets are the stream's own; outside the stretch the stream
// itself is read and written.
class TRecordWindow final : public TStream {
public:
    // The stretch [from, to), as far as the stream holds it.
    TRecordWindow(TStream& stream, std::int64_t from, std::int64_t to) : stream_(stream), from_(std::max<std::int64_t>(from, 0)) {
        if (to > from_) {
            bytes_.resize(static_cast<std::size_t>(to - from_));
            bytes_.resize(ReadFullyAt(stream, from_, bytes_.data(), bytes_.size()));
        }
    }

    std::size_t Read(void* buffer, std::size_t count) override {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            std::size_t n = count - done;
            if (Inside(pos_)) {
                n = std::min(n, static_cast<std::size_t>(End() - pos_));
                std::memcpy(out + done, bytes_.data() + (pos_ - from_), n);
            } else {
                // Up to the stretch at most: its bytes may be newer than the stream's.
                if (pos_ < from_ && !bytes_.empty()) n = std::min(n, static_cast<std::size_t>(from_ - pos_));
                stream_.Seek(pos_);
                const std::size_t want = n;
                n = stream_.Read(out + done, want);
                if (n < want) {
                    pos_ += static_cast<std::int64_t>(n);
                    return done + n;
                }
            }
            pos_ += static_cast<std::int64_t>(n);
            done += n;
        }
        return done;
    }

    std::size_t Write(const void* buffer, std::size_t count) override {
        const auto* in = static_cast<const unsigned char*>(buffer);
        // Wholly inside: kept for Flush. Anything else goes to the stream now.
        if (Inside(pos_) && pos_ + static_cast<std::int64_t>(count) <= End()) {
            if (count == 0) return 0;
            std::memcpy(bytes_.data() + (pos_ - from_), in, count);
            dirtyFrom_ = std::min(dirtyFrom_, pos_);
            dirtyTo_ = std::max(dirtyTo_, pos_ + static_cast<std::int64_t>(count));
            pos_ += static_cast<std::int64_t>(count);
            return count;
        }
        stream_.Seek(pos_);
        const std::size_t n = stream_.Write(in, count);
        // The copy must not hide what the stream now holds.
        for (std::size_t i = 0; i < n; ++i)
            if (Inside(pos_ + static_cast<std::int64_t>(i))) bytes_[static_cast<std::size_t>(pos_ - from_) + i] = in[i];
        pos_ += static_cast<std::int64_t>(n);
        return n;
    }

    void Seek(std::int64_t offset) override { pos_ = std::max<std::int64_t>(0, offset); }
    [[nodiscard]] std::int64_t Position() const override { return pos_; }
    [[nodiscard]] std::int64_t Size() const override { return stream_.Size(); }

    // Writes what changed in the stretch in one write; false when the stream
    // took less. Nothing changed: nothing is written.
    [[nodiscard]] bool Flush() {
        if (dirtyTo_ <= dirtyFrom_) return true;
        const auto count = static_cast<std::size_t>(dirtyTo_ - dirtyFrom_);
        stream_.Seek(dirtyFrom_);
        const bool whole = stream_.Write(bytes_.data() + (dirtyFrom_ - from_), count) == count;
        dirtyFrom_ = kNothing, dirtyTo_ = 0;
        return whole;
    }

private:
    static constexpr std::int64_t kNothing = INT64_MAX;

    [[nodiscard]] std::int64_t End() const { return from_ + static_cast<std::int64_t>(bytes_.size()); }
    [[nodiscard]] bool Inside(std::int64_t at) const { return at >= from_ && at < End(); }

    TStream& stream_;
    std::int64_t from_;
    std::vector<unsigned char> bytes_;
    std::int64_t pos_ = 0;
    std::int64_t dirtyFrom_ = kNothing, dirtyTo_ = 0;
};

}  // namespace q4
