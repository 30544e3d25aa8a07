// q4edit set killed with SIGKILL at random moments while it rewrites a large
// save: whenever it dies, the save must be either the old file or the new
// one, complete (gzip -t passes and its content is one of the two); once the
// next run has touched the save (q4edit info), its backup must be the older
// file with the old save or the old file with the new save; and the
// temporary files that killed runs leave beside the save must be gone after
// the next successful run. And a save that another program replaces while
// q4edit set works on it is not overwritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/SafeFile.h"
#include "storage/WorkingCopy.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4::test {
namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Large enough that a run takes most of a second, so that the kills, spread
// over a measured run, land in each of its steps (reading, writing the
// temporary, compressing, flushing, renaming); what a kill leaves behind does
// not depend on the size beyond that. Smaller under the sanitizers, which slow
// everything down.
constexpr std::size_t kSaveSize = kSanitized ? 4u << 20 : 8u << 20;
constexpr int kKills = kSanitized ? 10 : 24;
constexpr std::int32_t kLevelOffset = 12;

// Temporary files, and backups waiting for their save's rename.
std::vector<std::string> TemporarySiblings(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part-") != std::string::npos || IsPendingBackupName(name))
            found.push_back(name);
    }
    return found;
}

bool HasPendingBackup(const std::string& dir) {
    for (const std::string& name : TemporarySiblings(dir))
        if (IsPendingBackupName(name)) return true;
    return false;
}

// Starts q4edit with TMPDIR pointing at tmp (its private working copy goes
// there), its output discarded and its errors into errors (when given).
pid_t Start(const std::vector<std::string>& args, const std::string& tmp, const std::string& errors = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(errors.empty() ? null : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// -1 when killed, else the exit code.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes WithLevel(Bytes content, std::int32_t heroPos, std::uint16_t level) {
    content[heroPos + kLevelOffset] = static_cast<unsigned char>(level & 0xFF);
    content[heroPos + kLevelOffset + 1] = static_cast<unsigned char>(level >> 8);
    return content;
}

// The save both tests work on: kSaveSize bytes with one hero, Gorlag, at level 10.
TBuiltSave GorlagSave() {
    TSaveSpec plan;
    plan.Size = kSaveSize;
    THeroSpec hero;
    hero.Name = "Gorlag";
    hero.Level = 10;
    plan.Heroes.push_back(hero);
    return BuildSave(plan);
}

TEST(Crash, KilledSetLeavesTheOldOrTheNewSaveComplete) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    const TBuiltSave built = GorlagSave();
    const std::int32_t heroPos = built.HeroPos[0];
    const std::string save = dir.File("big.q4s");
    WriteCompressed(save, built.Bytes);

    auto set = [&](int level) {
        return std::vector<std::string>{Q4EDIT_PATH, "set", save, "Gorlag", "--level", std::to_string(level)};
    };

    // Two complete runs, timed, so the kills spread over a whole run.
    auto runTime = std::chrono::steady_clock::duration::zero();
    for (const int level : {11, 12}) {
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(Wait(Start(set(level), tmp)), 0);
        runTime = std::max(runTime, std::chrono::steady_clock::now() - t0);
    }
    std::uint16_t current = 12;  // the level the save holds now
    std::uint16_t backedUp = 11;  // and its backup
    const auto levelOf = [&](const Bytes& content) -> int {
        for (const int level : {static_cast<int>(current), static_cast<int>(backedUp)})
            if (content == WithLevel(built.Bytes, heroPos, static_cast<std::uint16_t>(level))) return level;
        return -1;
    };
    int betweenRenames = 0;  // kills that left a backup for the next run to finish or drop

    std::mt19937 random(20260);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
    std::uniform_int_distribution<long long> moment(0, span);
    int killedMidway = 0;
    for (int k = 0; k < kKills; ++k) {
        const std::uint16_t next = static_cast<std::uint16_t>(100 + k);
        const long long at = moment(random);
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) + " us");
        const pid_t pid = Start(set(next), tmp);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        ::kill(pid, SIGKILL);
        const int code = Wait(pid);
        if (code == -1) {
            ++killedMidway;
        } else {
            ASSERT_EQ(code, 0);
        }

        ASSERT_EQ(RunProgram({"gzip", "-t", save}).ExitCode, 0);
        const Bytes content = ReadDecompressed(save);
        // The next run finishes what a kill between the two renames left
        // (with nothing left, it has nothing to do).
        if (HasPendingBackup(dir.Path())) {
            ++betweenRenames;
            ASSERT_EQ(RunProgram({Q4EDIT_PATH, "info", save}).ExitCode, 0);
        }
        ASSERT_EQ(RunProgram({"gzip", "-t", save + ".bak"}).ExitCode, 0);
        const int backup = levelOf(ReadDecompressed(save + ".bak"));
        if (content == WithLevel(built.Bytes, heroPos, next)) {
            ASSERT_EQ(backup, current) << "the save is new, but the backup is not the old save";
            backedUp = current;
            current = next;
        } else {
            ASSERT_TRUE(content == WithLevel(built.Bytes, heroPos, current))
                << "the save is neither the old one nor the new one";
            ASSERT_EQ(backup, backedUp) << "the backup changed, but the save did not";
        }
    }
    std::printf("%d kill moments, %d of them during a run, %d left a pending backup, run time %lld ms\n", kKills,
                killedMidway, betweenRenames, static_cast<long long>(span / 1000));
    // Most kills land in a run (some after it, when a run was quicker).
    EXPECT_GE(killedMidway, kKills / 3);

    // The next successful run tidies what the killed ones left beside the save.
    ASSERT_EQ(Wait(Start(set(7), tmp)), 0);
    EXPECT_EQ(ReadDecompressed(save), WithLevel(built.Bytes, heroPos, 7));
    EXPECT_TRUE(TemporarySiblings(dir.Path()).empty());
    // The private working copies of the killed runs are gone too.
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(SafeFile, CommitRemovesTemporariesOfKilledRunsButNotOnesInUse) {
    TTempDir dir;
    const std::string target = dir.File("game.q4s");
    WriteFileBytes(target, {1, 2, 3});
    const std::string stale = target + ".part-Ab12Cd";
    const std::string inUse = target + ".part-Xy34Zw";
    const std::string otherTarget = dir.File("other.q4s.part-Qq11Rr");
    const std::string notOurs = target + ".part-1234567";
    for (const auto& name : {stale, inUse, otherTarget, notOurs}) WriteFileBytes(name, {9});
    // A writer that is still filling its temporary holds it locked.
    const int held = ::open(inUse.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    {
        TSafeFile out(target);
        ASSERT_EQ(out.Stream().Write("new", 3), 3u);
        out.Commit();
    }
    ::close(held);
    EXPECT_EQ(ReadFileBytes(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(inUse));
    EXPECT_TRUE(FileExists(otherTarget));
    EXPECT_TRUE(FileExists(notOurs));
}

// The game replaces the save while q4edit set runs, at the moment reached()
// first says so: set must not overwrite that version. It says why and exits
// with 1, and neither the save nor its backup changes. Should set still win
// the race, the case is tried again.
void ExpectSetRefusesTheGamesWrite(const std::function<bool(const std::string& dir, const std::string& tmp)>& reached,
                                   bool backup) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    const TBuiltSave built = GorlagSave();
    const std::int32_t heroPos = built.HeroPos[0];
    const std::string save = dir.File("big.q4s");
    const std::string game = dir.File("game.q4s");
    const std::string errors = dir.File("errors.txt");

    bool refused = false;
    for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
        WriteCompressed(save, built.Bytes);
        fs::remove(save + ".bak");
        WriteCompressed(game, WithLevel(built.Bytes, heroPos, 77));
        std::vector<std::string> args{Q4EDIT_PATH, "set", save, "Gorlag", "--level", "11"};
        if (!backup) args.push_back("--no-backup");
        const pid_t pid = Start(args, tmp, errors);
        for (int i = 0; i < 40000 && !reached(dir.Path(), tmp); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        fs::rename(game, save);
        const int code = Wait(pid);
        if (code == 0) continue;  // set was done before the game wrote
        ASSERT_EQ(code, 1);
        refused = true;
        std::string text;
        if (std::FILE* f = std::fopen(errors.c_str(), "r")) {
            char buffer[4096];
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        EXPECT_NE(text.find("was changed by another program"), std::string::npos) << text;
        EXPECT_EQ(ReadDecompressed(save), WithLevel(built.Bytes, heroPos, 77));
        EXPECT_FALSE(FileExists(save + ".bak"));
        EXPECT_TRUE(TemporarySiblings(dir.Path()).empty());
    }
    EXPECT_TRUE(refused) << "set never met the game's write";
}

// The game writes while set decompresses the save: as soon as its private
// copy appears, long before set writes.
TEST(Race, ASaveReplacedWhileSetRunsIsNotOverwritten) {
    ExpectSetRefusesTheGamesWrite(
        [](const std::string&, const std::string& tmp) {
            // The private folder may go while it is listed: set is done.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().starts_with("working.tmp")) return true;
            return false;
        },
        true);
}

// The game writes while set compresses its result, after set's first look at
// the save: the look just before the rename still sees it, with or without a
// backup. The game writes as soon as set's new file appears beside the save.
TEST(Race, ASaveWrittenWhileSetCompressesIsNotOverwritten) {
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with a backup" : "--no-backup");
        ExpectSetRefusesTheGamesWrite(
            [](const std::string& dir, const std::string&) {
                for (const std::string& name : TemporarySiblings(dir))
                    if (name.starts_with("big.q4s.part-")) return true;
                return false;
            },
            backup);
    }
}

// Two runs of set on one save at once (two terminals, xargs -P): they take
// turns, so both edits are in the save and both runs succeed; the backup
// holds what the second run replaced, the first run's result. Every other
// round the second run names the save through a symbolic link: one file,
// one turn.
TEST(Race, TwoSetRunsOnOneSaveTakeTurns) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    TSaveSpec plan;
    plan.Size = kSaveSize / 4;
    for (const char* name : {"Gorlag", "Tosh"}) {
        THeroSpec hero;
        hero.Name = name;
        hero.Level = 10;
        plan.Heroes.push_back(hero);
    }
    const TBuiltSave built = BuildSave(plan);
    const Bytes gorlag = WithLevel(built.Bytes, built.HeroPos[0], 11);
    const Bytes tosh = WithLevel(built.Bytes, built.HeroPos[1], 22);
    const Bytes both = WithLevel(gorlag, built.HeroPos[1], 22);
    const std::string save = dir.File("shared.q4s");
    const std::string link = dir.File("link.q4s");
    fs::create_symlink("shared.q4s", link);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteCompressed(save, built.Bytes);
        fs::remove(save + ".bak");
        const pid_t first = Start({Q4EDIT_PATH, "set", save, "Gorlag", "--level", "11"}, tmp);
        const pid_t second = Start({Q4EDIT_PATH, "set", round % 2 == 0 ? save : link, "Tosh", "--level", "22"}, tmp);
        EXPECT_EQ(Wait(first), 0);
        EXPECT_EQ(Wait(second), 0);
        EXPECT_EQ(ReadDecompressed(save), both);
        const Bytes backup = ReadDecompressed(save + ".bak");
        EXPECT_TRUE(backup == gorlag || backup == tosh) << "the backup is not the first run's result";
        EXPECT_TRUE(TemporarySiblings(dir.Path()).empty());
    }
}

}  // namespace
}  // namespace q4::test
