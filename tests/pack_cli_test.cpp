// q4edit pack / unpack against the real gzip tool and Python's gzip module.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;
using test::FileExists;
using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

// Copies the characters without a terminating zero, so an expected value such as Text("ABC") is
// exactly three bytes.
Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// The left operand is taken by value and extended, so the vectors a test passes in stay unchanged
// and can be compared again later.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Save-like content: records with counters, zero runs and short names.
Bytes Content(std::size_t size, unsigned seed = 1) {
    // The bytes depend only on size and seed, so a failure repeats exactly. Each 48-byte stretch
    // is 16 zeros followed by 32 capital letters, and unsigned arithmetic makes the generator's
    // wraparound well defined.
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i % 48) < 16 ? 0 : static_cast<unsigned char>((x >> 16) % 26 + 'A');
    }
    return out;
}

// Single quotes keep the shell from splitting or expanding a path. The text itself must hold no
// single quote, which would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// exitCode is -1 when the shell did not end by a normal exit, so it can match neither success nor
// an expected failure code.
struct Result {
    int exitCode;
    std::string err;
};

// Runs a shell command with its stderr captured.
Result Shell(const TTempDir& dir, const std::string& command) {
    const std::string errFile = dir.File("stderr.txt");
    // The redirection is appended to the text, so in a list such as "cd X && tool" it covers the
    // last command only. Messages from earlier commands are not captured.
    const int status = std::system((command + " 2>" + Quote(errFile)).c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
    if (FileExists(errFile)) {
        const Bytes err = ReadFileBytes(errFile);
        r.err.assign(err.begin(), err.end());
        // The capture file lies in the directory under test. It has to go before Entries is
        // called, or it would count as a file the tool left behind.
        std::filesystem::remove(errFile);
    }
    return r;
}

const std::string kQ4edit = Quote(Q4EDIT_PATH);

// A set makes comparisons independent of the order in which the directory is listed.
// Subdirectories are not entered.
std::set<std::string> Entries(const TTempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    return names;
}

TEST(PackCli, PackOutputIsReadByGzipAndPython) {
    // Size 0 checks that empty input still becomes a complete gzip file that both readers accept.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16384}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        TTempDir dir;
        const Bytes content = Content(size);
        WriteFileBytes(dir.File("in.bin"), content);
        ASSERT_EQ(Shell(dir, kQ4edit + " pack " + Quote(dir.File("in.bin")) + " " + Quote(dir.File("out.q4s"))).exitCode,
                  0);
        EXPECT_EQ(Shell(dir, "gzip -t " + Quote(dir.File("out.q4s"))).exitCode, 0);
        ASSERT_EQ(Shell(dir, "gzip -dc " + Quote(dir.File("out.q4s")) + " > " + Quote(dir.File("gz.bin"))).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(dir.File("gz.bin")), content);
        // The data goes to stdout and the header time to stderr, so one run checks both. The time
        // is printed after read(), because the module learns it only when it reads the member's
        // header.
        const Result py = Shell(dir, "python3 -c 'import gzip,sys; f=gzip.open(sys.argv[1]); "
                                   "d=f.read(); sys.stdout.buffer.write(d); sys.stderr.write(str(f.mtime))' " +
                                       Quote(dir.File("out.q4s")) + " > " + Quote(dir.File("py.bin")));
        ASSERT_EQ(py.exitCode, 0) << py.err;
        EXPECT_EQ(ReadFileBytes(dir.File("py.bin")), content);
        EXPECT_EQ(py.err, "273567953");  // TimeStamp 0
    }
}

TEST(PackCli, UnpackReadsWhatGzipWrites) {
    struct Case {
        std::string name;
        std::string make;  // shell command writing in.q4s from a.bin and b.bin
        std::function<Bytes(const Bytes&, const Bytes&)> expected;
    };
    // Members are joined, so a and b give 100000 + 30000 bytes. Bytes after the last member that
    // are not gzip are kept as they are, giving 100003 with "ABC", and input that is not gzip at
    // all is copied through.
    const std::vector<Case> cases{
        {"gzip with name", "gzip -c a.bin > in.q4s", [](auto& a, auto&) { return a; }},
        {"gzip -9 -n from a pipe", "gzip -9 -n < a.bin > in.q4s", [](auto& a, auto&) { return a; }},
        {"concatenated members", "gzip -c a.bin > x.gz && gzip -1 -c b.bin > y.gz && cat x.gz y.gz > in.q4s",
         [](auto& a, auto& b) { return a + b; }},
        {"member then text", "gzip -c a.bin > in.q4s && printf ABC >> in.q4s",
         [](auto& a, auto&) { return a + Text("ABC"); }},
        {"empty file", ": > e.bin && gzip -c e.bin > in.q4s", [](auto&, auto&) { return Bytes{}; }},
        {"not gzip at all", "cp b.bin in.q4s", [](auto&, auto& b) { return b; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // Different seeds make a and b differ, so swapped or repeated members would show. Both
        // begin with 16 zero bytes, so b.bin cannot pass for a gzip header.
        const Bytes a = Content(100000, 2), b = Content(30000, 3);
        WriteFileBytes(dir.File("a.bin"), a);
        WriteFileBytes(dir.File("b.bin"), b);
        ASSERT_EQ(Shell(dir, "cd " + Quote(dir.Path()) + " && " + c.make).exitCode, 0);
        const Result r = Shell(dir, kQ4edit + " unpack " + Quote(dir.File("in.q4s")) + " " + Quote(dir.File("out.tmp")));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.File("out.tmp")), c.expected(a, b));
    }
}

TEST(PackCli, TimestampSetsMTime) {
    struct Case {
        std::string option;
        Bytes mtime;
    };
    // The stored value is the timestamp plus 273567953 (0x104E50D1), modulo 2^32, lowest byte
    // first. 5 gives 0x104E50D6, hence D6 50 4E 10; 2147483647 gives 0x904E50D0, which no longer
    // fits a signed 32-bit number; -273567953 gives zero.
    const std::vector<Case> cases{
        {"", {0xD1, 0x50, 0x4E, 0x10}},
        {"--timestamp 5", {0xD6, 0x50, 0x4E, 0x10}},
        {"--timestamp -273567953", {0x00, 0x00, 0x00, 0x00}},
        {"--timestamp 2147483647", {0xD0, 0x50, 0x4E, 0x90}},
        {"--timestamp -2147483648", {0xD1, 0x50, 0x4E, 0x90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TTempDir dir;
        WriteFileBytes(dir.File("in.bin"), Text("content"));
        ASSERT_EQ(Shell(dir, kQ4edit + " pack " + Quote(dir.File("in.bin")) + " " + Quote(dir.File("out.q4s")) + " " +
                               c.option)
                      .exitCode,
                  0);
        const Bytes out = ReadFileBytes(dir.File("out.q4s"));
        // The slice below needs eight bytes: the gzip header keeps its time in bytes 4 to 7.
        ASSERT_GE(out.size(), 8u);
        EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), c.mtime);
    }
}

TEST(PackCli, FailuresExitNonZeroAndLeaveOutputUntouched) {
    struct Case {
        std::string name;
        std::string args;  // IN is in.q4s, OUT is out.bin inside the directory
        int exitCode;
        std::string message;
    };
    // Exit code 1 stands for files or data that fail, 2 for a command line that is refused. An
    // empty message is found in any text, so those cases check only the code. Names are relative
    // because the command runs inside the directory, which lets the messages be matched without
    // its path.
    const std::vector<Case> cases{
        {"missing input", "unpack missing.q4s out.bin", 1, "Cannot open file missing.q4s"},
        {"truncated member", "unpack cut.q4s out.bin", 1, "gZip Error :buffer error"},
        {"crc changed", "unpack crc.q4s out.bin", 1, "gZip Error :crc error"},
        {"output directory missing", "unpack good.q4s nodir/out.bin", 1, "Cannot create file nodir/out.bin"},
        {"pack missing input", "pack missing.bin out.bin", 1, "Cannot open file missing.bin"},
        {"timestamp too large", "pack good.q4s out.bin --timestamp 2147483648", 2, "out of range"},
        {"timestamp too small", "pack good.q4s out.bin --timestamp -2147483649", 2, "out of range"},
        {"timestamp not a number", "pack good.q4s out.bin --timestamp soon", 2, ""},
        {"missing argument", "unpack good.q4s", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const Bytes content = Content(200000, 4);
        WriteFileBytes(dir.File("content.bin"), content);
        ASSERT_EQ(Shell(dir, "cd " + Quote(dir.Path()) + " && gzip -c content.bin > good.q4s").exitCode, 0);
        Bytes good = ReadFileBytes(dir.File("good.q4s"));
        WriteFileBytes(dir.File("cut.q4s"), Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
        // A gzip member ends with a four-byte CRC and a four-byte length, so this flips one bit of
        // the CRC. The compressed data stays intact, and the error can only appear once everything
        // has been unpacked. good.q4s on disk is not changed.
        good[good.size() - 8] ^= 0x01;
        WriteFileBytes(dir.File("crc.q4s"), good);
        WriteFileBytes(dir.File("out.bin"), Text("ORIGINAL"));
        // Taken after all the inputs are written, so any difference afterwards comes from the
        // command.
        const std::set<std::string> before = Entries(dir);

        const Result r = Shell(dir, "cd " + Quote(dir.Path()) + " && " + kQ4edit + " " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked in every case, even where the command names another output or none.
        EXPECT_EQ(ReadFileBytes(dir.File("out.bin")), Text("ORIGINAL"));
        EXPECT_EQ(Entries(dir), before) << "a temporary file was left behind";
    }
}

TEST(PackCli, SuccessReplacesAnExistingOutput) {
    TTempDir dir;
    const Bytes content = Content(50000);
    WriteFileBytes(dir.File("in.bin"), content);
    WriteFileBytes(dir.File("out.q4s"), Text("an older file"));
    ASSERT_EQ(Shell(dir, kQ4edit + " pack " + Quote(dir.File("in.bin")) + " " + Quote(dir.File("out.q4s"))).exitCode, 0);
    ASSERT_EQ(Shell(dir, kQ4edit + " unpack " + Quote(dir.File("out.q4s")) + " " + Quote(dir.File("back.bin"))).exitCode,
              0);
    EXPECT_EQ(ReadFileBytes(dir.File("back.bin")), content);
    // The exact set shows that replacing the old out.q4s left no temporary file beside it.
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"in.bin", "out.q4s", "back.bin"}));
}

TEST(PackCli, EverySubcommandHasHelp) {
    TTempDir dir;
    for (const std::string sub : {"pack", "unpack"}) {
        // Help must succeed without the file arguments that a normal run requires.
        EXPECT_EQ(Shell(dir, kQ4edit + " " + sub + " --help > /dev/null").exitCode, 0) << sub;
    }
}

}  // namespace
}  // namespace q4
