// q4edit against the gzip tools it is held to, as whole processes on a
// 128 MiB save-like save (gzip -6 packs it about 4:1), in paired runs: in
// each round every pair runs once, ours first and then its peer, and each
// ratio is the median of the rounds' ratios, printed with its spread (the
// lowest and highest round), so that a machine whose speed drifts slows both
// sides of a pair alike. Every run starts after a sync, so that no run pays
// for the writes of the one before.
//   - q4edit pack      against igzip -2 with a flush of its output (q4edit
//                      flushes every output before it takes its name), and
//                      the member's size against igzip -2's;
//   - q4edit unpack    against igzip -dc with a flush;
//   - q4edit set       (one hero of the compressed save) against
//                      pigz -dc | pigz -6 -p 2;
//   - q4edit hero      of an absent name in the uncompressed save against
//                      LC_ALL=C grep -c -F -i -a of the name;
// then, once each for reference, the codec in this process on each engine
// of the build, gzip -6 (the size every member is compared with) and
// pigz -6 -p 2; and the peak memory of q4edit pack and unpack on saves of
// 1 MiB to 1 GiB, which must stay flat.
//
// q4edit compresses on every core it may use, and a peer like pigz -p 2 does
// too: on a busy machine such a pair measures the other programs, not the two
// sides. So the benchmark measures how busy other programs kept the cores it
// runs on during the rounds (the cores' busy time less the time of its own
// runs), and does not report a ratio against a multi-threaded peer when they
// kept more than 0.3 of those cores busy, nor when the machine's 1-minute load
// average was above 1.5 before it started (only when the run may use every
// core: that average counts them all). The runs' own load does not count,
// which a load average taken after them would. Run it under taskset to
// measure on fewer cores (bench/run.sh does with BENCH_CPUS=0,1).
//
// Usage: engines_bench [--runs N] [--mib M] [--memory-mib 1,128,1024|none]
//                      [--ours "wine q4edit.exe"]
//                      (default 7 rounds, 128 MiB, this build's q4edit; --ours
//                      times another q4edit against the same peers, such as
//                      the Windows build under Wine)
//        engines_bench generate FILE [MIB]    only writes the save-like save it
//                                             measures (uncompressed), for timing
//                                             tools by hand

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/support/BenchUtil.h"
#include "bench/support/SaveLike.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/ZLibEx2.h"

namespace {

using q4::bench::Die;
using q4::bench::RunProcess;
using q4::bench::SameFiles;

constexpr char kHeroName[] = "Gorlag the Tall";
constexpr char kAbsentName[] = "Nobody at all";
// Above this 1-minute load before the rounds, or with other programs keeping
// more than this many of the cores the runs use busy during them, a ratio
// against a multi-threaded peer means little on a 2-core machine.
constexpr double kQuietLoad = 1.5;
constexpr double kQuietOthers = 0.3;

// The uncompressed save the benchmark measures: save-like data of the given
// size with one hero in its middle.
void WriteBenchSave(const std::string& name, std::size_t mib) {
    q4::bench::TPlacedHero hero;
    hero.Pos = (mib << 20) / 2 + 1;
    hero.Hero.Name = kHeroName;
    hero.Hero.Level = 12;
    q4::bench::WriteSaveLike(name, mib << 20, {hero});
}

// Busy seconds (all but idle and waiting for the disk) of the cores in mask
// since the system started, from /proc/stat; time the hypervisor gave to
// other machines counts as busy.
double BusySeconds(const cpu_set_t& mask) {
    std::ifstream in("/proc/stat");
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double busy = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        if (cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &mask)) busy += (user + nice + system + irq + softirq + steal) / tick;
    }
    return busy;
}

// This process's own user and system seconds so far (the sync before each run).
double OwnSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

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

// A whole process; dies unless it exits with one of the expected codes.
q4::bench::TProcessRun Process(const std::vector<std::string>& args, const std::string& out,
                               std::vector<int> codes = {0}) {
    SettleDisk();
    const q4::bench::TProcessRun run = RunProcess(args, out);
    if (std::find(codes.begin(), codes.end(), run.ExitCode) == codes.end())
        Die(args[0] + " " + args[1] + " exited with " + std::to_string(run.ExitCode));
    return run;
}

// The user and system seconds of every run timed so far.
double gRunsCpu = 0;

double Wall(const std::vector<std::string>& args, const std::string& out, std::vector<int> codes = {0}) {
    const q4::bench::TProcessRun run = Process(args, out, std::move(codes));
    gRunsCpu += run.Cpu;
    return run.Wall;
}

// A shell line with its arguments as $1, $2, ...
std::vector<std::string> Shell(const std::string& line, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sh", "-c", line, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void Codec(q4::TDeflateEngine engine, q4::TCodecOperation operation, const std::string& in, const std::string& out) {
    q4::TFileStream input(in, q4::fmOpenRead | q4::fmShareDenyWrite);
    q4::TFileStream output(out, q4::fmCreate);
    q4::TgZip codec(engine);
    q4::RunCodec(codec, operation, input, output);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One comparison: our command and its peer, run in turn, and their times.
struct TPair {
    TPair(std::string ours, std::string peer, bool peerThreaded, double target, std::function<double(int)> runOurs,
          std::function<double(int)> runPeer)
        : Ours(std::move(ours)), Peer(std::move(peer)), PeerThreaded(peerThreaded), Target(target),
          RunOurs(std::move(runOurs)), RunPeer(std::move(runPeer)) {}
    std::string Ours, Peer;
    bool PeerThreaded;
    double Target;
    std::function<double(int round)> RunOurs, RunPeer;
    std::vector<double> OursSeconds, PeerSeconds, Ratios;
};

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) Die("--ours needs a command");
    return words;
}

// The timed q4edit's command with the given arguments.
std::vector<std::string> With(std::vector<std::string> command, const std::vector<std::string>& args) {
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::vector<std::size_t> SizeList(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "generate") {
        WriteBenchSave(argv[2], argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 128);
        return 0;
    }
    int runs = 7;
    std::size_t mib = 128;
    std::vector<std::size_t> memoryMiB{1, 128, 1024};
    std::vector<std::string> ours{Q4EDIT_PATH};  // the q4edit timed, as a command's words
    bool thisBuild = true;                       // the targets are this build's
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--mib" && i + 1 < argc)
            mib = static_cast<std::size_t>(std::atol(argv[++i]));
        else if (arg == "--memory-mib" && i + 1 < argc) {
            const std::string list = argv[++i];
            memoryMiB = list == "none" ? std::vector<std::size_t>{} : SizeList(list);
        } else if (arg == "--ours" && i + 1 < argc)
            ours = Words(argv[++i]), thisBuild = false;
        else
            Die("usage: engines_bench [--runs N] [--mib M] [--memory-mib 1,128,1024|none] [--ours COMMAND] | "
                "generate FILE [MIB]");
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "q4enginesbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    auto file = [&dir](const std::string& n) { return (dir / n).string(); };
    const std::string plain = file("save.tmp"), packed = file("save.q4s");
    WriteBenchSave(plain, mib);
    Wall({Q4EDIT_PATH, "pack", plain, packed}, "/dev/null");

    const double loadBefore = LoadAverage();
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) Die("sched_getaffinity failed");
    const int usableCores = CPU_COUNT(&cores);
    const long machineCores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const double busyBefore = BusySeconds(cores), ownBefore = OwnSeconds(), runsBefore = gRunsCpu;
    const auto roundsStart = std::chrono::steady_clock::now();
    std::vector<TPair> pairs;
    pairs.emplace_back("q4edit pack", "igzip -2 + flush", false, 0.6,
                     [&](int) { return Wall(With(ours, {"pack", plain, file("pack.q4s")}), "/dev/null"); },
                     [&](int) {
                         return Wall(Shell("igzip -2 -c \"$1\" > \"$2\" && sync \"$2\"", {plain, file("igzip.gz")}),
                                     "/dev/null");
                     });
    pairs.emplace_back("q4edit unpack", "igzip -dc + flush", false, 1.0,
                     [&](int) { return Wall(With(ours, {"unpack", packed, file("unpack.out")}), "/dev/null"); },
                     [&](int) {
                         return Wall(Shell("igzip -dc \"$1\" > \"$2\" && sync \"$2\"", {packed, file("igzip.out")}),
                                     "/dev/null");
                     });
    pairs.emplace_back("q4edit set", "pigz -dc | pigz -6 -p 2", true, 0.3,
                     [&](int round) {
                         return Wall(With(ours, {"set", packed, kHeroName, "--level", std::to_string(13 + round % 2),
                                                 "-o", file("set.q4s")}),
                                     "/dev/null");
                     },
                     [&](int) {
                         return Wall(Shell("pigz -dc \"$1\" | pigz -6 -p 2", {packed}), file("pipe.gz"));
                     });
    // Both through a shell, which takes q4edit's not-found message off the
    // terminal.
    pairs.emplace_back("q4edit hero (absent)", "grep -c -F -i -a", false, 1.0,
                     [&](int) {
                         return Wall(Shell("\"$@\" 2>/dev/null", With(ours, {"hero", plain, kAbsentName})), "/dev/null",
                                     {3});
                     },
                     [&](int) {
                         return Wall(Shell("LC_ALL=C grep -c -F -i -a \"$2\" \"$1\"", {plain, kAbsentName}),
                                     "/dev/null", {1});
                     });
    for (int round = 0; round < runs; ++round) {
        for (TPair& pair : pairs) {
            const double ours = pair.RunOurs(round);
            const double peer = pair.RunPeer(round);
            pair.OursSeconds.push_back(ours);
            pair.PeerSeconds.push_back(peer);
            pair.Ratios.push_back(ours / peer);
        }
    }
    const double roundsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - roundsStart).count();
    const double ownCpu = gRunsCpu - runsBefore + OwnSeconds() - ownBefore;
    const double othersLoad = std::max(0.0, (BusySeconds(cores) - busyBefore - ownCpu) / roundsSeconds);
    const double loadAfter = LoadAverage();

    // Once each, for reference: the codec in this process on each engine,
    // and the multi-threaded and the slow tools.
    const std::vector<q4::TDeflateEngine> engines = q4::BuiltDeflateEngines();
    std::vector<std::pair<std::string, double>> once;
    for (const q4::TDeflateEngine engine : engines) {
        const std::string name(q4::DeflateEngineName(engine));
        once.emplace_back("compress " + name + " (in process)", Seconds([&] {
                              Codec(engine, q4::TCodecOperation::Compress, plain, file(name + ".q4s"));
                          }));
        once.emplace_back("decompress " + name + " (in process)", Seconds([&] {
                              Codec(engine, q4::TCodecOperation::Decompress, packed, file(name + ".out"));
                          }));
    }
    once.emplace_back("q4edit --version (its start)", Wall(With(ours, {"--version"}), "/dev/null"));
    once.emplace_back("gzip -6", Wall({"gzip", "-6", "-c", plain}, file("gzip.gz")));
    once.emplace_back("pigz -6 -p 2", Wall({"pigz", "-6", "-p", "2", "-c", plain}, file("pigz.gz")));

    // Peak memory of a whole q4edit process, pack and unpack, by the save's size.
    std::vector<std::pair<std::size_t, std::pair<long, long>>> peaks;
    for (const std::size_t size : memoryMiB) {
        const std::string in = file("memory.tmp"), gz = file("memory.q4s");
        WriteBenchSave(in, size);
        const long pack = Process(With(ours, {"pack", in, gz}), "/dev/null").PeakKiB;
        const long unpack = Process(With(ours, {"unpack", gz, file("memory.out")}), "/dev/null").PeakKiB;
        if (!SameFiles(file("memory.out"), in)) Die("unpack of the " + std::to_string(size) + " MiB save differs");
        peaks.push_back({size, {pack, unpack}});
        for (const char* n : {"memory.tmp", "memory.q4s", "memory.out"}) std::filesystem::remove(file(n));
    }

    // Every output must be right before its time means anything.
    bool ok = true;
    for (const q4::TDeflateEngine engine : engines) {
        const std::string name(q4::DeflateEngineName(engine));
        Wall({"gzip", "-t", file(name + ".q4s")}, "/dev/null");
        ok = ok && SameFiles(file(name + ".out"), plain);
    }
    for (const char* out : {"unpack.out", "igzip.out"}) ok = ok && SameFiles(file(out), plain);
    for (const char* gz : {"pack.q4s", "set.q4s", "igzip.gz", "pipe.gz"}) Wall({"gzip", "-t", file(gz)}, "/dev/null");
    Wall(Shell("gzip -dc \"$1\" | cmp -s - \"$2\"", {file("pack.q4s"), plain}), "/dev/null");
    if (!ok) Die("an output differs from the save");

    auto size = [&](const std::string& n) { return static_cast<double>(std::filesystem::file_size(file(n))); };
    const double gzipSize = size("gzip.gz");
    // Only the load the runs did not make themselves counts.
    const bool wholeMachine = usableCores >= machineCores;
    std::string busy;  // why the machine was too busy for a ratio against a multi-threaded peer
    char text[96];
    if (othersLoad > kQuietOthers) {
        std::snprintf(text, sizeof text, "others kept %.2f cores busy > %.1f", othersLoad, kQuietOthers);
        busy = text;
    } else if (wholeMachine && loadBefore > kQuietLoad) {
        std::snprintf(text, sizeof text, "load %.2f before > %.1f", loadBefore, kQuietLoad);
        busy = text;
    }
    std::printf("q4edit against the gzip tools: %zu MiB save-like save (gzip -6 ratio %.1f:1), %d paired rounds\n", mib,
                static_cast<double>(mib << 20) / gzipSize, runs);
    std::string command;
    for (const std::string& word : ours) command += (command.empty() ? "" : " ") + word;
    std::printf("q4edit: %s%s\n", command.c_str(), thisBuild ? "" : " (the targets are this build's: not judged)");
    std::printf("Runs on %d of the machine's %ld cores; other programs kept %.2f of them busy during the rounds\n",
                usableCores, machineCores, othersLoad);
    std::printf("Load average (1 minute, whole machine): %.2f before, %.2f after (the runs' own load included)\n",
                loadBefore, loadAfter);
    std::printf("  %-22s %-24s %9s %9s %8s %17s %8s\n", "ours", "peer", "ours ms", "peer ms", "ratio", "spread", "target");
    for (const TPair& p : pairs) {
        std::printf("  %-22s %-24s %9.1f %9.1f ", p.Ours.c_str(), p.Peer.c_str(), Median(p.OursSeconds) * 1e3,
                    Median(p.PeerSeconds) * 1e3);
        const double ratio = Median(p.Ratios);
        if (p.PeerThreaded && !busy.empty()) {
            std::printf("%8s %17s  <= %.2fx  not reported against a multi-threaded peer: %s\n", "-", "-", p.Target,
                        busy.c_str());
            continue;
        }
        std::printf("%7.3fx %7.3fx-%.3fx  <= %.2fx%s\n", ratio, *std::min_element(p.Ratios.begin(), p.Ratios.end()),
                    *std::max_element(p.Ratios.begin(), p.Ratios.end()), p.Target,
                    ratio <= p.Target || !thisBuild ? "" : "  MISSED");
    }
    if (!busy.empty())
        std::printf("  (%s: q4edit pack and set compress on every core, which a busy machine does not give them; "
                    "their ratios are upper bounds)\n",
                    busy.c_str());
    std::printf("Member sizes:\n");
    auto member = [&](const char* what, const char* n) {
        std::printf("  %-22s %8.2f MB  %6.4fx igzip -2's  %6.4fx gzip -6's\n", what, size(n) / 1e6,
                    size(n) / size("igzip.gz"), size(n) / gzipSize);
    };
    member("q4edit pack", "pack.q4s");
    member("igzip -2", "igzip.gz");
    member("gzip -6", "gzip.gz");
    member("pigz -6 -p 2", "pigz.gz");
    for (const q4::TDeflateEngine engine : engines)
        member(("codec on " + std::string(q4::DeflateEngineName(engine))).c_str(),
               (std::string(q4::DeflateEngineName(engine)) + ".q4s").c_str());
    std::printf("  %-52s %6.4fx  (target <= 1.01x)%s\n", "q4edit pack / igzip -2 (member size)",
                size("pack.q4s") / size("igzip.gz"), size("pack.q4s") / size("igzip.gz") <= 1.01 ? "" : "  MISSED");
    std::printf("Once each, for reference (ms):\n");
    for (const auto& [what, seconds] : once) std::printf("  %-34s %9.1f\n", what.c_str(), seconds * 1e3);
    if (!peaks.empty()) std::printf("Peak memory of a whole process (MiB), by the save's size:\n");
    for (const auto& [mibSize, kib] : peaks)
        std::printf("  %6zu MiB save   q4edit pack %6.1f   q4edit unpack %6.1f\n", mibSize, kib.first / 1024.0,
                    kib.second / 1024.0);
    std::filesystem::remove_all(dir);
    return 0;
}
