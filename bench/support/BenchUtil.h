#pragma once

// Helpers the benchmarks share: their common options, stopping on a failure,
// a file descriptor that closes itself, running the gzip tool, and the peak
// memory of one operation measured in a fresh process.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace q4::bench {

// Prints "<program>: what" to stderr and exits with code 2. A benchmark has no
// use for a figure measured after something went wrong.
[[noreturn]] void Die(const std::string& what);

// The options of the benchmarks that measure files of several sizes:
// --runs N (each figure is the best of N runs) and --sizes 1,16,128 (MiB).
struct TRunOptions {
    int Runs = 3;
    std::vector<std::size_t> SizesMiB{1, 16, 128};

    // Takes the option at argv[i] with its value and moves i to the value;
    // false when argv[i] is neither option or its value is missing.
    bool Take(int argc, char** argv, int& i);
};

// An open file descriptor, closed when the object goes out of scope.
struct TFileDescriptor {
    int Handle;
    explicit TFileDescriptor(int handle) : Handle(handle) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor();
};

// Runs gzip with args and its standard output going to outName, without a
// shell; dies unless gzip exits with 0.
void RunGzip(const std::vector<std::string>& args, const std::string& outName);

// Whether two files hold the same bytes.
bool SameFiles(const std::string& a, const std::string& b);

// One run of a program (no shell), its standard output going to outName.
struct TProcessRun {
    int ExitCode = -1;   // -1 when it did not exit normally
    double Wall = 0;     // seconds
    double Cpu = 0;      // user + system seconds
    long PeakKiB = 0;    // its peak resident set
};
[[nodiscard]] TProcessRun RunProcess(const std::vector<std::string>& args, const std::string& outName);

// Peak memory of one operation in a fresh process, in two halves:
//   - the benchmark runs itself again with "--measure-rss" and childArgs,
//     its standard output going to resultFile, and returns the number the
//     child printed (PeakKiBInChild);
//   - the child, in its "--measure-rss" mode, runs the operation through
//     PrintPeakKiB, which prints the peak resident set beyond what the process
//     had when it started, in KiB.
[[nodiscard]] long PeakKiBInChild(const std::vector<std::string>& childArgs, const std::string& resultFile);
int PrintPeakKiB(const std::function<void()>& operation);

}  // namespace q4::bench
