#include "storage/BufferedStreams.h"

#include <algorithm>
#include <cstring>

namespace q4 {

// ---- TReadAheadStream ----------------------------------------------------------

TReadAheadStream::TReadAheadStream(TStream& source, std::size_t blockSize)
    : source_(source), block_(blockSize), pos_(source.Position()) {}

TReadAheadStream::~TReadAheadStream() { source_.Seek(pos_); }

std::size_t TReadAheadStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (blockTaken_ == blockFill_) {
            // The source stands at the end of the block just used up.
            blockFill_ = ReadFully(source_, block_.data(), block_.size());
            blockTaken_ = 0;
            if (blockFill_ == 0) break;
        }
        const std::size_t n = std::min(count - done, blockFill_ - blockTaken_);
        std::memcpy(out + done, block_.data() + blockTaken_, n);
        blockTaken_ += n;
        done += n;
    }
    pos_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TReadAheadStream::Write(const void* /*buffer*/, std::size_t /*count*/) { return 0; }

void TReadAheadStream::Seek(std::int64_t offset) {
    source_.Seek(offset);
    pos_ = source_.Position();
    blockFill_ = blockTaken_ = 0;
}

// ---- TWriteBehindStream --------------------------------------------------------

TWriteBehindStream::TWriteBehindStream(TStream& sink, std::size_t blockSize) : sink_(sink), block_(blockSize) {}

TWriteBehindStream::~TWriteBehindStream() { (void)Drain(); }

bool TWriteBehindStream::Drain() {
    if (held_ > 0 && !refused_) refused_ = sink_.Write(block_.data(), held_) != held_;
    held_ = 0;
    return !refused_;
}

std::size_t TWriteBehindStream::Write(const void* buffer, std::size_t count) {
    if (held_ + count > block_.size() && !Drain()) return 0;
    if (refused_) return 0;
    if (count >= block_.size()) return sink_.Write(buffer, count);
    std::memcpy(block_.data() + held_, buffer, count);
    held_ += count;
    return count;
}

std::size_t TWriteBehindStream::Read(void* buffer, std::size_t count) {
    (void)Drain();
    return sink_.Read(buffer, count);
}

void TWriteBehindStream::Seek(std::int64_t offset) {
    (void)Drain();
    sink_.Seek(offset);
}

std::int64_t TWriteBehindStream::Position() const { return sink_.Position() + static_cast<std::int64_t>(held_); }

std::int64_t TWriteBehindStream::Size() const { return std::max(sink_.Size(), Position()); }

}  // namespace q4
