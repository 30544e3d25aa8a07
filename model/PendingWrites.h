#pragma once

#include <cstdint>
#include <map>

#include "storage/Stream.h"

namespace q4 {

// A stream that reads another one as if the bytes written to it were there,
// and keeps them in memory: what a store would make of a file, without
// touching it. Reading moves the position of the stream beneath.
class TPendingWrites final : public TStream {
public:
    explicit TPendingWrites(TStream& base) : base_(base) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override { position_ = offset; }
    [[nodiscard]] std::int64_t Position() const override { return position_; }
    [[nodiscard]] std::int64_t Size() const override;

private:
    TStream& base_;
    std::map<std::int64_t, unsigned char> written_;  // by offset
    std::int64_t position_ = 0;
};

}  // namespace q4
