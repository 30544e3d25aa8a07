// The editor program itself, ended by SIGTERM (a shutdown without a session
// manager): it quits at once and cleanly, also while its recovery question
// is up, and what it leaves follows the rules (a working copy without
// unsaved changes goes, a copy it did not make stays as it was). Editing and
// the recovery that follows are tested in-process (recovery_test).
#include <gtest/gtest.h>

#ifdef __linux__
#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

using namespace std::chrono_literals;

// Starts q4editor on save, headless, with settings of its own.
pid_t StartEditor(const std::string& save, const std::string& home) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(Q4EDITOR_PATH, Q4EDITOR_PATH, save.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Whether the process has a handler of its own for SIGTERM (bit 15 of the
// caught signals that /proc tells).
bool CatchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:")) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return (caught >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
}

// The exit code, -1 when a signal ended it, -2 when it has not ended in time
// (then it is killed).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(EditorProcess, SigtermEndsTheEditorCleanlyAndLeavesOnlyWhatHoldsUnsavedEdits) {
    TTempDir dir;
    const std::string save = dir.File("s.q4s"), working = dir.File("s.tmp");
    WriteCompressed(save, BuildSave(ThreeHeroSave()).Bytes);

    {  // Nothing edited: the working copy holds nothing to recover, and goes.
        const pid_t editor = StartEditor(save, dir.File("home"));
        ASSERT_TRUE(WaitUntil([&] { return FileExists(working) && CatchesSigterm(editor); }, 20s));
        ::kill(editor, SIGTERM);
        EXPECT_EQ(WaitForExit(editor, 10s), 0);
        EXPECT_FALSE(FileExists(working));
    }
    {  // The recovery question is up: it is dismissed, and the copy that an
       // earlier run left stays as it was.
        TSaveSpec edited = ThreeHeroSave();
        edited.Heroes[0].Level = 42;
        const TBuiltSave left = BuildSave(edited);
        WriteSave(working, left);
        const pid_t editor = StartEditor(save, dir.File("home"));
        ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(editor); }, 20s));
        std::this_thread::sleep_for(500ms);  // into the question, most of the time
        ::kill(editor, SIGTERM);
        EXPECT_EQ(WaitForExit(editor, 10s), 0);
        EXPECT_EQ(ReadFileBytes(working), left.Bytes);
        EXPECT_EQ(ReadDecompressed(save), BuildSave(ThreeHeroSave()).Bytes);
    }
}

}  // namespace
}  // namespace q4::test
#endif
