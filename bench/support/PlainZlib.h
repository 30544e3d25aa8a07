#pragma once

// The plain zlib streaming loops the benchmarks measure the codec against:
// the codec's own settings (raw deflate, window bits -15, level -1, memory
// level 8, 16 KiB buffers, crc32) and its gzip layout (one member with a bare
// 10-byte header, MTIME of TimeStamp 0), file to file through read() and
// write(). Any failure ends the benchmark (Die).

#include <string>

namespace q4::bench {

// Compresses inName into outName; the result is byte for byte what the codec
// writes for the same input.
void PlainCompress(const std::string& inName, const std::string& outName);

// Decompresses a member written by the codec or by PlainCompress; of the
// trailer only the CRC is compared.
void PlainDecompress(const std::string& inName, const std::string& outName);

}  // namespace q4::bench
