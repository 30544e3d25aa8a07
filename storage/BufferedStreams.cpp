/*
 * Moves a stream's bytes through a small ring of blocks, with the slow reads or writes on a second
 * thread. TBlockRing does the handover with two counters under one mutex; the bytes themselves are
 * copied without the lock, since a block belongs to one side at a time. Reading ahead, the thread
 * produces and Read consumes; writing behind, Write produces and the thread consumes. Each thread
 * starts when first needed, and a seek first stops the reader or drains the writer, so that the
 * stream beneath is not used from two threads at once.
 */
#include "storage/BufferedStreams.h"

#include <algorithm>
#include <cstring>

namespace q4 {

namespace {

// Blocks in each ring: one being filled, one being used, and two in between
// to smooth out the two sides' uneven pace.
constexpr std::size_t kRingBlocks = 4;

}  // namespace

// ---- TBlockRing -------------------------------------------------------------------

TBlockRing::TBlockRing(std::size_t blocks, std::size_t blockSize) : blocks_(blocks) {
    for (TBlock& b : blocks_) b.Data = TAlignedBuffer(blockSize);
}

// The counters only grow during a run, and their difference is the number of blocks in use. With 4
// blocks, 6 published and 3 released, 3 are in use and the next free one is 6 % 4 = 2. The block
// stays the producer's until Publish, so it is filled outside the lock.
TBlockRing::TBlock* TBlockRing::Free() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || published_ - released_ < blocks_.size(); });
    if (closed_) return nullptr;
    TBlock& b = blocks_[published_ % blocks_.size()];
    b.Fill = 0;
    b.Last = false;
    b.Failure = nullptr;
    return &b;
}

void TBlockRing::Publish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++published_;
    }
    // Producer, consumer and WaitReleased share one condition variable, so all are woken and each
    // tests its own condition again.
    changed_.notify_all();
}

TBlockRing::TBlock* TBlockRing::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || released_ < published_; });
    // Closing does not discard published blocks: they are still handed out, and nullptr comes only
    // when none is left.
    if (released_ == published_) return nullptr;
    return &blocks_[released_ % blocks_.size()];
}

void TBlockRing::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}

void TBlockRing::WaitReleased() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return released_ == published_; });
}

void TBlockRing::Close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void TBlockRing::Reset() {
    published_ = released_ = 0;
    closed_ = false;
}

// ---- TReadAheadStream ----------------------------------------------------------

TReadAheadStream::TReadAheadStream(TStream& source, std::size_t blockSize)
    : source_(source), blockSize_(blockSize), pos_(source.Position()), size_(source.Size()),
      ring_(kRingBlocks, blockSize) {}

TReadAheadStream::~TReadAheadStream() {
    Stop();
    source_.Seek(pos_);
}

// The reader thread: reads the source block by block until its end or a
// failure, which ends the blocks; stops early when the ring is closed.
void TReadAheadStream::Fill() {
    for (;;) {
        TBlockRing::TBlock* block = ring_.Free();
        if (block == nullptr) return;
        try {
            block->Fill = ReadFully(source_, block->Data.data(), blockSize_);
            // A block that is not full marks the end. A source of exactly two blocks therefore
            // gives two full ones and then an empty one with Last set.
            block->Last = block->Fill < blockSize_;
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it travels in
            // the block to the reader.
            block->Failure = std::current_exception();
            block->Last = true;
        }
        const bool last = block->Last;
        ring_.Publish();
        if (last) return;
    }
}

// The order matters: Close wakes a thread waiting in Free, join ends its use of the source, and
// only then may Reset touch the counters without the lock. Blocks read ahead are dropped and the
// source stands somewhere past pos_, so callers seek it afterwards.
void TReadAheadStream::Stop() {
    if (!reader_.joinable()) return;
    ring_.Close();
    reader_.join();
    ring_.Reset();
    current_ = nullptr;
    taken_ = 0;
}

std::size_t TReadAheadStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count && !ended_) {
        if (current_ == nullptr) {
            if (!reader_.joinable()) reader_ = std::thread([this] { Fill(); });
            current_ = ring_.Next();
            taken_ = 0;
            if (current_->Failure) {
                // The read fails as a whole, as the source's own would; the
                // source stands where this read began.
                const std::exception_ptr failure = current_->Failure;
                ring_.Release();
                current_ = nullptr;
                Stop();
                // pos_ advances only when a Read succeeds, so bytes this call already copied do
                // not count, and a later Read starts a new thread from here.
                source_.Seek(pos_);
                std::rethrow_exception(failure);
            }
        }
        const std::size_t n = std::min(count - done, current_->Fill - taken_);
        std::memcpy(out + done, current_->Data.data() + taken_, n);
        taken_ += n;
        done += n;
        if (taken_ == current_->Fill) {
            // After the last block the thread publishes nothing more, and another Next would wait
            // forever; ended_ keeps Read from calling it until a Seek.
            ended_ = current_->Last;
            ring_.Release();
            current_ = nullptr;
        }
    }
    pos_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TReadAheadStream::Write(const void* /*buffer*/, std::size_t /*count*/) { return 0; }

void TReadAheadStream::Seek(std::int64_t offset) {
    Stop();
    source_.Seek(offset);
    pos_ = source_.Position();
    ended_ = false;
}

// ---- TWriteBehindStream --------------------------------------------------------

TWriteBehindStream::TWriteBehindStream(TStream& sink, std::size_t blockSize)
    : sink_(sink), ring_(kRingBlocks, blockSize), start_(sink.Position()), sinkSize_(sink.Size()) {}

TWriteBehindStream::~TWriteBehindStream() {
    (void)Drain();
    ring_.Close();
    if (writer_.joinable()) writer_.join();
}

// The writer thread: hands every published block to the sink, in order;
// after a refusal the rest is dropped, as a synchronous writer would stop.
void TWriteBehindStream::Empty() {
    for (;;) {
        TBlockRing::TBlock* block = ring_.Next();
        if (block == nullptr) return;
        bool refused;
        {
            const std::lock_guard<std::mutex> lock(refusedMutex_);
            refused = refused_;
        }
        if (!refused) {
            bool taken = false;
            try {
                taken = sink_.Write(block->Data.data(), block->Fill) == block->Fill;
            } catch (...) {
            }
            if (!taken) {
                // Set before the block is released, so that Drain, woken by that release, sees the
                // refusal.
                const std::lock_guard<std::mutex> lock(refusedMutex_);
                refused_ = true;
            }
        }
        // Released even when dropped, otherwise Write would wait in Free and Drain in WaitReleased
        // without end.
        ring_.Release();
    }
}

void TWriteBehindStream::Hand() {
    if (current_ == nullptr || current_->Fill == 0) return;
    if (!writer_.joinable()) writer_ = std::thread([this] { Empty(); });
    ring_.Publish();
    current_ = nullptr;
}

bool TWriteBehindStream::Drain() {
    Hand();
    // Returns at once when nothing was ever handed on, as both counters are then zero and no
    // thread is needed.
    ring_.WaitReleased();
    const std::lock_guard<std::mutex> lock(refusedMutex_);
    return !refused_;
}

// With blocks of 256 KiB, a write of 300 KiB hands on one full block and keeps 44 KiB in the next.
// The count returned is of bytes taken, not yet of bytes the sink has accepted.
std::size_t TWriteBehindStream::Write(const void* buffer, std::size_t count) {
    {
        const std::lock_guard<std::mutex> lock(refusedMutex_);
        if (refused_) return 0;
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (current_ == nullptr) {
            current_ = ring_.Free();
            if (current_ == nullptr) break;
        }
        const std::size_t n = std::min(count - done, current_->Data.size() - current_->Fill);
        std::memcpy(current_->Data.data() + current_->Fill, in + done, n);
        current_->Fill += n;
        done += n;
        if (current_->Fill == current_->Data.size()) Hand();
    }
    accepted_ += done;
    return done;
}

std::size_t TWriteBehindStream::Read(void* buffer, std::size_t count) {
    (void)Drain();
    return sink_.Read(buffer, count);
}

void TWriteBehindStream::Seek(std::int64_t offset) {
    (void)Drain();
    sink_.Seek(offset);
    start_ = sink_.Position();
    sinkSize_ = sink_.Size();
    accepted_ = 0;
}

// Counts bytes still held in blocks without asking the sink, which the thread may be using. For a
// sink of 1000 bytes, 200 written from 900 give 1100, while 200 written from 0 leave 1000.
std::int64_t TWriteBehindStream::Size() const { return std::max(sinkSize_, Position()); }

}  // namespace q4
