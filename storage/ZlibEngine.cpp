// zlib as a raw deflate engine: the portable one, and the tests' reference.

#include <zlib.h>

#include <array>

#include "storage/DeflateEngine.h"

namespace q4 {

namespace {

// zlib's codes are the codec's: they pass through unchanged.
static_assert(Z_OK == kZOk && Z_STREAM_END == kZStreamEnd && Z_NEED_DICT == kZNeedDict && Z_ERRNO == kZErrNo &&
              Z_STREAM_ERROR == kZStreamError && Z_DATA_ERROR == kZDataError && Z_MEM_ERROR == kZMemError &&
              Z_BUF_ERROR == kZBufError && Z_VERSION_ERROR == kZVersionError);

// zlib's values for TZCompressionLevel and TZCompressionStrategy.
constexpr std::array<int, 4> ZLevels{0, 1, Z_DEFAULT_COMPRESSION, 9};
constexpr std::array<int, 3> ZStrategies{Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY};

// Raw deflate (no zlib wrapper) with a 32 KiB window; the gzip framing is the
// codec's.
constexpr int kWindowBits = -15;
constexpr int kMemLevel = 8;

// zlib's counters are 32-bit on some platforms: the codec keeps its own totals
// from what each call took and gave. Blocks are kCodecBufferSize at most.
template <typename Call>
int Step(z_stream& z, TDeflateBuffers& b, Call call) {
    z.next_in = b.next_in;
    z.avail_in = static_cast<uInt>(b.avail_in);
    z.next_out = b.next_out;
    z.avail_out = static_cast<uInt>(b.avail_out);
    const int r = call();
    const auto took = static_cast<std::size_t>(z.next_in - b.next_in);
    const auto gave = static_cast<std::size_t>(z.next_out - b.next_out);
    b.next_in = z.next_in;
    b.avail_in = z.avail_in;
    b.next_out = z.next_out;
    b.avail_out = z.avail_out;
    b.total_in += took;
    b.total_out += gave;
    return r;
}

class TZlibDeflater final : public TRawDeflater {
public:
    int Start(TZCompressionLevel level, TZCompressionStrategy strategy) {
        if (level >= ZLevels.size() || strategy >= ZStrategies.size()) return Z_STREAM_ERROR;
        const int r = deflateInit2(&z_, ZLevels[level], Z_DEFLATED, kWindowBits, kMemLevel, ZStrategies[strategy]);
        started_ = r == Z_OK;
        return r;
    }
    ~TZlibDeflater() override {
        if (started_) deflateEnd(&z_);
    }
    int Deflate(TDeflateBuffers& b, bool finish) override {
        return Step(z_, b, [&] { return deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH); });
    }

private:
    z_stream z_{};
    bool started_ = false;
};

class TZlibInflater final : public TRawInflater {
public:
    int Start() {
        const int r = inflateInit2(&z_, kWindowBits);
        started_ = r == Z_OK;
        return r;
    }
    ~TZlibInflater() override {
        if (started_) inflateEnd(&z_);
    }
    int Inflate(TDeflateBuffers& b) override {
        const int r = Step(z_, b, [&] { return inflate(&z_, Z_NO_FLUSH); });
        // Impossible for raw deflate, but never loop on it.
        return r == Z_NEED_DICT ? Z_DATA_ERROR : r;
    }
    void Reset() override { inflateReset(&z_); }

private:
    z_stream z_{};
    bool started_ = false;
};

}  // namespace

TEngineStart<TRawDeflater> StartZlibDeflater(TZCompressionLevel level, TZCompressionStrategy strategy) {
    auto stream = std::make_unique<TZlibDeflater>();
    const int code = stream->Start(level, strategy);
    if (code != Z_OK) return {nullptr, code};
    return {std::move(stream), kZOk};
}

TEngineStart<TRawInflater> StartZlibInflater() {
    auto stream = std::make_unique<TZlibInflater>();
    const int code = stream->Start();
    if (code != Z_OK) return {nullptr, code};
    return {std::move(stream), kZOk};
}

std::uint32_t GzipCrc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize) {
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

#ifndef Q4_HAVE_ISAL
std::uint32_t GzipCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
    if (count == 0) return crc;
    return static_cast<std::uint32_t>(crc32_z(crc, bytes, count));
}
#endif

}  // namespace q4
