// Whose files the editor may touch, named after the faults they once had:
// a working copy it did not make, one another editor holds, a directly
// opened ".tmp", names in another letter case, and stores that fail on the
// way to Find Hero, Close Hero and Save. Failing writes come from the
// failing file layer (tests/faultinject, linked with --wrap).
#include <gtest/gtest.h>

#include <filesystem>

#include "model/EditingSession.h"
#include "storage/Exceptions.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"
#include "tests/faultinject/FaultInjection.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using test::FileExists;
using test::ReadDecompressed;
using test::ReadFileBytes;
using test::TScriptedPrompts;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kLevelOffset = 12;  // from HeroPos

class WorkingCopyRules : public ::testing::Test {
protected:
    WorkingCopyRules() {
        test::TSaveSpec plan;
        plan.Size = 6000;
        test::THeroSpec hero;
        hero.Name = "Gorlag";
        hero.Level = 12;
        plan.Heroes = {hero};
        save = test::BuildSave(plan);
    }

    std::string Path(const std::string& name) const { return dir.File(name); }
    std::string MakeQ4s(const std::string& name) {
        test::WriteCompressed(Path(name), save.Bytes, 0);
        return Path(name);
    }
    // The save with the hero's level byte changed: another editor's edits.
    Bytes Edited(unsigned char level) const {
        Bytes bytes = save.Bytes;
        bytes[static_cast<std::size_t>(save.HeroPos[0]) + kLevelOffset] = level;
        return bytes;
    }

    test::TempDir dir;
    test::TBuiltSave save;
    TScriptedPrompts prompts;
};

// Fault 1: Replace must not destroy a foreign X.tmp when no fresh copy can
// take its place (caught by invariant A).
TEST_F(WorkingCopyRules, Fault1_ReplaceKeepsTheForeignCopyWhenNoFreshCopyCanBeMade) {
    const Bytes foreign = Edited(77);
    struct TCase {
        const char* what;
        std::function<void(const std::string&)> makeSave;
    } cases[] = {
        {"not gzip, no save", [](const std::string& n) { test::WriteFileBytes(n, Bytes(200, 'x')); }},
        {"damaged gzip",
         [this](const std::string& n) {
             test::WriteCompressed(n, save.Bytes, 0);
             Bytes gz = ReadFileBytes(n);
             gz[gz.size() - 8] ^= 0xFF;
             test::WriteFileBytes(n, gz);
         }},
        {"unreadable", [](const std::string& n) { std::filesystem::create_directory(n); }},
    };
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = Path("f" + std::to_string(k) + ".q4s");
        const std::string tmp = Path("f" + std::to_string(k++) + ".tmp");
        c.makeSave(name);
        test::WriteFileBytes(tmp, foreign);
        TScriptedPrompts p;
        p.Answer(TMsgButton::Replace);
        TEditingSession session(p);
        EXPECT_EQ(session.Open(name).Outcome, TLoadOutcome::Failed);
        EXPECT_EQ(p.Asked().size(), 2u);  // the question, then one error
        EXPECT_EQ(ReadFileBytes(tmp), foreign);
        session.Close();
        EXPECT_EQ(ReadFileBytes(tmp), foreign);
    }
}

// Fault 1: the live working copy of another running editor is never replaced
// or deleted, and nothing is asked about it (invariant A).
TEST_F(WorkingCopyRules, Fault1_AWorkingCopyAnotherEditorHoldsIsInUse) {
    const std::string name = MakeQ4s("live.q4s");
    TScriptedPrompts otherPrompts;
    TEditingSession other(otherPrompts);
    ASSERT_TRUE(other.Open(name));
    ASSERT_TRUE(other.FindHero("Gorlag"));
    other.Values().Numbers[THeroNumber::Level] = "55";
    ASSERT_TRUE(other.StoreHero());

    TEditingSession session(prompts);
    EXPECT_EQ(session.Open(name).Outcome, TLoadOutcome::Failed);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_NE(prompts.Texts()[0].find("is in use by another program"), std::string::npos) << prompts.Texts()[0];
    EXPECT_FALSE(session.IsOpen());

    // The other editor's edits are still there and reach its save.
    EXPECT_EQ(ReadFileBytes(Path("live.tmp")), Edited(55));
    ASSERT_TRUE(other.Save());
    EXPECT_EQ(ReadDecompressed(name), Edited(55));
}

// Fault 2: Enter (the first button) on the existing-copy question destroys
// nothing: it recovers the copy, which Close then keeps (invariant A).
TEST_F(WorkingCopyRules, Fault2_TheDefaultAnswerRecoversAndCloseKeepsTheRecoveredCopy) {
    const std::string name = MakeQ4s("k.q4s");
    test::WriteFileBytes(Path("k.tmp"), Edited(77));
    TEditingSession session(prompts);  // no scripted answer: the default
    ASSERT_TRUE(session.Open(name));
    EXPECT_EQ(prompts.Asked().at(0).Buttons.front(), TMsgButton::Recover);
    EXPECT_TRUE(session.Unsaved());
    session.Close();
    EXPECT_EQ(ReadFileBytes(Path("k.tmp")), Edited(77));
}

// Fault 3: Save As from a directly opened X.tmp onto X.q4s asks nothing about
// the player's own X.tmp, and Close keeps it (invariants A and E).
TEST_F(WorkingCopyRules, Fault3_SaveAsOfADirectTmpOntoItsCompressedNameKeepsTheTmp) {
    const std::string tmp = Path("x.tmp");
    test::WriteFileBytes(tmp, save.Bytes);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(tmp));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "9";
    session.MarkUnsaved();
    ASSERT_TRUE(session.SaveAs(Path("x.q4s")));
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(session.OpenName(), Path("x.q4s"));
    EXPECT_FALSE(session.Unsaved());
    EXPECT_FALSE(session.HeroLoaded());
    EXPECT_EQ(ReadDecompressed(Path("x.q4s")), Edited(9));
    session.Close();
    EXPECT_EQ(ReadFileBytes(tmp), Edited(9));
}

// Fault 4: the save is written back under the name opened, and a directly
// named working copy is that file, whatever its letter case (invariant E).
TEST_F(WorkingCopyRules, Fault4_NamesKeepTheLetterCaseTheyWereOpenedWith) {
    const std::string upper = MakeQ4s("SAVE.Q4S");
    {
        TEditingSession session(prompts);
        ASSERT_TRUE(session.Open(upper));
        ASSERT_TRUE(session.FindHero("Gorlag"));
        session.Values().Numbers[THeroNumber::Level] = "9";
        ASSERT_TRUE(session.Save());
        EXPECT_EQ(session.OpenName(), upper);
    }
    EXPECT_EQ(ReadDecompressed(upper), Edited(9));
#ifndef _WIN32
    // Only a file system that tells letter cases apart has a second name.
    EXPECT_FALSE(FileExists(Path("SAVE.q4s")));
#endif

    const std::string tmp = Path("X.TMP");
    test::WriteFileBytes(tmp, save.Bytes);
    {
        TEditingSession session(prompts);
        ASSERT_TRUE(session.Open(tmp));
        EXPECT_EQ(session.WorkingCopyName(), tmp);
        ASSERT_TRUE(session.FindHero("Gorlag"));
        session.Values().Numbers[THeroNumber::Level] = "8";
        ASSERT_TRUE(session.Save());
        EXPECT_EQ(session.OpenName(), Path("X.q4s"));
    }
#ifndef _WIN32
    EXPECT_FALSE(FileExists(Path("X.tmp")));
#endif
    EXPECT_EQ(ReadFileBytes(tmp), Edited(8));
    EXPECT_EQ(ReadDecompressed(Path("X.q4s")), Edited(8));
}

// Faults 5 and 6: a store that fails (an I/O error writing the working copy)
// keeps the hero loaded with its page values and stops the step, with one
// message naming the cause (invariants B and C).
class FailingStore : public WorkingCopyRules {
protected:
    void SetUp() override {
        name = MakeQ4s("s.q4s");
        ASSERT_TRUE(session.Open(name));
        ASSERT_TRUE(session.FindHero("Gorlag"));
        session.Values().Numbers[THeroNumber::Level] = "42";
        session.MarkUnsaved();
        prompts.Clear();
        // The first write below the folder fails: the store's first field.
        test::fault::Arm(dir.Path(), 1, test::fault::TFailure::Error);
    }
    void TearDown() override { (void)test::fault::Disarm(); }

    void ExpectHeroKeptWithOneMessage() {
        EXPECT_TRUE(test::fault::Fired());
        EXPECT_TRUE(session.HeroLoaded());
        EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "42");
        EXPECT_TRUE(session.Unsaved());
        EXPECT_TRUE(session.StreamAvailable());
        ASSERT_EQ(prompts.Texts().size(), 1u) << ::testing::PrintToString(prompts.Texts());
        EXPECT_EQ(prompts.Texts()[0].find("Cannot open file"), std::string::npos) << prompts.Texts()[0];
        // Once the disk is healthy the edits are saved.
        (void)test::fault::Disarm();
        ASSERT_TRUE(session.Save());
        EXPECT_EQ(ReadDecompressed(name), Edited(42));
    }

    std::string name;
    TEditingSession session{prompts, TSessionOptions{.Backup = false}};
};

TEST_F(FailingStore, Fault5_FindHeroKeepsTheHero) {
    EXPECT_EQ(session.FindHero("Gorlag").Outcome, TLoadOutcome::Failed);
    ExpectHeroKeptWithOneMessage();
}

TEST_F(FailingStore, Fault5_CloseHeroKeepsTheHero) {
    session.CloseHero();
    ExpectHeroKeptWithOneMessage();
}

TEST_F(FailingStore, Fault6_SaveGivesOneMessageAndKeepsTheStream) {
    const Bytes before = ReadFileBytes(name);
    EXPECT_EQ(session.Save().Outcome, TSaveOutcome::Failed);
    EXPECT_EQ(ReadFileBytes(name), before);
    ExpectHeroKeptWithOneMessage();
}

TEST_F(FailingStore, Fault6_SaveAsGivesOneMessageAndKeepsTheOldSave) {
    EXPECT_EQ(session.SaveAs(Path("t.q4s")).Outcome, TSaveOutcome::Failed);
    EXPECT_FALSE(FileExists(Path("t.q4s")));
    EXPECT_EQ(session.OpenName(), name);
    ExpectHeroKeptWithOneMessage();
}

// The progress hook: called while Open decompresses and while a save
// compresses, with the input's bytes done and its size; false cancels, and a
// cancelled step leaves everything as it was, without a message.
TEST_F(WorkingCopyRules, ProgressReportsTheInputAndFalseCancelsWithoutATrace) {
    const std::string name = MakeQ4s("p.q4s");
    const Bytes before = ReadFileBytes(name);
    TEditingSession session(prompts);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    bool cancel = true;
    session.OnProgress = [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        return !cancel;
    };
    EXPECT_EQ(session.Open(name).Outcome, TLoadOutcome::Cancelled);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_FALSE(FileExists(Path("p.tmp")));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].second, before.size());

    cancel = false;
    calls.clear();
    ASSERT_TRUE(session.Open(name));
    ASSERT_FALSE(calls.empty());
    for (const auto& [done, total] : calls) EXPECT_LE(done, total);
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "9";
    session.MarkUnsaved();

    cancel = true;
    calls.clear();
    EXPECT_EQ(session.Save().Outcome, TSaveOutcome::Cancelled);
    EXPECT_EQ(calls.at(0).second, save.Bytes.size());
    EXPECT_EQ(session.SaveAs(Path("q.q4s")).Outcome, TSaveOutcome::Cancelled);
    EXPECT_EQ(ReadFileBytes(name), before);
    EXPECT_FALSE(FileExists(Path("q.q4s")));
    EXPECT_EQ(session.OpenName(), name);
    EXPECT_TRUE(session.Unsaved());
    EXPECT_TRUE(session.HeroLoaded());
    EXPECT_TRUE(session.StreamAvailable());
    EXPECT_TRUE(prompts.Asked().empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();

    cancel = false;
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadDecompressed(name), Edited(9));
}

// Fault 8: a size that cannot be had is a read error, never an empty file.
TEST(FileStreamSize, Fault8_AFailingSizeRaisesTheReadError) {
    test::TempDir dir;
    const std::string name = dir.File("s.bin");
    test::WriteFileBytes(name, Bytes(100, 1));
    struct TBroken : TFileStream {
        using TFileStream::TFileStream;
        [[nodiscard]] platform::TNativeHandle Native() const { return Handle(); }
    };
    TBroken stream(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(stream.Size(), 100);
    // The handle goes away under the stream, so asking for the size fails
    // (the stream's own close later fails harmlessly).
    platform::CloseFile(stream.Native());
    EXPECT_THROW((void)stream.Size(), EReadError);
}

}  // namespace
}  // namespace q4
