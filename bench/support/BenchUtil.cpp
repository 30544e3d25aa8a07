/*
 * Supports the benchmark programs with option parsing, child processes, memory readings and file
 * comparison. Each function that starts a child points its standard output at a file, spawns it
 * and blocks until it ends, so timings around such a call cover the child's whole life. Peak
 * memory takes two halves: PeakKiBInChild runs the current executable again with --measure-rss,
 * and the child is expected to print one number through PrintPeakKiB, which the parent reads back
 * from the result file. Failed launches end the program through Die.
 */
#include "bench/support/BenchUtil.h"

#include <errno.h>  // program_invocation_short_name
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace q4::bench {

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), -1 when missing.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    // For a line such as "VmRSS:    5120 kB", n + 1 steps over the name and its colon; strtol then
    // skips the blanks and stops before the unit, giving 5120.
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

}  // namespace

// On a match, i is left on the option's value, so the caller's loop increment moves to the next
// option. An option without its value returns false, like an unknown one.
bool TRunOptions::Take(int argc, char** argv, int& i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
        // atoi gives 0 for text that is no number, so the lower bound turns that, zero and
        // negatives into one run.
        Runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--sizes" && i + 1 < argc) {
        SizesMiB.clear();
        std::stringstream list(argv[++i]);
        for (std::string item; std::getline(list, item, ',');) SizesMiB.push_back(std::stoul(item));
    } else {
        return false;
    }
    return true;
}

void Die(const std::string& what) {
    std::cerr << program_invocation_short_name << ": " << what << '\n';
    // exit does not unwind the stack: destructors of the callers' local objects do not run.
    std::exit(2);
}

TFileDescriptor::~TFileDescriptor() {
    if (Handle >= 0) ::close(Handle);
}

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
    // A child killed by a signal has no exit status, hence the WIFEXITED test first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("gzip failed");
}

TProcessRun RunProcess(const std::vector<std::string>& args, const std::string& outName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Started before the spawn, so Wall includes process creation as well as the run.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Die("cannot run " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would add up all children
    // waited for so far.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    TProcessRun run;
    run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.PeakKiB = usage.ru_maxrss;
    // A failing exit code is handed to the caller rather than ending the program; -1 marks death
    // by a signal.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

long PeakKiBInChild(const std::vector<std::string>& childArgs, const std::string& resultFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self, "--measure-rss"};
    args.insert(args.end(), childArgs.begin(), childArgs.end());
    std::vector<char*> argv;
    // These pointers refer into args, which must not change until the spawn has returned.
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

int PrintPeakKiB(const std::function<void()>& operation) {
    // VmHWM is the peak over the process's whole life, so this needs a fresh process: a start of
    // 4000 and a peak of 9500 print 5500.
    const long start = StatusKiB("VmRSS");
    operation();
    std::cout << StatusKiB("VmHWM") - start << '\n';
    return 0;
}

bool SameFiles(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        // Differing counts mean differing lengths; two zero counts mean both ended with every
        // earlier block equal.
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
    }
}

}  // namespace q4::bench
