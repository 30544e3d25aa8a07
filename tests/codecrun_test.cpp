// RunCodec between two streams: the files beneath see large blocks, and what
// the codec does to its streams stays what it does when it is run directly
// (the same bytes, the input left where the codec left it, the blocks before
// a failure kept, a refused write failing with the codec's own text).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/CodecRun.h"
#include "storage/Exceptions.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes Content(std::size_t size) {
    Bytes out(size);
    std::uint32_t x = 7;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i % 48) < 20 ? 0 : static_cast<unsigned char>((x >> 16) % 19 + 'a');
    }
    return out;
}

// A memory stream that records the size of every read and write, and takes
// only the first `limit` bytes written to it.
class TRecordingStream final : public TStream {
public:
    explicit TRecordingStream(Bytes data = {}, std::size_t limit = SIZE_MAX) : inner_(std::move(data)), limit_(limit) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        Reads.push_back(count);
        return inner_.Read(buffer, count);
    }
    std::size_t Write(const void* buffer, std::size_t count) override {
        Writes.push_back(count);
        const std::size_t n = std::min(count, limit_ - std::min(limit_, written_));
        written_ += n;
        return inner_.Write(buffer, n);
    }
    void Seek(std::int64_t offset) override { inner_.Seek(offset); }
    [[nodiscard]] std::int64_t Position() const override { return inner_.Position(); }
    [[nodiscard]] std::int64_t Size() const override { return inner_.Size(); }
    [[nodiscard]] const Bytes& Data() const { return inner_.Data(); }

    std::vector<std::size_t> Reads, Writes;

private:
    TMemoryStream inner_;
    std::size_t limit_;
    std::size_t written_ = 0;
};

Bytes Direct(TCodecOperation operation, const Bytes& input) {
    TMemoryStream in(input), out;
    TgZip codec;
    if (operation == TCodecOperation::Compress) codec.Compress(in, out);
    else codec.Decompress(in, out);
    return out.Data();
}

TEST(CodecRun, TheStreamsSeeLargeBlocksAndTheSameBytes) {
    const Bytes content = Content(3 * 1024 * 1024 + 12345);
    const Bytes packed = Direct(TCodecOperation::Compress, content);
    for (const TCodecOperation operation : {TCodecOperation::Compress, TCodecOperation::Decompress}) {
        const Bytes& input = operation == TCodecOperation::Compress ? content : packed;
        const Bytes& expected = operation == TCodecOperation::Compress ? packed : content;
        TRecordingStream in(input), out;
        TgZip codec;
        std::uint64_t last = 0, calls = 0;
        RunCodec(codec, operation, in, out, [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_GE(done, last);
            EXPECT_LE(done, total);
            EXPECT_EQ(total, input.size());
            last = done;
            ++calls;
            return true;
        });
        EXPECT_EQ(out.Data(), expected);
        EXPECT_GT(calls, 10u);  // still told after each of the codec's blocks
        EXPECT_EQ(in.Position(), static_cast<std::int64_t>(input.size()));
        // Large blocks, where the codec alone makes one call per 16 KiB (and
        // a few more at the end of the data, which it asks for again).
        constexpr std::size_t kLarge = 256 * 1024;
        EXPECT_LE(in.Reads.size(), input.size() / kLarge + 6);
        EXPECT_LE(out.Writes.size(), expected.size() / kLarge + 2);
    }
}

TEST(CodecRun, AnAbortedHeaderLeavesTheInputWhereTheCheckBegan) {
    // Two members; the second header check is aborted. Run directly, the
    // codec puts its input back where that check began; through RunCodec
    // the caller's stream ends up at the same place, read-ahead or not.
    const Bytes first = Content(100000), second = Content(5000);
    Bytes input = Direct(TCodecOperation::Compress, first);
    const Bytes more = Direct(TCodecOperation::Compress, second);
    input.insert(input.end(), more.begin(), more.end());
    const auto abortSecond = [](TgZip& codec) {
        int checks = 0;
        codec.SetOnNewHeader([checks](TgZip&, bool, std::uint32_t, std::uint32_t, bool& abort) mutable {
            abort = ++checks == 2;
        });
    };
    TMemoryStream directIn(input), directOut;
    TgZip direct;
    abortSecond(direct);
    EXPECT_THROW(direct.Decompress(directIn, directOut), EAbort);

    TRecordingStream in(input), out;
    TgZip codec;
    abortSecond(codec);
    EXPECT_THROW(RunCodec(codec, TCodecOperation::Decompress, in, out), EAbort);
    EXPECT_EQ(in.Position(), directIn.Position());
    EXPECT_EQ(out.Data(), directOut.Data());
}

TEST(CodecRun, AFailureKeepsTheBlocksWrittenBeforeIt) {
    Bytes packed = Direct(TCodecOperation::Compress, Content(2 * 1024 * 1024));
    for (std::size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i) packed[i] ^= 0xA5;
    TMemoryStream directIn(packed), directOut;
    TgZip direct;
    EXPECT_THROW(direct.Decompress(directIn, directOut), EZDecompressionError);
    ASSERT_GT(directOut.Size(), 0);

    TRecordingStream in(packed), out;
    TgZip codec;
    EXPECT_THROW(RunCodec(codec, TCodecOperation::Decompress, in, out), EZDecompressionError);
    EXPECT_EQ(out.Data(), directOut.Data());
}

TEST(CodecRun, ARefusedWriteFailsWithTheCodecsTextWhereverItFalls) {
    const Bytes content = Content(1024 * 1024 + 999);
    const Bytes packed = Direct(TCodecOperation::Compress, content);
    for (const TCodecOperation operation : {TCodecOperation::Compress, TCodecOperation::Decompress}) {
        const Bytes& input = operation == TCodecOperation::Compress ? content : packed;
        const std::size_t size = (operation == TCodecOperation::Compress ? packed : content).size();
        // Nothing taken, in the first block, at a block's edge, in the last block.
        for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{256} * 1024, size - 1}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " at " + std::to_string(limit));
            TRecordingStream in(input), out({}, limit);
            TgZip codec;
            try {
                RunCodec(codec, operation, in, out);
                ADD_FAILURE() << "no failure";
            } catch (const EZLibError& e) {
                EXPECT_STREQ(e.what(), "stream write error");
                EXPECT_EQ(operation == TCodecOperation::Compress,
                          dynamic_cast<const EZCompressionError*>(&e) != nullptr);
            }
            EXPECT_EQ(out.Data().size(), limit);
        }
    }
}

}  // namespace
}  // namespace q4
