// Codec benchmark: TgZip::Compress and TgZip::Decompress, file to file through
// TFileStream, side by side with a plain zlib streaming loop using the same
// settings (raw deflate, window bits -15, level -1, memory level 8, 16 KiB
// buffers, crc32) and with the gzip tool (gzip -6 / gzip -dc), on save-like
// data of 1, 16 and 128 MiB. Also the peak resident memory of one compression
// and one decompression, each in a fresh process.
//
// Usage: codec_bench [--runs N] [--sizes 1,16,128]
// Each figure is the best of N runs (default 3).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/FileStream.h"
#include "storage/ZLibEx2.h"

extern char** environ;

namespace {

constexpr std::size_t kBuf = 16384;
constexpr std::uint32_t kMTimeZero = 0x104E50D1;  // TimeStamp 0

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
    std::cerr << "codec_bench: " << what << '\n';
    std::exit(2);
}

// ------------------------------------------------------------ test data

// Save-like data: fixed-size binary records with counters and small numbers,
// runs of zero bytes, length-prefixed short names from a small vocabulary, and
// a few bytes of noise. Written in 1 MiB pieces through one reused buffer.
void MakeSaveLikeFile(const std::string& name, std::size_t size) {
    static const std::array<const char*, 24> kNames{
        "Aldric", "Brenna",  "Caius",  "Dorin",   "Elspeth", "Fenwick", "Galen",  "Hester",
        "Ilyra",  "Jorund",  "Kestra", "Lorcan",  "Maelis",  "Nerys",   "Orrin",  "Perrin",
        "Quill",  "Rowenna", "Sabel",  "Tamsin",  "Ulric",   "Vesna",   "Wystan", "Yselde"};
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out) Die("cannot write " + name);
    std::vector<unsigned char> chunk;
    chunk.reserve((1u << 20) + 512);
    std::uint32_t x = 0x9E3779B9u;
    auto rnd = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::uint32_t id = 0;
    std::size_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            const std::uint32_t r = rnd();
            ++id;
            for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<unsigned char>(id >> (8 * i)));
            chunk.push_back(static_cast<unsigned char>(r % 7));  // record kind
            chunk.push_back(0);
            const char* heroName = kNames[(r >> 3) % kNames.size()];
            const auto len = static_cast<unsigned char>(std::strlen(heroName));
            chunk.push_back(len);
            chunk.push_back(0);
            chunk.insert(chunk.end(), heroName, heroName + len);
            for (int i = 0; i < 12; ++i) {  // small 16-bit numbers: levels, counts
                const std::uint32_t v = (rnd() % 100) * ((i & 3) == 0 ? 1 : 0) + (i % 5);
                chunk.push_back(static_cast<unsigned char>(v));
                chunk.push_back(0);
            }
            for (int i = 0; i < 3; ++i) chunk.push_back(static_cast<unsigned char>(rnd()));  // noise
            chunk.insert(chunk.end(), (r >> 8) % 48, 0);                                     // zero run
            const std::uint32_t flags = rnd();
            for (int i = 0; i < 3; ++i) chunk.push_back(static_cast<unsigned char>(flags >> (8 * i)) & 0x11);
        }
        const std::size_t n = std::min(chunk.size(), size - written);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        written += n;
    }
    if (!out) Die("cannot write " + name);
}

// ------------------------------------------------------------ plain zlib loops

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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

void WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) Die("write failed");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void PutLong(unsigned char* to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PlainCompress(const std::string& inName, const std::string& outName) {
    Fd in(OpenIn(inName)), out(OpenOut(outName));
    unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0};
    PutLong(header + 4, kMTimeZero);
    WriteAll(out.fd, header, sizeof header);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Die("deflateInit2");
    static unsigned char ib[kBuf], ob[kBuf];
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(in.fd, ib, kBuf);
        if (n < 0) Die("read failed");
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        crc = static_cast<std::uint32_t>(crc32(crc, ib, static_cast<uInt>(n)));
        size += static_cast<std::uint64_t>(n);
        z.next_in = ib;
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = ob;
            z.avail_out = kBuf;
            if (deflate(&z, flush) == Z_STREAM_ERROR) Die("deflate");
            WriteAll(out.fd, ob, kBuf - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    unsigned char trailer[8];
    PutLong(trailer, crc);
    PutLong(trailer + 4, static_cast<std::uint32_t>(size));
    WriteAll(out.fd, trailer, sizeof trailer);
}

// One member with a bare 10-byte header, as the codec and this loop write.
void PlainDecompress(const std::string& inName, const std::string& outName) {
    Fd in(OpenIn(inName)), out(OpenOut(outName));
    static unsigned char ib[kBuf], ob[kBuf];
    ssize_t n = ::read(in.fd, ib, kBuf);
    if (n < 18 || ib[0] != 0x1F || ib[1] != 0x8B || ib[3] != 0) Die("unexpected header");
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) Die("inflateInit2");
    z.next_in = ib + 10;
    z.avail_in = static_cast<uInt>(n - 10);
    std::uint32_t crc = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        if (z.avail_in == 0) {
            n = ::read(in.fd, ib, kBuf);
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
        WriteAll(out.fd, ob, have);
    }
    // The trailer may straddle a read; only the CRC is compared here.
    unsigned char trailer[8];
    std::size_t got = std::min<std::size_t>(z.avail_in, 8);
    std::memcpy(trailer, z.next_in, got);
    while (got < 8) {
        n = ::read(in.fd, trailer + got, 8 - got);
        if (n <= 0) Die("truncated trailer");
        got += static_cast<std::size_t>(n);
    }
    const std::uint32_t stored = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint32_t{trailer[3]} << 24;
    if (stored != crc) Die("crc mismatch");
    inflateEnd(&z);
}

// ------------------------------------------------------------ the codec

void CodecCompress(const std::string& inName, const std::string& outName) {
    q4::TFileStream in(inName, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream out(outName, q4::fmCreate);
    q4::TgZip gz;
    gz.InStream = &in;
    gz.OutStream = &out;
    gz.Compress();
}

void CodecDecompress(const std::string& inName, const std::string& outName) {
    q4::TFileStream in(inName, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream out(outName, q4::fmCreate);
    q4::TgZip gz;
    gz.InStream = &in;
    gz.OutStream = &out;
    gz.Decompress();
}

// ------------------------------------------------------------ the gzip tool

// Runs gzip with its standard output going to outName, without a shell.
void RunGzip(const std::vector<std::string>& args, const std::string& outName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("gzip"));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gzip", &actions, nullptr, argv.data(), environ) != 0) Die("cannot run gzip");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("gzip failed");
}

// ------------------------------------------------------------ measuring

double Seconds(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// Child mode: one operation in a fresh process; prints the peak resident set
// beyond what the process had when it started, in KiB.
int MeasureChild(const std::string& op, const std::string& in, const std::string& out) {
    const long start = StatusKiB("VmRSS");
    if (op == "compress")
        CodecCompress(in, out);
    else
        CodecDecompress(in, out);
    std::cout << StatusKiB("VmHWM") - start << '\n';
    return 0;
}

long PeakKiB(const std::string& op, const std::string& in, const std::string& out, const std::string& resultFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self, "--measure-rss", op, in, out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) Die("cannot spawn self");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("measuring child failed");
    std::ifstream result(resultFile);
    long kib = -1;
    result >> kib;
    return kib;
}

bool SameFiles(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
    }
}

struct Trio {
    double codec = 1e30, plain = 1e30, gzip = 1e30;
};

void PrintRow(const char* size, const char* op, const Trio& t, double mib) {
    std::printf("%-8s %-11s %9.1f %9.1f %9.1f   %7.3f   %7.3f   %7.1f\n", size, op, t.codec * 1e3, t.plain * 1e3,
                t.gzip * 1e3, t.codec / t.plain, t.codec / t.gzip, mib / t.codec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--measure-rss") return MeasureChild(argv[2], argv[3], argv[4]);

    int runs = 3;
    std::vector<std::size_t> sizesMiB{1, 16, 128};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--sizes" && i + 1 < argc) {
            sizesMiB.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) sizesMiB.push_back(std::stoul(item));
        } else {
            Die("usage: codec_bench [--runs N] [--sizes 1,16,128]");
        }
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "q4codecbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    auto file = [&dir](const std::string& n) { return (dir / n).string(); };

    std::printf("Codec benchmark: best of %d runs; times in ms; ratios are codec time / other time\n", runs);
    std::printf("%-8s %-11s %9s %9s %9s   %7s   %7s   %7s\n", "size", "operation", "codec", "zlib", "gzip",
                "/zlib", "/gzip", "MiB/s");
    bool ok = true;
    for (const std::size_t mib : sizesMiB) {
        const std::string in = file("save.tmp");
        MakeSaveLikeFile(in, mib << 20);
        Trio comp, decomp;
        for (int r = 0; r < runs; ++r) {
            comp.codec = std::min(comp.codec, Seconds([&] { CodecCompress(in, file("codec.q4s")); }));
            comp.plain = std::min(comp.plain, Seconds([&] { PlainCompress(in, file("plain.q4s")); }));
            comp.gzip = std::min(comp.gzip, Seconds([&] { RunGzip({"-6", "-c", in}, file("gzip.gz")); }));
        }
        // Same settings, same deflate stream: the two outputs must be identical.
        if (!SameFiles(file("codec.q4s"), file("plain.q4s"))) {
            std::printf("!! codec and plain zlib outputs differ\n");
            ok = false;
        }
        const std::string packed = file("codec.q4s");
        for (int r = 0; r < runs; ++r) {
            decomp.codec = std::min(decomp.codec, Seconds([&] { CodecDecompress(packed, file("codec.out")); }));
            decomp.plain = std::min(decomp.plain, Seconds([&] { PlainDecompress(packed, file("plain.out")); }));
            decomp.gzip = std::min(decomp.gzip, Seconds([&] { RunGzip({"-dc", packed}, file("gzip.out")); }));
        }
        if (!SameFiles(file("codec.out"), in) || !SameFiles(file("gzip.out"), in)) {
            std::printf("!! decompressed output differs from the input\n");
            ok = false;
        }
        const double ratio = static_cast<double>(std::filesystem::file_size(in)) /
                             static_cast<double>(std::filesystem::file_size(file("gzip.gz")));
        const std::string label = std::to_string(mib) + " MiB";
        PrintRow(label.c_str(), "compress", comp, static_cast<double>(mib));
        PrintRow(label.c_str(), "decompress", decomp, static_cast<double>(mib));
        const long peakC = PeakKiB("compress", in, file("rss.q4s"), file("rss.txt"));
        const long peakD = PeakKiB("decompress", packed, file("rss.out"), file("rss.txt"));
        std::printf("%-8s data: gzip -6 ratio %.1f:1; peak RSS beyond start: compress %ld KiB, decompress %ld KiB\n",
                    label.c_str(), ratio, peakC, peakD);
        for (const char* n : {"codec.q4s", "plain.q4s", "gzip.gz", "codec.out", "plain.out", "gzip.out", "rss.q4s",
                              "rss.out", "rss.txt"})
            std::filesystem::remove(file(n));
    }
    std::filesystem::remove_all(dir);
    std::printf("Targets: /zlib at most 1.10, /gzip below 1.00, peak RSS under 16384 KiB and flat.\n");
    return ok ? 0 : 1;
}
