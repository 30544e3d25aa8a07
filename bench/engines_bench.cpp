// The deflate engines and q4edit against the usual gzip tools, side by side in
// one run on a 128 MiB save-like save (gzip -6 packs it about 4:1):
//   - compression and decompression file to file in this process through
//     TgZip on each engine of the build (ISA-L, zlib), and as whole processes
//     through q4edit pack / unpack (the default engine), gzip -6, pigz -6 -p 2
//     and igzip -2; with the size of each member;
//   - the whole edit path, q4edit set of one hero of the compressed save,
//     against pigz -dc | pigz -6 -p 2;
//   - q4edit hero of an absent name in the uncompressed save, and Find Hero's
//     lookup of it alone (FindHeroRecord in this process, the file opened as
//     the working copy is), against LC_ALL=C grep -c -F -i -a of the name.
// The tools take turns within each round, so a busy machine slows them alike;
// each keeps its best time. Prints the ratios the codec is held to.
//
// Usage: engines_bench [--runs N] [--mib M]   (default 5 rounds, 128 MiB)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "bench/support/BenchUtil.h"
#include "bench/support/SaveLike.h"
#include "model/HeroRecord.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/ZLibEx2.h"

namespace {

using q4::bench::Die;
using q4::bench::RunProcess;
using q4::bench::SameFiles;

constexpr char kHeroName[] = "Gorlag the Tall";
constexpr char kAbsentName[] = "Nobody at all";

// Every timed run starts with nothing of the earlier runs waiting to be
// written: q4edit flushes what it writes before it renames it, and on ext4
// that flush would also carry the outputs the tools before it left in the
// page cache.
void SettleDisk() { ::sync(); }

double Seconds(const std::function<void()>& f) {
    SettleDisk();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Codec(q4::TDeflateEngine engine, q4::TCodecOperation operation, const std::string& in, const std::string& out) {
    q4::TFileStream input(in, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream output(out, q4::fmCreate);
    q4::TgZip codec(engine);
    q4::RunCodec(codec, operation, input, output);
}

// A whole process; dies unless it exits with one of the expected codes.
double Process(const std::vector<std::string>& args, const std::string& out, std::vector<int> codes = {0}) {
    SettleDisk();
    const q4::bench::TProcessRun run = RunProcess(args, out);
    if (std::find(codes.begin(), codes.end(), run.ExitCode) == codes.end())
        Die(args[0] + " " + args[1] + " exited with " + std::to_string(run.ExitCode));
    return run.Wall;
}


}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::size_t mib = 128;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--mib" && i + 1 < argc)
            mib = static_cast<std::size_t>(std::atol(argv[++i]));
        else
            Die("usage: engines_bench [--runs N] [--mib M]");
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "q4enginesbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    auto file = [&dir](const std::string& n) { return (dir / n).string(); };
    const std::string plain = file("save.tmp"), packed = file("save.q4s");

    q4::bench::TPlacedHero hero;
    hero.Pos = (mib << 20) / 2 + 1;
    hero.Hero.Name = kHeroName;
    hero.Hero.Level = 12;
    q4::bench::WriteSaveLike(plain, mib << 20, {hero});
    Process({Q4EDIT_PATH, "pack", plain, packed}, "/dev/null");

    const std::vector<q4::TDeflateEngine> engines = q4::BuiltDeflateEngines();
    std::map<std::string, double> best;
    auto keep = [&best](const std::string& what, double seconds) {
        const auto it = best.find(what);
        if (it == best.end() || seconds < it->second) best[what] = seconds;
    };
    for (int round = 0; round < runs; ++round) {
        for (const q4::TDeflateEngine engine : engines) {
            const std::string name(q4::DeflateEngineName(engine));
            keep("compress " + name, Seconds([&] { Codec(engine, q4::TCodecOperation::Compress, plain, file(name + ".q4s")); }));
            keep("decompress " + name,
                 Seconds([&] { Codec(engine, q4::TCodecOperation::Decompress, packed, file(name + ".out")); }));
        }
        keep("q4edit pack", Process({Q4EDIT_PATH, "pack", plain, file("pack.q4s")}, "/dev/null"));
        keep("gzip -6", Process({"gzip", "-6", "-c", plain}, file("gzip.gz")));
        keep("pigz -6 -p 2", Process({"pigz", "-6", "-p", "2", "-c", plain}, file("pigz.gz")));
        keep("igzip -2", Process({"igzip", "-2", "-c", plain}, file("igzip.gz")));

        keep("q4edit unpack", Process({Q4EDIT_PATH, "unpack", packed, file("unpack.out")}, "/dev/null"));
        keep("gzip -dc", Process({"gzip", "-dc", packed}, file("gzip.out")));
        keep("pigz -dc", Process({"pigz", "-dc", packed}, file("pigz.out")));
        keep("igzip -dc", Process({"igzip", "-dc", packed}, file("igzip.out")));
        // What writing the content so that it survives a power failure costs
        // by itself, as q4edit writes every output.
        keep("dd conv=fdatasync (copy)",
             Process({"dd", "if=" + plain, "of=" + file("dd.out"), "bs=1M", "conv=fdatasync", "status=none"},
                     "/dev/null"));

        keep("q4edit set", Process({Q4EDIT_PATH, "set", packed, kHeroName, "--level", std::to_string(13 + round % 2),
                                    "-o", file("set.q4s")},
                                   "/dev/null"));
        keep("pigz -dc | pigz -6 -p 2",
             Process({"sh", "-c", "pigz -dc \"$1\" | pigz -6 -p 2", "sh", packed}, file("pipe.gz")));

        keep("FindHeroRecord (absent)", Seconds([&] {
                 q4::TSrchFileStream stream(plain, q4::fmOpenReadWrite | q4::fmShareDenyWrite);
                 std::string name = kAbsentName;
                 if (q4::FindHeroRecord(stream, name) != -1) Die("found a hero that is not there");
             }));
        // Both through a shell, which takes q4edit's not-found message off
        // the terminal.
        keep("q4edit hero (absent)",
             Process({"sh", "-c", "\"$0\" hero \"$1\" \"$2\" 2>/dev/null", Q4EDIT_PATH, plain, kAbsentName},
                     "/dev/null", {3}));
        keep("grep -c -F -i -a",
             Process({"sh", "-c", "LC_ALL=C grep -c -F -i -a \"$1\" \"$0\" 2>/dev/null", plain, kAbsentName},
                     "/dev/null", {1}));
    }

    // Every output must be right before its time means anything.
    bool ok = true;
    for (const q4::TDeflateEngine engine : engines) {
        const std::string name(q4::DeflateEngineName(engine));
        Process({"gzip", "-t", file(name + ".q4s")}, "/dev/null");
        ok = ok && SameFiles(file(name + ".out"), plain);
    }
    for (const char* out : {"unpack.out", "gzip.out", "pigz.out", "igzip.out"}) ok = ok && SameFiles(file(out), plain);
    Process({"gzip", "-t", file("pack.q4s")}, "/dev/null");
    Process({"gzip", "-t", file("set.q4s")}, "/dev/null");
    if (!ok) Die("an output differs from the save");

    auto size = [&](const std::string& n) { return static_cast<double>(std::filesystem::file_size(file(n))); };
    const double gzipSize = size("gzip.gz");
    std::printf("Deflate engines and tools: %zu MiB save-like save (gzip -6 ratio %.1f:1), best of %d rounds, ms\n", mib,
                static_cast<double>(mib << 20) / gzipSize, runs);
    auto row = [&](const std::string& what, const std::string& member) {
        std::printf("  %-28s %9.1f", what.c_str(), best[what] * 1e3);
        if (!member.empty()) std::printf("   %8.2f MB  %5.3fx gzip -6's size", size(member) / 1e6, size(member) / gzipSize);
        std::printf("\n");
    };
    for (const q4::TDeflateEngine engine : engines) {
        const std::string name(q4::DeflateEngineName(engine));
        row("compress " + name, name + ".q4s");
    }
    row("q4edit pack", "pack.q4s");
    row("gzip -6", "gzip.gz");
    row("pigz -6 -p 2", "pigz.gz");
    row("igzip -2", "igzip.gz");
    for (const q4::TDeflateEngine engine : engines) row("decompress " + std::string(q4::DeflateEngineName(engine)), "");
    for (const char* what : {"q4edit unpack", "gzip -dc", "pigz -dc", "igzip -dc", "dd conv=fdatasync (copy)", "q4edit set", "pigz -dc | pigz -6 -p 2",
                             "q4edit hero (absent)", "FindHeroRecord (absent)", "grep -c -F -i -a"})
        row(what, "");

    auto ratio = [&](const char* label, double value, double target) {
        std::printf("  %-52s %6.3fx  (target <= %.2fx)%s\n", label, value, target, value <= target ? "" : "  MISSED");
    };
    std::printf("Ratios:\n");
    ratio("q4edit pack / pigz -6 -p 2 (time)", best["q4edit pack"] / best["pigz -6 -p 2"], 0.25);
    ratio("q4edit pack / gzip -6 (member size)", size("pack.q4s") / gzipSize, 1.02);
    ratio("q4edit unpack / pigz -dc (time)", best["q4edit unpack"] / best["pigz -dc"], 0.5);
    ratio("q4edit set / pigz -dc | pigz -6 -p 2 (time)", best["q4edit set"] / best["pigz -dc | pigz -6 -p 2"], 0.35);
    ratio("q4edit hero (absent) / grep -c -F -i -a (time)", best["q4edit hero (absent)"] / best["grep -c -F -i -a"], 1.0);
    std::printf("  %-52s %6.3fx\n", "igzip -dc / pigz -dc (time; igzip does not flush)",
                best["igzip -dc"] / best["pigz -dc"]);
    std::printf("  %-52s %6.3fx\n", "dd conv=fdatasync / pigz -dc (time)",
                best["dd conv=fdatasync (copy)"] / best["pigz -dc"]);
    std::printf("  %-52s %6.3fx\n", "FindHeroRecord (absent) / grep -c -F -i -a (time)",
                best["FindHeroRecord (absent)"] / best["grep -c -F -i -a"]);
    if (engines.size() > 1) {
        std::printf("  zlib engine / ISA-L engine: compress %.2fx, decompress %.2fx, member size %.3fx\n",
                    best["compress zlib"] / best["compress isa-l"], best["decompress zlib"] / best["decompress isa-l"],
                    size("zlib.q4s") / size("isa-l.q4s"));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
