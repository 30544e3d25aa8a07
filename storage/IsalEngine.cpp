// ISA-L's igzip as a raw deflate engine: several times faster than zlib at
// both ends, at the same ratio for the level the codec uses by default.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "storage/DeflateEngine.h"

namespace q4 {

namespace {

// ISA-L's levels for zcFastest, zcDefault and zcMax, and the size of the work
// buffer each needs. Level 2 stays within a fraction of a percent of zlib's
// default level on saves (measured by bench/codec_bench) at several times its
// speed; level 1 makes saves several percent bigger.
struct TIsalLevel {
    std::uint32_t Level;
    std::uint32_t BufferSize;
};
constexpr std::array<TIsalLevel, 4> kIsalLevels{{
    {0, 0},  // zcNone: not an ISA-L level (zlib stores)
    {1, ISAL_DEF_LVL1_DEFAULT},
    {2, ISAL_DEF_LVL2_DEFAULT},
    {3, ISAL_DEF_LVL3_DEFAULT},
}};

// Copies what a call of igzip took and gave back into the codec's buffers.
// took is negative when more input was handed back than the call took.
template <typename S>
void Account(const S& s, TDeflateBuffers& b) {
    const std::ptrdiff_t took = s.next_in - b.next_in;
    const auto gave = static_cast<std::size_t>(s.next_out - b.next_out);
    b.next_in = s.next_in;
    b.avail_in = s.avail_in;
    b.next_out = s.next_out;
    b.avail_out = s.avail_out;
    b.total_in = static_cast<std::uint64_t>(static_cast<std::int64_t>(b.total_in) + took);
    b.total_out += gave;
}

template <typename S>
void Give(S& s, const TDeflateBuffers& b) {
    s.next_in = b.next_in;
    s.avail_in = static_cast<std::uint32_t>(b.avail_in);
    s.next_out = b.next_out;
    s.avail_out = static_cast<std::uint32_t>(b.avail_out);
}

class TIsalDeflater final : public TRawDeflater {
public:
    int Start(TZCompressionLevel level) {
        // The stream's state holds the hash tables and the window: far too big
        // for the stack, and allocated once per operation.
        stream_.reset(new (std::nothrow) isal_zstream);
        buffer_.reset(new (std::nothrow) std::uint8_t[kIsalLevels[level].BufferSize]);
        if (!stream_ || !buffer_) return kZMemError;
        isal_deflate_init(stream_.get());
        stream_->level = kIsalLevels[level].Level;
        stream_->level_buf = buffer_.get();
        stream_->level_buf_size = kIsalLevels[level].BufferSize;
        stream_->gzip_flag = IGZIP_DEFLATE;  // raw: the gzip framing is the codec's
        stream_->hist_bits = 0;              // the full 32 KiB window
        stream_->flush = NO_FLUSH;
        return kZOk;
    }

    int Deflate(TDeflateBuffers& b, bool finish) override {
        isal_zstream& s = *stream_;
        if (s.internal_state.state == ZSTATE_END) return kZBufError;
        s.end_of_stream = finish ? 1 : 0;
        // igzip may return before it has taken all input or filled the output;
        // the codec's loop relies on zlib's promises, so go on while both
        // sides have room and the call made progress.
        for (;;) {
            const std::size_t inBefore = b.avail_in, outBefore = b.avail_out;
            Give(s, b);
            const int r = isal_deflate(&s);
            Account(s, b);
            if (r != COMP_OK) return kZStreamError;  // bad settings: never for ours
            if (s.internal_state.state == ZSTATE_END) return kZStreamEnd;
            if (b.avail_out == 0 || (!finish && b.avail_in == 0)) return kZOk;
            if (b.avail_in == inBefore && b.avail_out == outBefore) return kZBufError;
        }
    }

private:
    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

class TIsalInflater final : public TRawInflater {
public:
    int Start() {
        state_.reset(new (std::nothrow) inflate_state);
        if (!state_) return kZMemError;
        Reset();
        return kZOk;
    }

    void Reset() override {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;  // raw: the codec checks the trailer
        state_->hist_bits = 0;
    }

    int Inflate(TDeflateBuffers& b) override {
        inflate_state& s = *state_;
        if (s.block_state == ISAL_BLOCK_FINISH) return kZBufError;
        const std::size_t inBefore = b.avail_in, outBefore = b.avail_out;
        Give(s, b);
        const int r = isal_inflate(&s);
        // igzip takes input ahead into a 64-bit bit buffer. Whole bytes in it
        // past the end of the deflate data belong to the trailer and what
        // follows: hand them back in front of the pending input. They may have
        // come from an earlier fill, so they are written back from the bit
        // buffer, into the room the codec keeps in front of its input block.
        if (s.block_state == ISAL_BLOCK_FINISH && s.read_in_length >= 8) {
            const int partial = s.read_in_length % 8;  // the rest of the last deflate byte
            const int back = s.read_in_length / 8;
            s.next_in -= back;
            for (int k = 0; k < back; ++k) s.next_in[k] = static_cast<std::uint8_t>(s.read_in >> (partial + 8 * k));
            s.avail_in += static_cast<std::uint32_t>(back);
            s.read_in_length = partial;
        }
        Account(s, b);
        if (r < 0) return kZDataError;  // an invalid block, symbol or distance
        if (s.block_state == ISAL_BLOCK_FINISH) return kZStreamEnd;
        // The data ends before its last block: zlib's "no progress possible".
        if (b.avail_in == inBefore && b.avail_out == outBefore) return kZBufError;
        return kZOk;
    }

private:
    std::unique_ptr<inflate_state> state_;
};

class TIsalPieceDeflater final : public TPieceDeflater {
public:
    int Start(TZCompressionLevel level) {
        stream_.reset(new (std::nothrow) isal_zstream);
        buffer_.reset(new (std::nothrow) std::uint8_t[kIsalLevels[level].BufferSize]);
        if (!stream_ || !buffer_) return kZMemError;
        level_ = level;
        return kZOk;
    }

    int Deflate(const unsigned char* history, std::size_t historySize, const unsigned char* data, std::size_t size,
                std::vector<unsigned char>& out) override {
        isal_zstream& s = *stream_;
        isal_deflate_init(&s);
        s.level = kIsalLevels[level_].Level;
        s.level_buf = buffer_.get();
        s.level_buf_size = kIsalLevels[level_].BufferSize;
        s.gzip_flag = IGZIP_DEFLATE;
        s.hist_bits = 0;
        s.flush = SYNC_FLUSH;
        s.end_of_stream = 0;
        if (historySize > 0 &&
            isal_deflate_set_dict(&s, const_cast<std::uint8_t*>(history), static_cast<std::uint32_t>(historySize)) !=
                COMP_OK)
            return kZStreamError;
        s.next_in = const_cast<std::uint8_t*>(data);
        s.avail_in = static_cast<std::uint32_t>(size);
        std::size_t used = out.size();
        try {
            // Room for a save's usual ratio, grown (once per buffer, which the
            // caller reuses) for data that packs worse.
            out.resize(std::max(out.capacity(), used + size / 2 + 1024));
            for (;;) {
                s.next_out = out.data() + used;
                s.avail_out = static_cast<std::uint32_t>(out.size() - used);
                if (isal_deflate(&s) != COMP_OK) return kZStreamError;
                used = out.size() - s.avail_out;
                // With input left or no room left, the flush may not be out yet.
                if (s.avail_in == 0 && s.avail_out > 0) break;
                out.resize(out.size() + out.size() / 4 + 1024);
            }
        } catch (const std::bad_alloc&) {
            return kZMemError;
        }
        out.resize(used);
        return kZOk;
    }

private:
    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    TZCompressionLevel level_ = zcDefault;
};

}  // namespace

TEngineStart<TPieceDeflater> StartIsalPieceDeflater(TZCompressionLevel level) {
    if (!IsalCanDeflate(level, zcsDefault)) return {nullptr, kZStreamError};
    auto stream = std::make_unique<TIsalPieceDeflater>();
    const int code = stream->Start(level);
    if (code != kZOk) return {nullptr, code};
    return {std::move(stream), kZOk};
}

bool IsalCanDeflate(TZCompressionLevel level, TZCompressionStrategy strategy) {
    return strategy == zcsDefault && level > zcNone && level < kIsalLevels.size();
}

TEngineStart<TRawDeflater> StartIsalDeflater(TZCompressionLevel level) {
    if (!IsalCanDeflate(level, zcsDefault)) return {nullptr, kZStreamError};
    auto stream = std::make_unique<TIsalDeflater>();
    const int code = stream->Start(level);
    if (code != kZOk) return {nullptr, code};
    return {std::move(stream), kZOk};
}

TEngineStart<TRawInflater> StartIsalInflater() {
    auto stream = std::make_unique<TIsalInflater>();
    const int code = stream->Start();
    if (code != kZOk) return {nullptr, code};
    return {std::move(stream), kZOk};
}

std::uint32_t GzipCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
    if (count == 0) return crc;
    return crc32_gzip_refl(crc, bytes, count);
}

}  // namespace q4
