// Saving under failing writes, flushes and renames: for every such call that
// a save makes, and each way it can fail (an I/O error, a short write that
// fills the disk, no space left), the previous save must stay intact and
// loadable, the edits must survive in the session and its working copy, the
// user must be told, and saving again once the disk is healthy must write
// them. The failing layer is tests/faultinject (linked with --wrap).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/EditingSession.h"
#include "storage/WorkingCopy.h"
#include "tests/faultinject/FaultInjection.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace q4::test {
namespace {

using fault::TFailure;
using Bytes = std::vector<unsigned char>;

constexpr std::int32_t kLevelOffset = 12;  // from HeroPos, 2 bytes

std::uint16_t LevelAt(const Bytes& save, std::int32_t heroPos) {
    return static_cast<std::uint16_t>(save.at(heroPos + kLevelOffset) | save.at(heroPos + kLevelOffset + 1) << 8);
}

std::vector<std::string> PartFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part-") != std::string::npos) found.push_back(name);
    }
    return found;
}

// A small compressed save with one hero, opened in a session with the hero
// loaded and its level changed (not yet saved).
class TEditedSave {
public:
    TEditedSave() {
        TSaveSpec plan;
        plan.Size = 40 * 1024;  // compresses to more than one 16 KiB block
        THeroSpec hero;
        hero.Name = "Gorlag";
        hero.Level = 12;
        plan.Heroes.push_back(hero);
        const TBuiltSave built = BuildSave(plan);
        heroPos = built.HeroPos[0];
        save = dir.File("game.q4s");
        WriteCompressed(save, built.Bytes, 1000);
        other = dir.File("other.q4s");
        WriteCompressed(other, MakeFiller(3000, 9));
        oldSave = ReadFileBytes(save);
        oldOther = ReadFileBytes(other);

        EXPECT_TRUE(session.Open(save));
        EXPECT_TRUE(session.FindHero("Gorlag"));
        session.Values().Numbers[THeroNumber::Level] = "42";
        session.MarkUnsaved();
        prompts.Clear();
    }

    TTempDir dir;
    std::string save, other;
    Bytes oldSave, oldOther;
    std::int32_t heroPos = 0;
    TScriptedPrompts prompts;
    TEditingSession session{prompts};
};

enum class TCommand { Save, SaveAs };

// Whether the version a save replaced is kept: as its backup, or under the
// pending name that the next run gives that name.
bool ReplacedVersionKept(const std::string& dir, const std::string& target, const Bytes& replaced) {
    if (FileExists(target + ".bak") && ReadFileBytes(target + ".bak") == replaced) return true;
    const std::string pending = std::filesystem::path(target).filename().string() + ".bak~";
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(pending) && IsPendingBackupName(entry.path().string()) &&
            ReadFileBytes(entry.path().string()) == replaced)
            return true;
    return false;
}

bool Run(TEditedSave& s, TCommand command) {
    return command == TCommand::Save ? s.session.Save() : s.session.SaveAs(s.other);
}

// The number of watched calls a healthy run of the command makes.
std::size_t CountCalls(TCommand command) {
    TEditedSave s;
    fault::Arm(s.dir.Path(), 0, TFailure::Error);
    const bool ok = Run(s, command);
    const std::vector<std::string> unflushed = fault::UnflushedRenames();
    const std::size_t calls = fault::Disarm();
    EXPECT_TRUE(ok);
    // Everything that takes a name beside the save is on the disk first.
    EXPECT_EQ(unflushed, std::vector<std::string>{});
    return calls;
}

// Runs the command with the n-th call failing and checks that nothing is lost.
// Returns whether the failure was injected (false once n passes the last call).
bool FailAt(TCommand command, std::size_t n, TFailure failure) {
    SCOPED_TRACE(std::string(command == TCommand::Save ? "Save" : "Save As") + ", call " + std::to_string(n) +
                 " fails: " + fault::FailureName(failure));
    TEditedSave s;
    const std::string target = command == TCommand::Save ? s.save : s.other;
    const Bytes& oldTarget = command == TCommand::Save ? s.oldSave : s.oldOther;

    fault::Arm(s.dir.Path(), n, failure);
    const bool ok = Run(s, command);
    fault::Disarm();
    if (!fault::Fired()) return false;

    EXPECT_TRUE(PartFiles(s.dir.Path()).empty());
    // A flush that failed, or none, before a file took its name: a power
    // failure could leave that name on missing content.
    EXPECT_EQ(fault::UnflushedRenames(), std::vector<std::string>{});
    if (ok) {
        // Only a call whose failure costs nothing may pass unreported (the
        // directory's flush after the rename): the new save is complete,
        // and the version it replaced is kept. One that waits under its
        // pending name, not yet the backup, is told.
        EXPECT_EQ(LevelAt(ReadDecompressed(target), s.heroPos), 42);
        EXPECT_TRUE(ReplacedVersionKept(s.dir.Path(), target, oldTarget));
        if (!FileExists(target + ".bak") || ReadFileBytes(target + ".bak") != oldTarget) {
            EXPECT_FALSE(s.prompts.Asked().empty()) << "the backup waits under its pending name untold";
        }
        return true;
    }

    // Told, always.
    EXPECT_FALSE(s.prompts.Asked().empty());
    if (!s.prompts.Asked().empty()) {
        EXPECT_EQ(s.prompts.Asked().back().Kind, TMsgKind::Error);
    }
    if (ReadFileBytes(target) != oldTarget) {
        // The failure came after the new file was in place (Save As opening
        // it): that file is complete and holds the edits.
        EXPECT_EQ(LevelAt(ReadDecompressed(target), s.heroPos), 42);
        EXPECT_EQ(command, TCommand::SaveAs);
        EXPECT_TRUE(ReplacedVersionKept(s.dir.Path(), target, oldTarget));
        return true;
    }
    // The previous file is untouched and still loads, and no backup of a
    // save that never happened is left to replace the old one.
    EXPECT_EQ(ReadFileBytes(s.save), s.oldSave);
    EXPECT_FALSE(FileExists(target + ".bak"));
    EXPECT_FALSE(ReplacedVersionKept(s.dir.Path(), target, oldTarget)) << "a backup of a save that never happened";
    EXPECT_NO_THROW((void)ReadDecompressed(target));

    // The edits are still there: in the session, and in the working copy
    // once it is stored again.
    EXPECT_TRUE(s.session.IsOpen());
    EXPECT_TRUE(s.session.Unsaved());
    EXPECT_TRUE(s.session.HeroLoaded());
    EXPECT_EQ(s.session.Values().Numbers[THeroNumber::Level], "42");
    EXPECT_TRUE(s.session.StoreHero());
    EXPECT_EQ(LevelAt(ReadFileBytes(s.session.WorkingCopyName()), s.heroPos), 42);

    // And the next save, on a healthy disk, writes them.
    s.prompts.Clear();
    EXPECT_TRUE(Run(s, command)) << (s.prompts.Asked().empty() ? "" : s.prompts.Asked().back().Text);
    EXPECT_EQ(LevelAt(ReadDecompressed(target), s.heroPos), 42);
    EXPECT_TRUE(PartFiles(s.dir.Path()).empty());
    return true;
}

class SavingUnderFaults : public ::testing::TestWithParam<TCommand> {};

TEST_P(SavingUnderFaults, EveryFailingCallLosesNothing) {
    const std::size_t calls = CountCalls(GetParam());
    ASSERT_GT(calls, 5u);  // writes of the store and the codec, flushes, renames
    std::size_t tried = 0;
    for (const TFailure failure : fault::kAllFailures) {
        for (std::size_t n = 1; n <= calls; ++n) {
            if (!FailAt(GetParam(), n, failure)) break;
            ++tried;
            if (HasFailure()) return;
        }
    }
    EXPECT_EQ(tried, 3 * calls);
    RecordProperty("FailurePoints", static_cast<int>(tried));
    std::printf("%zu failure points tried\n", tried);
}

INSTANTIATE_TEST_SUITE_P(Commands, SavingUnderFaults, ::testing::Values(TCommand::Save, TCommand::SaveAs),
                         [](const auto& info) { return info.param == TCommand::Save ? "Save" : "SaveAs"; });

// Another program holds the old backup (on Windows a viewer, a scanner or a
// sync client; no rename onto it succeeds): the save stands and says that
// the version it replaced waits under its pending name. It waits on through
// the next save of the same session (whose own content needs no backup),
// and the next Open gives it the backup's name.
TEST(BackupUnderFaults, ABackupThatCannotTakeItsNameWaitsAndIsTold) {
    TEditedSave s;
    WriteCompressed(s.save + ".bak", MakeFiller(100, 3));
    fault::Arm(s.save + ".bak", 1, TFailure::Error, fault::kWriteCalls | fault::kFromThenOn);
    for (const char* level : {"42", "43"}) {
        SCOPED_TRACE(std::string("saved with level ") + level);
        s.prompts.Clear();
        s.session.Values().Numbers[THeroNumber::Level] = level;
        s.session.MarkUnsaved();
        EXPECT_TRUE(s.session.Save());
        ASSERT_TRUE(fault::Fired());
        EXPECT_EQ(LevelAt(ReadDecompressed(s.save), s.heroPos), std::stoi(level));
        EXPECT_NE(ReadFileBytes(s.save + ".bak"), s.oldSave);
        EXPECT_TRUE(ReplacedVersionKept(s.dir.Path(), s.save, s.oldSave));
        ASSERT_FALSE(s.prompts.Asked().empty());
        EXPECT_NE(s.prompts.Asked().back().Text.find("could not be given the name"), std::string::npos)
            << s.prompts.Asked().back().Text;
    }
    fault::Disarm();

    s.session.Close();
    TScriptedPrompts prompts;
    TEditingSession next(prompts);
    ASSERT_TRUE(next.Open(s.save));
    EXPECT_EQ(ReadFileBytes(s.save + ".bak"), s.oldSave);
    for (const auto& entry : std::filesystem::directory_iterator(s.dir.Path()))
        EXPECT_FALSE(IsPendingBackupName(entry.path().string())) << entry.path();
}

// Opening a save that the game rewrote since this session saved it, with the
// n-th open or read failing: the Open either fails with the cause (the save
// it read is unknown, so the session's last record of the file stays) or
// loads; either way the next Open and Save know the file as it is, and ask
// nothing about a change on disk.
TEST(OpeningUnderFaults, AFailedReadLeavesNoStaleRecordOfTheSave) {
    std::size_t tried = 0;
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("read or open " + std::to_string(n) + " fails");
        TEditedSave s;
        ASSERT_TRUE(s.session.Save());  // the session's own content
        s.session.Close();
        Bytes game = ReadDecompressed(s.save);
        game.at(static_cast<std::size_t>(s.heroPos + kLevelOffset)) = 77;
        WriteCompressed(s.save, game, 2000);  // the game's version

        s.prompts.Clear();
        fault::Arm(s.dir.Path(), n, TFailure::Error, fault::kReadCalls);
        const bool opened = s.session.Open(s.save);
        fault::Disarm();
        if (!fault::Fired()) {
            EXPECT_TRUE(opened);
            break;
        }
        ++tried;
        if (!opened) {
            ASSERT_FALSE(s.prompts.Asked().empty());
            // An error that names the file it could not read or make.
            EXPECT_EQ(s.prompts.Asked().back().Kind, TMsgKind::Error);
            EXPECT_NE(s.prompts.Asked().back().Text.find(s.dir.Path()), std::string::npos)
                << s.prompts.Asked().back().Text;
            ASSERT_TRUE(s.session.Open(s.save));
        }
        ASSERT_TRUE(s.session.FindHero("Gorlag"));
        EXPECT_EQ(s.session.Values().Numbers[THeroNumber::Level], "77");
        s.session.Values().Numbers[THeroNumber::Level] = "43";
        s.session.MarkUnsaved();
        s.prompts.Clear();
        EXPECT_TRUE(s.session.Save());
        EXPECT_TRUE(s.prompts.Asked().empty()) << s.prompts.Asked().front().Text;
        EXPECT_EQ(LevelAt(ReadDecompressed(s.save + ".bak"), s.heroPos), 77);  // the game's version kept
        if (HasFailure()) return;
    }
    EXPECT_GT(tried, 2u);
    std::printf("%zu failure points tried\n", tried);
}

// ---- q4edit set, in a process of its own ------------------------------------------
#ifdef Q4EDIT_FAULTY_PATH

// q4edit set on a small save, in a copy of q4edit whose n-th write, flush or
// rename in the save's directory fails. TMPDIR points into that directory too,
// so the private working copy's writes are among the calls counted.
class TFaultySet {
public:
    TFaultySet() {
        TSaveSpec plan;
        plan.Size = 40 * 1024;
        THeroSpec hero;
        hero.Name = "Gorlag";
        hero.Level = 12;
        plan.Heroes.push_back(hero);
        const TBuiltSave built = BuildSave(plan);
        heroPos = built.HeroPos[0];
        std::filesystem::create_directory(tmp);
        WriteCompressed(save, built.Bytes, 1000);
        oldSave = ReadFileBytes(save);
    }

    // Runs the faulty copy; returns its result and whether the failure fired.
    std::pair<TRunResult, bool> Run(std::size_t failAt, TFailure failure, std::size_t* calls = nullptr) {
        TRunResult r = RunProgram({Q4EDIT_FAULTY_PATH, "set", save, "Gorlag", "--level", "42"},
                                  {{"TMPDIR", tmp},
                                   {"Q4_FAULT_DIR", dir.Path()},
                                   {"Q4_FAULT_AT", std::to_string(failAt)},
                                   {"Q4_FAULT_KIND", fault::FailureName(failure)},
                                   {"Q4_FAULT_COUNT", countFile}});
        std::ifstream in(countFile);
        std::size_t counted = 0;
        int fired = 0;
        in >> counted >> fired;
        if (calls != nullptr) *calls = counted;
        return {r, fired != 0};
    }

    TTempDir dir;
    std::string save = dir.File("game.q4s");
    std::string tmp = dir.File("tmp");
    std::string countFile = dir.File("count");
    Bytes oldSave;
    std::int32_t heroPos = 0;
};

TEST(SetUnderFaults, EveryFailingCallLosesNothing) {
    std::size_t calls = 0;
    {
        TFaultySet healthy;
        const auto [r, fired] = healthy.Run(0, TFailure::Error, &calls);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(LevelAt(ReadDecompressed(healthy.save), healthy.heroPos), 42);
    }
    ASSERT_GT(calls, 5u);

    std::size_t tried = 0;
    for (const TFailure failure : fault::kAllFailures) {
        for (std::size_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE("q4edit set, call " + std::to_string(n) + " fails: " + fault::FailureName(failure));
            TFaultySet s;
            const auto [r, fired] = s.Run(n, failure);
            if (!fired) break;
            ++tried;
            EXPECT_TRUE(PartFiles(s.dir.Path()).empty());
            EXPECT_TRUE(std::filesystem::is_empty(s.tmp)) << "the private working copy was left behind";
            if (r.ExitCode == 0) {
                EXPECT_EQ(LevelAt(ReadDecompressed(s.save), s.heroPos), 42);
                continue;
            }
            // Told, the save untouched and still loading, any backup complete.
            EXPECT_NE(r.Err, "");
            EXPECT_EQ(ReadFileBytes(s.save), s.oldSave);
            if (FileExists(s.save + ".bak")) {
                EXPECT_EQ(ReadFileBytes(s.save + ".bak"), s.oldSave);
            }
            // The same command on a healthy disk does it.
            const TRunResult again = RunProgram({Q4EDIT_PATH, "set", s.save, "Gorlag", "--level", "42"},
                                                {{"TMPDIR", s.tmp}});
            EXPECT_EQ(again.ExitCode, 0) << again.Err;
            EXPECT_EQ(LevelAt(ReadDecompressed(s.save), s.heroPos), 42);
            if (HasFailure()) return;
        }
    }
    EXPECT_EQ(tried, 3 * calls);
    std::printf("%zu failure points tried\n", tried);
}

// The first write of each command that runs the codec into a file finds the
// disk full: the message gives the codec's text with its prefix, then the
// cause, and nothing is left under the output's name.
TEST(CodecCommandsUnderFaults, AFullDiskIsNamed) {
    const TFaultySet s;  // its save, its folder and the private copy's folder
    const TTempDir& dir = s.dir;
    const std::string& save = s.save;
    const std::string plain = dir.File("plain.tmp");
    WriteFileBytes(plain, ReadDecompressed(save));

    const struct {
        std::vector<std::string> Args;
        std::string Output;  // must not exist afterwards; "" for set and diff
    } cases[] = {
        {{"pack", plain, dir.File("packed.q4s")}, dir.File("packed.q4s")},
        {{"unpack", save, dir.File("unpacked.tmp")}, dir.File("unpacked.tmp")},
        {{"set", save, "Gorlag", "--level", "42"}, ""},
        {{"diff", save, save}, ""},  // its private copies of the two saves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("q4edit " + c.Args[0]);
        std::vector<std::string> argv{Q4EDIT_FAULTY_PATH};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TRunResult r = RunProgram(argv, {{"TMPDIR", s.tmp},
                                               {"Q4_FAULT_DIR", dir.Path()},
                                               {"Q4_FAULT_AT", "1"},
                                               {"Q4_FAULT_KIND", fault::FailureName(TFailure::NoSpace)}});
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_NE(r.Err.find("gZip Error :stream write error\nThe disk is full."), std::string::npos) << r.Err;
        if (!c.Output.empty()) {
            EXPECT_FALSE(FileExists(c.Output));
        }
        EXPECT_TRUE(PartFiles(dir.Path()).empty());
        EXPECT_EQ(ReadFileBytes(save), s.oldSave);
    }
}
#endif  // Q4EDIT_FAULTY_PATH

}  // namespace
}  // namespace q4::test
