// Decompresses arbitrary bytes, once as the editor does (no handler) and once
// with a new-header handler that aborts at the first check.
//
// Properties: no crash and no endless loop; an operation ends either with an
// exception of the codec (and an error state) or with a result (and the
// success state), never both; the output stays within what deflate can
// expand the input to; input without the gzip magic comes back unchanged; an
// abort writes nothing and puts the input back where the header began.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "storage/MemoryStream.h"
#include "storage/CodecCodes.h"
#include "storage/ZLibEx2.h"

namespace {

// Deflate expands at most 1032:1; every member also brings at least 18 bytes
// of framing, and pass-through copies 1:1.
constexpr std::size_t kMaxExpansion = 1032;

// Counts what it is given and keeps the first bytes, so memory stays flat
// whatever the decompression produces.
class TCountingSink final : public q4::TStream {
public:
    explicit TCountingSink(std::size_t keep) : keep_(keep) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        for (std::size_t i = 0; i < count && kept_.size() < keep_; ++i) kept_.push_back(bytes[i]);
        total_ += count;
        return count;
    }
    void Seek(std::int64_t) override {}
    [[nodiscard]] std::int64_t Position() const override { return static_cast<std::int64_t>(total_); }
    [[nodiscard]] std::int64_t Size() const override { return static_cast<std::int64_t>(total_); }

    std::size_t total_ = 0;
    std::vector<unsigned char> kept_;

private:
    std::size_t keep_;
};

bool IsCodecMessage(const std::string& text) {
    for (const auto message : q4::ZErrorMessages)
        if (!message.empty() && text == message) return true;
    return false;
}

void RunOnce(const std::uint8_t* data, std::size_t size, bool abortAtHeader) {
    q4::TMemoryStream in(std::vector<unsigned char>(data, data + size));
    TCountingSink out(size);
    q4::TgZip codec;
    int headerCalls = 0;
    if (abortAtHeader) {
        codec.SetOnNewHeader([&](q4::TgZip&, bool, std::uint32_t, std::uint32_t, bool& abort) {
            ++headerCalls;
            abort = true;
        });
    }

    enum class TEnd { Done, Error, Aborted } end = TEnd::Done;
    try {
        codec.Decompress(in, out);
    } catch (const q4::EAbort&) {
        end = TEnd::Aborted;
    } catch (const q4::EZDecompressionError& e) {
        end = TEnd::Error;
        FUZZ_CHECK(IsCodecMessage(e.what()));
    }
    // Any other exception escapes and is a finding.

    switch (end) {
        case TEnd::Done:
            FUZZ_CHECK(codec.LastAction() == q4::gzDecompressAction);
            FUZZ_CHECK(codec.HeaderCounter() >= 1);
            FUZZ_CHECK(in.Position() == static_cast<std::int64_t>(size));
            break;
        case TEnd::Error:
            FUZZ_CHECK(codec.LastAction() == q4::gzErrorOnDecompressAction ||
                       codec.LastAction() == q4::gzAbortOnDecompressAction);
            break;
        case TEnd::Aborted:
            FUZZ_CHECK(abortAtHeader);
            FUZZ_CHECK(codec.LastAction() == q4::gzAbortOnDecompressAction);
            break;
    }
    FUZZ_CHECK(out.total_ <= size * kMaxExpansion);

    const bool gzipAtStart = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    if (!gzipAtStart) {
        // Not gzip: passed through unchanged (or, with the handler, aborted
        // at once with nothing written and the input back at its start).
        if (abortAtHeader) {
            FUZZ_CHECK(end == TEnd::Aborted);
            FUZZ_CHECK(out.total_ == 0 && in.Position() == 0);
        } else {
            FUZZ_CHECK(end == TEnd::Done);
            FUZZ_CHECK(out.total_ == size);
            FUZZ_CHECK(size == 0 || std::memcmp(out.kept_.data(), data, size) == 0);
            FUZZ_CHECK(codec.HeaderCounter() == 1);
        }
    } else if (abortAtHeader) {
        // The first header is parsed or rejected before any output.
        FUZZ_CHECK(end != TEnd::Done);
        FUZZ_CHECK(out.total_ == 0);
        FUZZ_CHECK(headerCalls <= 1);
        if (end == TEnd::Aborted) FUZZ_CHECK(in.Position() == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunOnce(data, size, false);
    RunOnce(data, size, true);
    return 0;
}
