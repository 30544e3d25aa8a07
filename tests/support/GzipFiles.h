#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q4::test {

// Compresses bytes into a ".q4s"-style file with the codec (one gzip member).
void WriteCompressed(const std::string& fileName, const std::vector<unsigned char>& bytes,
                     std::int32_t timeStamp = 0);

// The content of a gzip file, decompressed with the codec.
[[nodiscard]] std::vector<unsigned char> ReadDecompressed(const std::string& fileName);

// The 32-bit MTIME field of a gzip file's first header.
[[nodiscard]] std::uint32_t GzipMTime(const std::string& fileName);

}  // namespace q4::test
