// Codec benchmark: TgZip::Compress and TgZip::Decompress on the build's
// default engine, file to file through TFileStream, side by side with a plain
// zlib streaming loop (raw deflate, window bits -15, level -1, memory level 8,
// 16 KiB buffers, crc32) and with the gzip tool (gzip -6 / gzip -dc), on
// save-like data of 1, 16 and 128 MiB. Also the peak resident memory of one
// compression and one decompression, each in a fresh process.
// (engines_bench sets the engines against each other and the other tools.)
//
// Usage: codec_bench [--runs N] [--sizes 1,16,128]
// Each figure is the best of N runs (default 3).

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
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchUtil.h"
#include "bench/support/PlainZlib.h"
#include "storage/FileStream.h"
#include "storage/ZLibEx2.h"

namespace {

using q4::bench::Die;
using q4::bench::PlainCompress;
using q4::bench::PlainDecompress;
using q4::bench::RunGzip;
using q4::bench::SameFiles;

using Clock = std::chrono::steady_clock;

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

// ------------------------------------------------------------ the codec

void CodecCompress(const std::string& inName, const std::string& outName,
                   q4::TDeflateEngine engine = q4::DefaultDeflateEngine()) {
    q4::TFileStream in(inName, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream out(outName, q4::fmCreate);
    q4::TgZip gz(engine);
    gz.Compress(in, out);
}

void CodecDecompress(const std::string& inName, const std::string& outName) {
    q4::TFileStream in(inName, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream out(outName, q4::fmCreate);
    q4::TgZip gz;
    gz.Decompress(in, out);
}

// ------------------------------------------------------------ measuring

double Seconds(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Child mode: one operation in a fresh process; prints its peak memory.
int MeasureChild(const std::string& op, const std::string& in, const std::string& out) {
    return q4::bench::PrintPeakKiB([&] {
        if (op == "compress")
            CodecCompress(in, out);
        else
            CodecDecompress(in, out);
    });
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

    q4::bench::TRunOptions options;
    for (int i = 1; i < argc; ++i)
        if (!options.Take(argc, argv, i)) Die("usage: codec_bench [--runs N] [--sizes 1,16,128]");
    const int runs = options.Runs;

    std::string pattern = (std::filesystem::temp_directory_path() / "q4codecbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    auto file = [&dir](const std::string& n) { return (dir / n).string(); };

    std::printf("Codec benchmark (%s engine): best of %d runs; times in ms; ratios are codec time / other time\n",
                std::string(q4::DeflateEngineName(q4::DefaultDeflateEngine())).c_str(), runs);
    std::printf("%-8s %-11s %9s %9s %9s   %7s   %7s   %7s\n", "size", "operation", "codec", "zlib", "gzip",
                "/zlib", "/gzip", "MiB/s");
    bool ok = true;
    for (const std::size_t mib : options.SizesMiB) {
        const std::string in = file("save.tmp");
        MakeSaveLikeFile(in, mib << 20);
        Trio comp, decomp;
        for (int r = 0; r < runs; ++r) {
            comp.codec = std::min(comp.codec, Seconds([&] { CodecCompress(in, file("codec.q4s")); }));
            comp.plain = std::min(comp.plain, Seconds([&] { PlainCompress(in, file("plain.q4s")); }));
            comp.gzip = std::min(comp.gzip, Seconds([&] { RunGzip({"-6", "-c", in}, file("gzip.gz")); }));
        }
        // On zlib, same settings, same deflate stream: the two outputs must be
        // identical.
        CodecCompress(in, file("codec-zlib.q4s"), q4::TDeflateEngine::Zlib);
        if (!SameFiles(file("codec-zlib.q4s"), file("plain.q4s"))) {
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
        const long peakC = q4::bench::PeakKiBInChild({"compress", in, file("rss.q4s")}, file("rss.txt"));
        const long peakD = q4::bench::PeakKiBInChild({"decompress", packed, file("rss.out")}, file("rss.txt"));
        std::printf("%-8s data: gzip -6 ratio %.1f:1; peak RSS beyond start: compress %ld KiB, decompress %ld KiB\n",
                    label.c_str(), ratio, peakC, peakD);
        for (const char* n : {"codec.q4s", "codec-zlib.q4s", "plain.q4s", "gzip.gz", "codec.out", "plain.out", "gzip.out", "rss.q4s",
                              "rss.out", "rss.txt"})
            std::filesystem::remove(file(n));
    }
    std::filesystem::remove_all(dir);
    std::printf("Targets: /zlib at most 1.10, /gzip below 1.00, peak RSS under 16384 KiB and flat.\n");
    return ok ? 0 : 1;
}
