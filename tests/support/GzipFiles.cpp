/*
 * Moves test data through the codec in both directions: bytes in memory become a compressed file,
 * and a file becomes bytes again. The time stamp is read from the raw file instead, without the
 * codec.
 */
#include "tests/support/GzipFiles.h"

#include "storage/FileStream.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"
#include "tests/support/TempDir.h"

namespace q4::test {

void WriteCompressed(const std::string& fileName, const std::vector<unsigned char>& bytes, std::int32_t timeStamp) {
    TMemoryStream in(bytes);
    TFileStream out(fileName, fmCreate);
    TgZip codec;
    codec.SetTimeStamp(timeStamp);
    codec.Compress(in, out);
}

std::vector<unsigned char> ReadDecompressed(const std::string& fileName) {
    TFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
    TMemoryStream out;
    TgZip codec;
    codec.Decompress(in, out);
    return out.Data();
}

std::uint32_t GzipMTime(const std::string& fileName) {
    const std::vector<unsigned char> bytes = ReadFileBytes(fileName);
    // A file too short to hold the field gives 0, the same as a stored time of zero.
    if (bytes.size() < 8) return 0;
    // Lowest byte first: 01 02 00 00 gives 0x0201, or 513.
    return static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
           static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
}

}  // namespace q4::test
