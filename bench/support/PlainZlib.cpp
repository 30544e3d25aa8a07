/*
 * Handles gzip's framing by hand around zlib's raw deflate, since window bits of -15 leave header,
 * CRC and trailer to the caller. Both directions read 16 KiB blocks, run them through one z_stream
 * and write out each output block at once, so memory does not grow with the file. The CRC covers
 * the uncompressed bytes: the input when compressing, the output when decompressing.
 */
#include "bench/support/PlainZlib.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bench/support/BenchUtil.h"

namespace q4::bench {

namespace {

constexpr std::size_t kBuf = 16384;
constexpr std::uint32_t kMTimeZero = 0x104E50D1;  // TimeStamp 0

int OpenIn(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("cannot open " + name);
    return fd;
}

int OpenOut(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("cannot create " + name);
    return fd;
}

// write() may take fewer bytes than asked: if it takes 4096 of 16384, p moves on by 4096 and 12288
// remain.
void WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) Die("write failed");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Lowest byte first, as gzip stores its numbers, whatever the machine's byte order: 0x104E50D1
// becomes D1 50 4E 10.
void PutLong(unsigned char* to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void PlainCompress(const std::string& inName, const std::string& outName) {
    TFileDescriptor in(OpenIn(inName)), out(OpenOut(outName));
    unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0};
    PutLong(header + 4, kMTimeZero);
    WriteAll(out.Handle, header, sizeof header);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Die("deflateInit2");
    static unsigned char ib[kBuf], ob[kBuf];
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(in.Handle, ib, kBuf);
        if (n < 0) Die("read failed");
        // An empty read is the end of the file; that last round brings no input, only Z_FINISH, so
        // an empty file still gets a complete stream.
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        crc = static_cast<std::uint32_t>(crc32(crc, ib, static_cast<uInt>(n)));
        size += static_cast<std::uint64_t>(n);
        z.next_in = ib;
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = ob;
            z.avail_out = kBuf;
            // Z_BUF_ERROR is no failure here: after a call that filled ob exactly, the next may
            // find nothing to do. Room left in ob means that the input is used up and, under
            // Z_FINISH, that the stream has ended.
            if (deflate(&z, flush) == Z_STREAM_ERROR) Die("deflate");
            WriteAll(out.Handle, ob, kBuf - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    unsigned char trailer[8];
    PutLong(trailer, crc);
    // The length modulo 2^32: 5 GiB is stored as 1 GiB.
    PutLong(trailer + 4, static_cast<std::uint32_t>(size));
    WriteAll(out.Handle, trailer, sizeof trailer);
}

void PlainDecompress(const std::string& inName, const std::string& outName) {
    TFileDescriptor in(OpenIn(inName)), out(OpenOut(outName));
    static unsigned char ib[kBuf], ob[kBuf];
    ssize_t n = ::read(in.Handle, ib, kBuf);
    // 18 is the 10-byte header plus the 8-byte trailer. Flags other than 0 could announce further
    // header fields, and the data would not start at byte 10.
    if (n < 18 || ib[0] != 0x1F || ib[1] != 0x8B || ib[3] != 0) Die("unexpected header");
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) Die("inflateInit2");
    z.next_in = ib + 10;
    z.avail_in = static_cast<uInt>(n - 10);
    std::uint32_t crc = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        if (z.avail_in == 0) {
            n = ::read(in.Handle, ib, kBuf);
            if (n <= 0) Die("truncated input");
            z.next_in = ib;
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = ob;
        z.avail_out = kBuf;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) Die("inflate");
        const std::size_t have = kBuf - z.avail_out;
        crc = static_cast<std::uint32_t>(crc32(crc, ob, static_cast<uInt>(have)));
        WriteAll(out.Handle, ob, have);
    }
    // The trailer may straddle a read.
    unsigned char trailer[8];
    // What inflate left unread starts the trailer: if 3 bytes remain, they are copied and the loop
    // reads the other 5.
    std::size_t got = std::min<std::size_t>(z.avail_in, 8);
    std::memcpy(trailer, z.next_in, got);
    while (got < 8) {
        n = ::read(in.Handle, trailer + got, 8 - got);
        if (n <= 0) Die("truncated trailer");
        got += static_cast<std::size_t>(n);
    }
    const std::uint32_t stored = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint32_t{trailer[3]} << 24;
    if (stored != crc) Die("crc mismatch");
    inflateEnd(&z);
}

}  // namespace q4::bench
