// q4edit apply and q4edit diff as whole processes, side by side with their
// baselines in one run:
//   - apply of edits to 50 heroes of a 16 MiB save against one set of one hero
//     of the same save (both write their result to another file);
//   - diff of two 128 MiB compressed saves against the plain zlib inflate loop
//     on both plus `cmp -l` on the two decompressed files; and the peak memory
//     of diff beyond the tool's own start (that of `q4edit --version`), on a
//     16 MiB and a 128 MiB pair, which must stay flat.
// The saves are save-like files made from the fixture builder's filler, with
// 50 hero records spread over them.
//
// Usage: cli_bench [--runs N] [--dir DIR]. Each time is the best of N runs
// (default 3).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bench/support/BenchUtil.h"
#include "bench/support/PlainZlib.h"
#include "bench/support/SaveLike.h"

namespace {

using q4::bench::Die;
using q4::bench::RunProcess;
using q4::bench::TProcessRun;

// Times the editor's command-line tool on generated saves and checks the figures against fixed
// limits. Heroes describes the records to plant, the save writer and the plain compressor turn
// them into input files, and Tool starts each timed process and stops the benchmark on an
// unexpected exit code. TBest collects the best figures of a series, from which main forms the
// ratios and the memory difference. All files live in one temporary folder, created before the
// first measurement and deleted after the last, and large inputs go as soon as their part is done.
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kHeroes = 50;

// The planted records, the edit list and the set command all take their names from here, so an
// edit finds its hero by the same text. Two digits keep every name at seven characters.
std::string HeroName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "Hero %02d", i);
    return name;
}

// 50 heroes spread evenly over the save; changed makes B's version of them,
// with other levels, skills and spells for every fifth hero.
std::vector<q4::bench::TPlacedHero> Heroes(std::size_t size, bool changed) {
    std::vector<q4::bench::TPlacedHero> heroes;
    for (int i = 0; i < kHeroes; ++i) {
        q4::fixture::THeroSpec hero;
        hero.Name = HeroName(i);
        hero.Level = static_cast<std::uint16_t>(10 + i);
        hero.Experience = 1000 * i;
        hero.Class = static_cast<std::uint16_t>(i % 48);
        // The pattern repeats every 15 heroes and stays within a byte: the largest factor, 14,
        // gives 0xEE.
        hero.Spells.fill(static_cast<std::uint8_t>(0x11 * (i % 15)));
        hero.Marker = i % 2 ? q4::fixture::kMarkerExtended : q4::fixture::kMarkerStandard;
        if (changed && i % 5 == 0) {
            hero.Level += 1;
            hero.Skills[7] = 3;
            // Flipping the bit guarantees a difference whatever the fill was. The changed heroes
            // have fills 0x00, 0x55 and 0xAA, which become 0x40, 0x15 and 0xEA; setting the bit
            // instead would leave 0x55 as it was.
            hero.Spells[3] ^= 0x40;
        }
        // The integer division rounds down, so the last hero stays inside the file. For 16 MiB the
        // step is 335544 bytes: hero 1 lands at 339640 and hero 49 at 16445752, with 331464 bytes
        // left behind it.
        const std::size_t pos = (size / kHeroes) * static_cast<std::size_t>(i) + 4096;
        heroes.push_back({pos, hero});
    }
    return heroes;
}

// Returns the paths of the two compressed saves through a and b. Their plain forms are deleted at
// once, so the caller has just the compressed pair to remove.
void MakePair(const std::filesystem::path& dir, std::size_t mib, std::string& a, std::string& b) {
    const std::size_t size = mib * kMiB;
    const std::string plainA = (dir / "a.sav").string(), plainB = (dir / "b.sav").string();
    a = (dir / ("a" + std::to_string(mib) + ".q4s")).string();
    b = (dir / ("b" + std::to_string(mib) + ".q4s")).string();
    q4::bench::WriteSaveLike(plainA, size, Heroes(size, false));
    q4::bench::WriteSaveLike(plainB, size, Heroes(size, true));
    q4::bench::PlainCompress(plainA, a);
    q4::bench::PlainCompress(plainB, b);
    std::filesystem::remove(plainA);
    std::filesystem::remove(plainB);
}

// Wall and processor minima are kept independently and may come from different runs, while the
// peak is the highest seen. The huge starting values let the first run replace them.
struct TBest {
    double Wall = 1e30, Cpu = 1e30;
    long PeakKiB = 0;
    void Keep(double wall, double cpu, long peak = 0) {
        Wall = std::min(Wall, wall);
        Cpu = std::min(Cpu, cpu);
        PeakKiB = std::max(PeakKiB, peak);
    }
};

// The first element of args names the command in the error text, so args must not be empty.
TProcessRun Tool(const std::vector<std::string>& args, const std::string& out, int expectedExit = 0) {
    std::vector<std::string> all{Q4EDIT_PATH};
    all.insert(all.end(), args.begin(), args.end());
    const TProcessRun run = RunProcess(all, out);
    if (run.ExitCode != expectedExit) Die("q4edit " + args[0] + " exited with " + std::to_string(run.ExitCode));
    return run;
}

std::string Ms(const TBest& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.1f (%7.1f)", b.Wall * 1e3, b.Cpu * 1e3);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string base = std::filesystem::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A value that is not a number reads as 0 and is raised to 1. With no runs at all, both
        // sides would keep 1e30 and their ratio would come out as a passing 1.0.
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) base = argv[++i];
        else Die("usage: cli_bench [--runs N] [--dir DIR]");
    }
    std::string pattern = base + "/cli-bench-XXXXXX";
    // mkdtemp replaces the six X characters inside pattern itself, so the folder's path can be
    // taken from it only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) Die("cannot make a folder in " + base);
    const std::filesystem::path dir = pattern;
    const std::string out = (dir / "out.q4s").string();
    const std::string printed = (dir / "printed.txt").string();
    bool met = true;

    // ---- apply against set
    {
        const std::size_t size = 16 * kMiB;
        const std::string plain = (dir / "apply.sav").string(), save = (dir / "apply.q4s").string();
        q4::bench::WriteSaveLike(plain, size, Heroes(size, false));
        q4::bench::PlainCompress(plain, save);
        std::filesystem::remove(plain);
        const std::string edits = (dir / "edits.json").string();
        {
            // The inner block closes the stream, which writes out its buffer before apply reads
            // the file. Levels run from 60 to 109 against 10 to 59 in the save, so each edit
            // really changes its hero.
            std::ofstream e(edits);
            e << "[\n";
            for (int i = 0; i < kHeroes; ++i)
                e << "{\"Name\": \"" << HeroName(i) << "\", \"Level\": " << 60 + i
                  << ", \"Skills\": {\"Chaos Magic\": \"Expert\"}, \"Learn\": [" << i << "]}"
                  << (i + 1 < kHeroes ? ",\n" : "\n");
            e << "]\n";
        }
        TBest set, apply;
        for (int run = 0; run < runs; ++run) {
            // Both commands write to out and leave save untouched, so every round starts from the
            // same input. Alternating them spreads a drift in machine speed over both sides.
            const TProcessRun s = Tool({"set", save, HeroName(kHeroes / 2), "--level", "60", "--skill",
                                        "Chaos Magic=Expert", "--learn", "7", "-o", out},
                                       printed);
            set.Keep(s.Wall, s.Cpu);
            const TProcessRun a = Tool({"apply", save, edits, "-o", out}, printed);
            apply.Keep(a.Wall, a.Cpu);
        }
        const double ratio = apply.Wall / set.Wall;
        std::printf("q4edit apply: 16 MiB save, 50 heroes. Best of %d runs; wall ms, processor ms in brackets.\n",
                    runs);
        std::printf("  set, one hero (the 26th)       %s\n", Ms(set).c_str());
        std::printf("  apply, all 50 heroes           %s   apply/set %.3fx wall, %.3fx processor (target <= 1.10x)\n\n",
                    Ms(apply).c_str(), ratio, apply.Cpu / set.Cpu);
        if (ratio > 1.10) {
            met = false;
            std::printf("MISSED: apply/set %.3fx\n\n", ratio);
        }
        std::filesystem::remove(save);
    }

    // ---- diff against zlib + cmp, and its memory
    {
        const TProcessRun version = Tool({"--version"}, printed);
        std::printf("q4edit diff: two compressed saves, 50 heroes each, 10 of them changed. Best of %d runs.\n", runs);
        // Both sizes face the same fixed memory limit, so holding even one decompressed 128 MiB
        // save in memory would miss it.
        for (const std::size_t mib : {std::size_t{16}, std::size_t{128}}) {
            std::string a, b;
            MakePair(dir, mib, a, b);
            const std::string rawA = (dir / "a.raw").string(), rawB = (dir / "b.raw").string();
            TBest diff, baseline, inflate, cmp;
            for (int run = 0; run < runs; ++run) {
                // Exit code 4 is the expected result here, since the two saves differ; a plain 0
                // would end the benchmark.
                const TProcessRun d = Tool({"diff", a, b}, printed, 4);
                diff.Keep(d.Wall, d.Cpu, d.PeakKiB);
                const auto t0 = std::chrono::steady_clock::now();
                // std::clock counts this process's own processor time, which suits the inflate
                // loop because it runs here; cmp is a child and brings its own figure.
                const std::clock_t cpu0 = std::clock();
                q4::bench::PlainDecompress(a, rawA);
                q4::bench::PlainDecompress(b, rawB);
                const double inflateWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                const double inflateCpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
                inflate.Keep(inflateWall, inflateCpu);
                const TProcessRun c = RunProcess({"cmp", "-l", rawA, rawB}, printed);
                // cmp exits with 1 when files differ, 0 when they are equal and 2 on trouble, so
                // this also catches a pair made without differences.
                if (c.ExitCode != 1) Die("cmp did not find the differences");
                cmp.Keep(c.Wall, c.Cpu);
                // The sum is formed within one round before the best is taken. Rounds of 100 + 80
                // and 120 + 50 ms give 170, not the 150 that separate minima would add up to.
                baseline.Keep(inflateWall + c.Wall, inflateCpu + c.Cpu);
                std::filesystem::remove(rawA);
                std::filesystem::remove(rawB);
            }
            const double ratio = diff.Wall / baseline.Wall;
            const long memory = diff.PeakKiB - version.PeakKiB;
            std::printf("  %3zu MiB: diff                 %s   peak memory %ld KiB beyond the start (target < 32768)\n",
                        mib, Ms(diff).c_str(), memory);
            std::printf("           zlib inflate of both %s\n", Ms(inflate).c_str());
            std::printf("           cmp -l               %s\n", Ms(cmp).c_str());
            std::printf("           inflate + cmp        %s   diff/(inflate + cmp) %.3fx wall (target <= 1.50x)\n",
                        Ms(baseline).c_str(), ratio);
            if (ratio > 1.50 || memory >= 32 * 1024) {
                met = false;
                std::printf("MISSED: %zu MiB diff %.3fx, %ld KiB\n", mib, ratio, memory);
            }
            std::filesystem::remove(a);
            std::filesystem::remove(b);
        }
    }
    std::filesystem::remove_all(dir);
    // A missed target changes this closing line but not the exit status.
    std::printf(met ? "\nTime and memory targets met.\n" : "\nSome targets missed.\n");
    return 0;
}
