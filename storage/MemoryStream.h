/*
 * Keeps a whole stream in memory, with reads and writes sharing one position, and lets the caller
 * look at the collected bytes without copying them.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/Stream.h"

namespace q4 {

// A stream over a byte vector that grows on writes past its end.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    // The position starts at 0, so writing to a stream made from data overwrites its beginning
    // rather than appending.
    explicit TMemoryStream(std::vector<unsigned char> data) : data_(std::move(data)) {}

    std::size_t Read(void* buffer, std::size_t count) override {
        // Seek may leave the position past the end; returning here also keeps the unsigned
        // subtraction below from wrapping.
        if (pos_ >= static_cast<std::int64_t>(data_.size())) return 0;
        const std::size_t n = std::min(count, data_.size() - static_cast<std::size_t>(pos_));
        if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += static_cast<std::int64_t>(n);
        return n;
    }

    std::size_t Write(const void* buffer, std::size_t count) override {
        const std::size_t end = static_cast<std::size_t>(pos_) + count;
        // A gap left by Seek is filled with zeros: with 4 bytes held, writing 2 at position 10
        // gives 12 bytes, of which 4 to 9 are zero.
        if (end > data_.size()) data_.resize(end);
        if (count > 0) std::memcpy(data_.data() + pos_, buffer, count);
        pos_ = static_cast<std::int64_t>(end);
        return count;
    }

    void Seek(std::int64_t offset) override { pos_ = std::max<std::int64_t>(0, offset); }
    [[nodiscard]] std::int64_t Position() const override { return pos_; }
    [[nodiscard]] std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }

    [[nodiscard]] const std::vector<unsigned char>& Data() const { return data_; }

private:
    std::vector<unsigned char> data_;
    std::int64_t pos_ = 0;
};

}  // namespace q4
