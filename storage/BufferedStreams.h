#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "storage/AlignedBuffer.h"
#include "storage/Stream.h"

namespace q4 {

// Two thin streams over another stream for one pass through it: the codec
// reads and writes in small blocks, and each block costing a system call is
// what makes a pass over a large file slow. These gather the small reads and
// writes into large ones, and do them on a thread of their own, so that the
// file's reads and writes overlap the codec's work; what the reader or
// writer sees is unchanged. The stream beneath is used by that thread only
// while the stream above runs; it is the caller's again once a Seek, a Drain
// or the destructor has returned.

// A fixed ring of equal blocks handed from one thread to another in order:
// the producer fills a free block and publishes it, the consumer takes the
// oldest published block and releases it. Internal to these streams.
class TBlockRing {
public:
    struct TBlock {
        TAlignedBuffer Data;
        std::size_t Fill = 0;
        bool Last = false;               // nothing follows it
        std::exception_ptr Failure;      // what the producer met instead of data
    };

    TBlockRing(std::size_t blocks, std::size_t blockSize);

    // Producer: the next free block (waits for one), or nullptr once closed.
    [[nodiscard]] TBlock* Free();
    void Publish();
    // Consumer: the oldest published block (waits for one), or nullptr once
    // closed and every published block was taken.
    [[nodiscard]] TBlock* Next();
    void Release();
    // Waits until the consumer has released every published block.
    void WaitReleased();
    // Wakes both sides: Free returns nullptr from now on.
    void Close();
    // Empty and open again; only while no other thread uses the ring.
    void Reset();

private:
    std::vector<TBlock> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t published_ = 0;  // blocks handed on so far
    std::size_t released_ = 0;   // of them, given back
    bool closed_ = false;
};

// Reads its source ahead in blocks of blockSize, on a thread, a few blocks
// ahead of the reader. Only reads (a Write takes nothing). The source is left
// at this stream's position when it goes, so the read-ahead is never seen
// from outside. A failed read of the source reaches the reader where its
// data would have been.
class TReadAheadStream final : public TStream {
public:
    TReadAheadStream(TStream& source, std::size_t blockSize);
    ~TReadAheadStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override;
    [[nodiscard]] std::int64_t Position() const override { return pos_; }
    [[nodiscard]] std::int64_t Size() const override { return size_; }

private:
    void Stop();
    void Fill();

    TStream& source_;
    std::size_t blockSize_;
    std::int64_t pos_;
    std::int64_t size_;  // the source's, taken once: asked for after every block
    TBlockRing ring_;
    std::thread reader_;
    TBlockRing::TBlock* current_ = nullptr;  // the block being read from
    std::size_t taken_ = 0;                  // of it
    bool ended_ = false;
};

// Collects writes into blocks of blockSize and hands them to the sink on a
// thread. A write the sink refuses shows as a short Write after it, or as
// false from Drain(). Whatever is still held when the stream goes is handed
// on then (a failure is ignored there: the caller has already been told
// through its writes, or failed on its own).
class TWriteBehindStream final : public TStream {
public:
    TWriteBehindStream(TStream& sink, std::size_t blockSize);
    ~TWriteBehindStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override;
    [[nodiscard]] std::int64_t Position() const override { return start_ + static_cast<std::int64_t>(accepted_); }
    [[nodiscard]] std::int64_t Size() const override;

    // Hands on what is held and waits until the sink has it; false when the
    // sink took less than all of it, now or at an earlier hand-on.
    [[nodiscard]] bool Drain();

private:
    void Hand();
    void Empty();

    TStream& sink_;
    TBlockRing ring_;
    std::thread writer_;
    TBlockRing::TBlock* current_ = nullptr;  // the block being filled
    std::int64_t start_;                     // the sink's position when this pass began
    std::int64_t sinkSize_;                  // and its size
    std::uint64_t accepted_ = 0;             // bytes taken by Write since
    std::mutex refusedMutex_;
    bool refused_ = false;
};

}  // namespace q4
