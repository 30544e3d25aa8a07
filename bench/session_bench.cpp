// The whole editing path through TEditingSession, as `q4edit set` runs it:
// open (decompress the ".q4s" into the working copy), find the hero, load it,
// store it, save (compress into the target through a temporary sibling, flushed
// and renamed) and close. Side by side, on the same file in the same run:
//   - the plain zlib loops: one raw-inflate pass and one raw-deflate pass file
//     to file (window bits -15, level -1, memory level 8, 16 KiB buffers,
//     crc32), which is the least any open and save must cost;
//   - gzip -dc followed by gzip -6, for reference;
//   - FindHeroRecord for a name the save does not hold (the bare and the
//     wrapped form: two full passes), as a share of the path's time;
//   - the peak resident memory of one whole path in a fresh process;
//   - the editor's Changes view on a save of 200 heroes: what keeping the
//     saved file's fields adds to the open (TrackChanges), and one Changes()
//     after edits of five heroes (the loaded hero's quiet store included).
// The saves are save-like files made from the fixture builder's filler, with a
// hero record near the end.
//
// Usage: session_bench [--runs N] [--sizes 1,16,128] [--dir DIR]
// Each time is the best of N runs (default 3).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/BenchUtil.h"
#include "bench/support/PlainZlib.h"
#include "bench/support/SaveLike.h"
#include "model/EditingSession.h"
#include "model/HeroRecord.h"
#include "model/SaveDiff.h"
#include "storage/FileStream.h"
#include "storage/USrchFileStream.h"
#include "storage/ZLibEx2.h"

namespace {

using q4::bench::Die;
using q4::bench::TFileDescriptor;
using q4::bench::PlainCompress;
using q4::bench::PlainDecompress;
using q4::bench::RunGzip;

constexpr std::size_t kMiB = 1u << 20;
constexpr char kHeroName[] = "Gorlag";
constexpr char kAbsentName[] = "Nobody Here";

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ------------------------------------------------------------ the saves

// A save of the given size with one hero record 4 KiB before the end.
void MakeSave(const std::string& name, std::size_t size) {
    q4::fixture::THeroSpec hero;
    hero.Name = kHeroName;
    hero.Level = 17;
    hero.Experience = 123456;
    hero.Spells.fill(0x5A);
    q4::bench::WriteSaveLike(name, size, {{size - 4096, hero}});
}

// ------------------------------------------------------------ flushing

// Forces a written file out to the disk, as a safe save does with its target
// before the rename; the plain loops leave that to the system.
void FlushToDisk(const std::string& name) {
    TFileDescriptor f(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.Handle < 0 || ::fsync(f.Handle) != 0) Die("cannot flush " + name);
}

// ------------------------------------------------------------ the whole path

class TQuietPrompts final : public q4::TUserPrompts {
public:
    q4::TMsgButton Message(const std::string& text, q4::TMsgKind, const std::vector<q4::TMsgButton>& buttons) override {
        last = text;
        return buttons.empty() ? q4::TMsgButton::Ok : buttons.front();
    }
    std::string last;
};

struct TPathTimes {
    double Open = 0, Find = 0, Save = 0, Close = 0;
    [[nodiscard]] double Total() const { return Open + Find + Save + Close; }
};


// Open, find and load, store and save, close: what `q4edit set SAVE NAME -o
// OUT` does, through the session's own calls.
TPathTimes WholePath(const std::string& save, const std::string& workingCopy, const std::string& target) {
    TPathTimes t;
    TQuietPrompts prompts;
    q4::TSessionOptions options;
    options.Backup = false;
    q4::TEditingSession session(prompts, options);
    auto t0 = Clock::now();
    if (!session.DecompressFile(save, workingCopy)) Die(prompts.last);
    if (!session.OpenWorkingCopy(workingCopy, save)) Die(prompts.last);
    t.Open = Since(t0);

    t0 = Clock::now();
    if (!session.FindHero(kHeroName)) Die("hero not found: " + prompts.last);
    session.Values().Numbers[q4::THeroNumber::Level] = "18";
    t.Find = Since(t0);

    t0 = Clock::now();
    if (!session.WriteTo(target, true)) Die(prompts.last);
    t.Save = Since(t0);

    t0 = Clock::now();
    session.Close();
    std::filesystem::remove(workingCopy);
    t.Close = Since(t0);
    return t;
}

// ------------------------------------------------------------ the Changes view

constexpr int kChangesHeroes = 200, kEditedHeroes = 5;

// A save of the given size with kChangesHeroes records spread over it.
void MakeManyHeroesSave(const std::string& name, std::size_t size) {
    std::vector<q4::bench::TPlacedHero> heroes;
    for (int i = 0; i < kChangesHeroes; ++i) {
        q4::fixture::THeroSpec hero;
        hero.Name = "Hero " + std::to_string(1000 + i);
        hero.Level = 9;
        heroes.push_back({4096 + (size - 8192) / kChangesHeroes * static_cast<std::size_t>(i), hero});
    }
    q4::bench::WriteSaveLike(name, size, heroes);
}

struct TChangesTimes {
    double OpenPlain = 1e30, OpenTracked = 1e30, Changes = 1e30;
    std::size_t Changed = 0;
};

double TimedOpen(q4::TEditingSession& session, const std::string& workingCopy, const std::string& name) {
    const auto t0 = Clock::now();
    if (!session.OpenWorkingCopy(workingCopy, name)) Die("cannot open " + workingCopy);
    return Since(t0);
}

// The open with and without TrackChanges, then Changes() after five heroes
// were edited (the last one still loaded, its level typed on the page).
void MeasureChanges(const std::string& workingCopy, int round, TChangesTimes& best) {
    TQuietPrompts prompts;
    {
        q4::TEditingSession plain(prompts);
        best.OpenPlain = std::min(best.OpenPlain, TimedOpen(plain, workingCopy, workingCopy));
    }
    q4::TSessionOptions options;
    options.TrackChanges = true;
    q4::TEditingSession session(prompts, options);
    best.OpenTracked = std::min(best.OpenTracked, TimedOpen(session, workingCopy, workingCopy));
    const std::vector<q4::THeroRecordInfo> heroes = session.ScanHeroes();
    if (heroes.size() < static_cast<std::size_t>(kChangesHeroes)) Die("the save holds too few heroes");
    for (int i = 0; i < kEditedHeroes; ++i) {
        if (!session.LoadHeroAt(heroes[heroes.size() * static_cast<std::size_t>(i) / kEditedHeroes]))
            Die(prompts.last);
        // Another level each round: the copy keeps the last round's.
        session.Values().Numbers[q4::THeroNumber::Level] = std::to_string(30 + round);
        session.MarkUnsaved();
    }
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        const std::optional<q4::TSaveFieldsDiff> changes = session.Changes();
        best.Changes = std::min(best.Changes, Since(t0));
        if (!changes || changes->Heroes.size() != static_cast<std::size_t>(kEditedHeroes))
            Die("the changes do not list the heroes edited");
        best.Changed = changes->Heroes.size();
    }
    // The edits stay in this private copy: the next round opens it as it is.
    session.Close();
}

// Two full passes: neither the bare nor the wrapped name is there.
double AbsentLookup(const std::string& workingCopy) {
    q4::TSrchFileStream stream(workingCopy, q4::fmOpenRead | q4::fmShareDenyWrite);
    std::string name = kAbsentName;
    const auto t0 = Clock::now();
    if (q4::FindHeroRecord(stream, name) != -1) Die("the absent name was found");
    return Since(t0);
}

// ------------------------------------------------------------ memory

// Child mode: one whole path in a fresh process; prints its peak memory.
int MeasureChild(const std::string& save, const std::string& workingCopy, const std::string& target) {
    return q4::bench::PrintPeakKiB([&] { (void)WholePath(save, workingCopy, target); });
}

// Wall time and processor time (user + system, of this process and of the
// children it waited for) of one call. The machine may be shared: processor
// time shows the work itself when the wall time is stretched by others.
struct TCost {
    double Wall = 1e30, Cpu = 1e30;
    void KeepBest(const TCost& c) {
        Wall = std::min(Wall, c.Wall);
        Cpu = std::min(Cpu, c.Cpu);
    }
};

double CpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        ::getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

TCost Cost(const std::function<void()>& f) {
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    f();
    return {Since(t0), CpuSeconds() - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--measure-rss") return MeasureChild(argv[2], argv[3], argv[4]);

    q4::bench::TRunOptions options;
    std::string base = std::filesystem::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        if (options.Take(argc, argv, i)) continue;
        if (std::string(argv[i]) == "--dir" && i + 1 < argc)
            base = argv[++i];
        else
            Die("usage: session_bench [--runs N] [--sizes 1,16,128] [--dir DIR]");
    }
    const int runs = options.Runs;
    std::string dirPattern = base + "/session-bench-XXXXXX";
    if (::mkdtemp(dirPattern.data()) == nullptr) Die("cannot make a folder in " + base);
    const std::filesystem::path dir = dirPattern;

    std::printf("Whole path through the editing session (open, find, load, store, save, close) against\n"
                "plain zlib inflate + deflate on the same file. Best of %d runs; wall ms, processor ms in\n"
                "brackets.\n\n",
                runs);
    bool met = true;
    std::vector<std::string> notes;
    for (const std::size_t mib : options.SizesMiB) {
        const std::string plain = (dir / "save.sav").string();
        const std::string save = (dir / "save.q4s").string();
        const std::string workingCopy = (dir / "working.tmp").string();
        const std::string target = (dir / "out.q4s").string();
        const std::string scratch = (dir / "scratch.bin").string();
        const std::string scratchGz = (dir / "scratch.gz").string();
        MakeSave(plain, mib * kMiB);
        PlainCompress(plain, save);
        const double ratio = static_cast<double>(std::filesystem::file_size(plain)) /
                             static_cast<double>(std::filesystem::file_size(save));

        TPathTimes steps{1e30, 1e30, 1e30, 1e30};
        TCost path, inflateC, deflateC, flushC, gzipC, absentC;
        for (int run = 0; run < runs; ++run) {
            TPathTimes t;
            const TCost c = Cost([&] { t = WholePath(save, workingCopy, target); });
            if (c.Wall < path.Wall) steps = t;
            path.KeepBest(c);
            inflateC.KeepBest(Cost([&] { PlainDecompress(save, scratch); }));
            deflateC.KeepBest(Cost([&] { PlainCompress(scratch, scratchGz); }));
            flushC.KeepBest(Cost([&] { FlushToDisk(scratchGz); }));
            gzipC.KeepBest(Cost([&] {
                RunGzip({"-dc", save}, scratch);
                RunGzip({"-6", "-c", scratch}, scratchGz);
            }));
            absentC.KeepBest(Cost([&] { (void)AbsentLookup(plain); }));
        }
        const long peak = q4::bench::PeakKiBInChild({save, workingCopy, target}, (dir / "rss.txt").string());
        const TCost zlib{inflateC.Wall + deflateC.Wall, inflateC.Cpu + deflateC.Cpu};
        const double wallRatio = path.Wall / zlib.Wall, cpuRatio = path.Cpu / zlib.Cpu;
        const double absentShare = absentC.Wall / path.Wall;
        auto ms = [](const TCost& c) {
            char text[64];
            std::snprintf(text, sizeof text, "%8.1f (%7.1f)", c.Wall * 1e3, c.Cpu * 1e3);
            return std::string(text);
        };
        std::printf("%zu MiB save, gzip -6 ratio %.1f:1, hero 4 KiB before the end\n", mib, ratio);
        std::printf("  whole path                %s   open %.1f, find+load %.1f, store+save %.1f, close %.1f\n",
                    ms(path).c_str(), steps.Open * 1e3, steps.Find * 1e3, steps.Save * 1e3, steps.Close * 1e3);
        std::printf("  zlib inflate              %s\n", ms(inflateC).c_str());
        std::printf("  zlib deflate              %s\n", ms(deflateC).c_str());
        std::printf("  zlib inflate + deflate    %s   path/zlib %.3fx wall, %.3fx processor (target <= 1.10x)\n",
                    ms(zlib).c_str(), wallRatio, cpuRatio);
        const TCost flushed{zlib.Wall + flushC.Wall, zlib.Cpu + flushC.Cpu};
        std::printf("  the same + flushing       %s   path/zlib %.3fx wall with the flush a safe save adds\n",
                    ms(flushed).c_str(), path.Wall / flushed.Wall);
        std::printf("  gzip -dc + gzip -6        %s   path/gzip %.3fx wall (reference)\n", ms(gzipC).c_str(),
                    path.Wall / gzipC.Wall);
        std::printf("  FindHeroRecord, absent   %s   %.1f%% of the path (target < 10%%)\n", ms(absentC).c_str(),
                    absentShare * 100);
        std::printf("  peak memory of the path   %ld KiB above the process's start\n\n", peak);
        if (wallRatio > 1.10) {
            met = false;
            notes.push_back(std::to_string(mib) + " MiB: path/zlib " + std::to_string(wallRatio) + "x wall (" +
                            std::to_string(cpuRatio) + "x processor)");
        }
        if (absentShare >= 0.10) {
            met = false;
            notes.push_back(std::to_string(mib) + " MiB: absent-name lookup at " + std::to_string(absentShare * 100) +
                            "% of the path");
        }
        for (const auto& f : {plain, save, workingCopy, target, scratch, scratchGz})
            std::filesystem::remove(f);

        const std::string many = (dir / "many.tmp").string();
        MakeManyHeroesSave(many, mib * kMiB);
        TChangesTimes changes;
        for (int run = 0; run < runs; ++run) MeasureChanges(many, run, changes);
        std::printf("  Changes view, %d heroes    open %.1f ms, with TrackChanges %.1f ms (+%.1f); Changes() after "
                    "%d edited heroes %.2f ms (%zu heroes listed)\n\n",
                    kChangesHeroes, changes.OpenPlain * 1e3, changes.OpenTracked * 1e3,
                    (changes.OpenTracked - changes.OpenPlain) * 1e3, kEditedHeroes, changes.Changes * 1e3,
                    changes.Changed);
        std::filesystem::remove(many);
    }
    std::filesystem::remove_all(dir);
    if (met) {
        std::printf("Time targets met.\n");
    } else {
        for (const auto& n : notes) std::printf("MISSED: %s\n", n.c_str());
    }
    return 0;
}
