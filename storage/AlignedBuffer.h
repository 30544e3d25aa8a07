#pragma once

// Memory that file reads go into. The system copies a file's cached pages
// several times faster into memory that starts on a cache line than into
// memory that does not (128 MiB read in steps of 16 KiB to 1 MiB: 15 ms
// against 60 ms on x86-64 Linux), and the heap hands out large blocks 16
// bytes past a page. So every buffer that a large read fills is one of these,
// with the read's destination at a multiple of kReadAlignment from its start.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace q4 {

inline constexpr std::size_t kReadAlignment = 64;

// A fixed block of bytes, zeroed, aligned to kReadAlignment; it moves but is
// not copied.
class TAlignedBuffer {
public:
    TAlignedBuffer() = default;
    explicit TAlignedBuffer(std::size_t size)
        : bytes_(new (std::align_val_t{kReadAlignment}) unsigned char[size]()), size_(size) {}
    TAlignedBuffer(TAlignedBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    TAlignedBuffer& operator=(TAlignedBuffer&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    [[nodiscard]] unsigned char* data() { return bytes_.get(); }
    [[nodiscard]] const unsigned char* data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    unsigned char& operator[](std::size_t i) { return bytes_[i]; }

private:
    struct TFree {
        void operator()(unsigned char* bytes) const { ::operator delete[](bytes, std::align_val_t{kReadAlignment}); }
    };
    std::unique_ptr<unsigned char[], TFree> bytes_;
    std::size_t size_ = 0;
};

}  // namespace q4
