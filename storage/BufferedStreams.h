#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/Stream.h"

namespace q4 {

// Two thin streams over another stream for one pass through it: the codec
// reads and writes in small blocks, and each block costing a system call is
// what makes a pass over a large file slow. These gather the small reads and
// writes into large ones; what the reader or writer sees is unchanged.

// Reads its source ahead in blocks of blockSize. Only reads (a Write takes
// nothing). The source is left at this stream's position when it goes, so the
// read-ahead is never seen from outside.
class TReadAheadStream final : public TStream {
public:
    TReadAheadStream(TStream& source, std::size_t blockSize);
    ~TReadAheadStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override;
    [[nodiscard]] std::int64_t Position() const override { return pos_; }
    [[nodiscard]] std::int64_t Size() const override { return source_.Size(); }

private:
    TStream& source_;
    std::vector<unsigned char> block_;
    std::size_t blockFill_ = 0;  // bytes of block_ that hold data
    std::size_t blockTaken_ = 0; // of them, already read
    std::int64_t pos_;
};

// Collects writes into blocks of blockSize before they reach the sink. A
// write the sink refuses shows as a short Write when the block that holds it
// is handed on, or as false from Drain() for the last block. Whatever is still
// held when the stream goes is handed on then (a failure is ignored there:
// the caller has already been told through its writes, or failed on its own).
class TWriteBehindStream final : public TStream {
public:
    TWriteBehindStream(TStream& sink, std::size_t blockSize);
    ~TWriteBehindStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override;
    [[nodiscard]] std::int64_t Position() const override;
    [[nodiscard]] std::int64_t Size() const override;

    // Hands on what is held; false when the sink took less than all of it,
    // now or at an earlier hand-on.
    [[nodiscard]] bool Drain();

private:
    TStream& sink_;
    std::vector<unsigned char> block_;
    std::size_t held_ = 0;
    bool refused_ = false;
};

}  // namespace q4
