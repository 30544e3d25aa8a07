// The deflate engines against each other.
//
// The first input byte picks the level and whether the rest is taken as
// content or as gzip data. Content: every engine of the build compresses it,
// and every engine decompresses each result back to the content, byte for
// byte; with ISA-L it is also compressed in pieces on several threads, the
// piece size (1 byte to 31 KiB, below the window, so a piece's history spans
// several pieces) and the thread count picked by the first byte and the
// size, and zlib must inflate that stream to the content, whose CRC and size
// the run reports. Gzip data: whatever zlib decompresses, every engine decompresses to
// the same bytes (an engine may be more lenient than zlib with corrupt data,
// never stricter with valid data).
#include <cstdint>
#include <optional>
#include <vector>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "fuzz/FuzzCheck.h"
#include "storage/MemoryStream.h"
#include "storage/ParallelDeflate.h"
#include "storage/ZLibEx2.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compress(q4::TDeflateEngine engine, q4::TZCompressionLevel level, const Bytes& content) {
    q4::TgZip codec(engine);
    codec.SetCompressionLevel(level);
    q4::TMemoryStream in(content), out;
    codec.Compress(in, out);  // a memory stream never refuses: any exception is a finding
    return out.Data();
}

std::optional<Bytes> Decompress(q4::TDeflateEngine engine, const Bytes& data) {
    q4::TgZip codec(engine);
    q4::TMemoryStream in(data), out;
    try {
        codec.Decompress(in, out);
    } catch (const q4::EZDecompressionError&) {
        return std::nullopt;
    }
    return out.Data();
}

Bytes RawInflate(const Bytes& data) {
    z_stream z{};
    FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
    Bytes out;
    unsigned char block[16384];
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = block;
        z.avail_out = sizeof block;
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), block, block + (sizeof block - z.avail_out));
    }
    FUZZ_CHECK(r == Z_STREAM_END);
    FUZZ_CHECK(z.avail_in == 0);  // nothing after the final block
    inflateEnd(&z);
    return out;
}

void CheckPieces(q4::TZCompressionLevel level, std::size_t pieceSize, unsigned threads, const Bytes& content) {
    std::size_t at = 0;
    Bytes stream;
    const q4::TPiecesResult result = q4::DeflateInPieces(
        level, threads,
        [&](unsigned char* to, std::size_t count) {
            const std::size_t n = std::min(count, content.size() - at);
            if (n > 0) std::memcpy(to, content.data() + at, n);
            at += n;
            return n;
        },
        [&](const unsigned char* bytes, std::size_t count) { stream.insert(stream.end(), bytes, bytes + count); },
        pieceSize);
    FUZZ_CHECK(result.Size == content.size());
    FUZZ_CHECK(result.Crc == static_cast<std::uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size()))));
    FUZZ_CHECK(RawInflate(stream) == content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t settings = data[0];
    const Bytes rest(data + 1, data + size);
    const std::vector<q4::TDeflateEngine> engines = q4::BuiltDeflateEngines();

    if ((settings & 0x80) == 0) {
        const auto level = static_cast<q4::TZCompressionLevel>(settings & 0x03);
        for (const q4::TDeflateEngine writer : engines) {
            const Bytes packed = Compress(writer, level, rest);
            for (const q4::TDeflateEngine reader : engines) {
                const std::optional<Bytes> back = Decompress(reader, packed);
                FUZZ_CHECK(back.has_value());
                FUZZ_CHECK(*back == rest);
            }
        }
        if (level != q4::zcNone && std::find(engines.begin(), engines.end(), q4::TDeflateEngine::Isal) != engines.end())
            CheckPieces(level, 1 + ((settings >> 2) & 0x1F) * 997, 1 + static_cast<unsigned>(size % 4), rest);
    } else {
        const std::optional<Bytes> reference = Decompress(q4::TDeflateEngine::Zlib, rest);
        if (!reference) return 0;
        for (const q4::TDeflateEngine engine : engines) {
            const std::optional<Bytes> out = Decompress(engine, rest);
            FUZZ_CHECK(out.has_value());
            FUZZ_CHECK(*out == *reference);
        }
    }
    return 0;
}
