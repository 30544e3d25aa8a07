// Every large read of a file lands on a cache-line boundary: the system
// copies cached pages into memory that does not several times slower (a
// misaligned destination made the hero lookup and the codec's reads of a
// 128 MiB save three to five times dearer). A stream that notes where each
// read is asked to go stands in for the file.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/CheckByteScan.h"
#include "model/SaveDiff.h"
#include "storage/AlignedBuffer.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;

// Reads that deliver less are a header's few bytes or the end of the data:
// where they go costs nothing.
constexpr std::size_t kLargeRead = 4096;

// A memory stream that counts the large reads it serves and how many of
// them were to go to memory off the alignment. Reads may come from a
// read-ahead thread.
class TReadPlaceStream final : public TStream {
public:
    explicit TReadPlaceStream(Bytes data) : inner_(std::move(data)) {}

    std::size_t Read(void* buffer, std::size_t count) override {
        const std::size_t n = inner_.Read(buffer, count);
        if (n >= kLargeRead) {
            ++large_;
            if (reinterpret_cast<std::uintptr_t>(buffer) % kReadAlignment != 0) ++misaligned_;
        }
        return n;
    }
    std::size_t Write(const void* buffer, std::size_t count) override { return inner_.Write(buffer, count); }
    void Seek(std::int64_t offset) override { inner_.Seek(offset); }
    [[nodiscard]] std::int64_t Position() const override { return inner_.Position(); }
    [[nodiscard]] std::int64_t Size() const override { return inner_.Size(); }

    [[nodiscard]] int Large() const { return large_; }
    [[nodiscard]] int Misaligned() const { return misaligned_; }

private:
    TMemoryStream inner_;
    std::atomic<int> large_ = 0, misaligned_ = 0;
};

Bytes Content(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of repeated bytes with a check byte now and then, as in a save.
        bytes[i] = static_cast<unsigned char>((x >> 24) < 8 ? 0x2E : (i / 64) & 0x3F);
    }
    return bytes;
}

Bytes Packed(const Bytes& content) {
    TMemoryStream in(content), out;
    TgZip codec;
    codec.Compress(in, out);
    return out.Data();
}

std::function<void(TStream&)> CompressOn(unsigned threads) {
    return [threads](TStream& in) {
        TMemoryStream out;
        TgZip codec;
        codec.SetThreads(threads);
        codec.Compress(in, out);
    };
}

TEST(ReadAlignment, EveryLargeReadOfAFileGoesToAlignedMemory) {
    // Several of the pieces that compression on threads cuts (1 MiB each).
    const Bytes content = Content((std::size_t{3} << 20) + 4321);
    const Bytes packed = Packed(content);
    struct TCase {
        std::string Name;
        const Bytes& Source;
        std::function<void(TStream& source)> Run;
    };
    const std::vector<TCase> cases{
        {"compress, one stream", content, CompressOn(1)},
        {"compress, in pieces", content, CompressOn(2)},
        {"decompress", packed,
         [](TStream& in) {
             TMemoryStream out;
             TgZip codec;
             codec.Decompress(in, out);
         }},
        {"compress through RunCodec", content,
         [](TStream& in) {
             TMemoryStream out;
             TgZip codec;
             RunCodec(codec, TCodecOperation::Compress, in, out);
         }},
        {"decompress through RunCodec", packed,
         [](TStream& in) {
             TMemoryStream out;
             TgZip codec;
             RunCodec(codec, TCodecOperation::Decompress, in, out);
         }},
        {"check-byte scan", content,
         [](TStream& in) {
             ForEachCheckByte(in, 0, in.Size(), 300, [](std::int64_t, const unsigned char*, std::size_t) { return true; });
         }},
        {"byte comparison", content,
         [&content](TStream& in) {
             TMemoryStream other(content);
             (void)CompareSaveBytes(in, other, {}, [](const TByteRange&) {});
         }},
        {"copy", content,
         [](TStream& in) {
             TMemoryStream out;
             CopyStreamInto(in, out, "copy");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TReadPlaceStream source(c.Source);
        c.Run(source);
        EXPECT_GT(source.Large(), 0);
        EXPECT_EQ(source.Misaligned(), 0) << "of " << source.Large() << " large reads";
    }
}

}  // namespace
}  // namespace q4
