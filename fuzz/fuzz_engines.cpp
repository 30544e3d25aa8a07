// The deflate engines against each other.
//
// The first input byte picks the level and whether the rest is taken as
// content or as gzip data. Content: every engine of the build compresses it,
// and every engine decompresses each result back to the content, byte for
// byte. Gzip data: whatever zlib decompresses, every engine decompresses to
// the same bytes (an engine may be more lenient than zlib with corrupt data,
// never stricter with valid data).
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compress(q4::TDeflateEngine engine, q4::TZCompressionLevel level, const Bytes& content) {
    q4::TgZip codec(engine);
    codec.SetCompressionLevel(level);
    q4::TMemoryStream in(content), out;
    codec.InStream = &in;
    codec.OutStream = &out;
    codec.Compress();  // a memory stream never refuses: any exception is a finding
    return out.Data();
}

std::optional<Bytes> Decompress(q4::TDeflateEngine engine, const Bytes& data) {
    q4::TgZip codec(engine);
    q4::TMemoryStream in(data), out;
    codec.InStream = &in;
    codec.OutStream = &out;
    try {
        codec.Decompress();
    } catch (const q4::EZDecompressionError&) {
        return std::nullopt;
    }
    return out.Data();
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
