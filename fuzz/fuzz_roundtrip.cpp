// Compresses arbitrary bytes and decompresses the member again.
//
// The first input byte picks the level, the strategy, a name and a comment
// and the time stamp; the rest is the data. Properties: the data comes back
// byte for byte, the header is the one the editor writes (no flag but FNAME
// and FCOMMENT, XFL and OS 0, MTIME = TimeStamp + offset), the trailer holds
// the data's CRC-32 and size, and the decompression reads back the time stamp.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/FuzzCheck.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace {

std::uint32_t GetLong(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t settings = data[0];
    const std::vector<unsigned char> content(data + 1, data + size);

    q4::TgZip codec;
    codec.SetCompressionLevel(static_cast<q4::TZCompressionLevel>(settings & 0x03));
    codec.SetCompressionStrategy(static_cast<q4::TZCompressionStrategy>((settings >> 2) % 3));
    const bool withName = (settings & 0x10) != 0;
    const bool withComment = (settings & 0x20) != 0;
    if (withName) codec.SetOriginalFileName("save.tmp");
    if (withComment) codec.SetFileComment("comment");
    const std::int32_t timeStamp = (settings & 0x40) != 0 ? -273567953 : static_cast<std::int32_t>(size * 7919);
    codec.SetTimeStamp(timeStamp);

    q4::TMemoryStream plain(content);
    q4::TMemoryStream packed;
    codec.Compress(plain, packed);  // a memory stream never refuses: any exception is a finding
    FUZZ_CHECK(codec.LastAction() == q4::gzCompressAction);

    const std::vector<unsigned char>& gz = packed.Data();
    std::size_t headerSize = 10 + (withName ? 9 : 0) + (withComment ? 8 : 0);
    FUZZ_CHECK(gz.size() >= headerSize + 8);
    FUZZ_CHECK(gz[0] == 0x1F && gz[1] == 0x8B && gz[2] == 8);
    FUZZ_CHECK(gz[3] == ((withName ? 0x08 : 0) | (withComment ? 0x10 : 0)));
    FUZZ_CHECK(GetLong(&gz[4]) == static_cast<std::uint32_t>(timeStamp) + q4::kMTimeOffset);
    FUZZ_CHECK(gz[8] == 0 && gz[9] == 0);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size())));
    FUZZ_CHECK(GetLong(&gz[gz.size() - 8]) == crc);
    FUZZ_CHECK(GetLong(&gz[gz.size() - 4]) == static_cast<std::uint32_t>(content.size()));

    q4::TgZip reader;
    reader.SetTimeStamp(12345);
    q4::TMemoryStream in(gz);
    q4::TMemoryStream out;
    std::string firstName, firstComment;
    int headerCalls = 0;
    reader.SetOnNewHeader([&](q4::TgZip& sender, bool, std::uint32_t, std::uint32_t, bool&) {
        if (headerCalls++ == 0) {
            firstName = sender.OriginalFileName();
            firstComment = sender.FileComment();
        }
    });
    reader.Decompress(in, out);
    FUZZ_CHECK(reader.LastAction() == q4::gzDecompressAction);
    FUZZ_CHECK(reader.HeaderCounter() == 2);
    FUZZ_CHECK(reader.TimeStamp() == timeStamp);
    FUZZ_CHECK(out.Data() == content);
    FUZZ_CHECK(firstName == (withName ? "save.tmp" : ""));
    FUZZ_CHECK(firstComment == (withComment ? "comment" : ""));
    return 0;
}
