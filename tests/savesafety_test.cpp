// What the editing session keeps safe beyond a single editor: the backup,
// which changes only when a save completes and holds the content it
// replaced; a second program on the same save; a field that was refused; and
// Cancel, which before the commit point leaves everything as it was and
// after it lets the operation complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "model/EditingSession.h"
#include "storage/FileFingerprint.h"
#include "storage/WorkingCopy.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;
using test::FileExists;
using test::ReadDecompressed;
using test::ReadFileBytes;
using test::TScriptedPrompts;
using test::WriteCompressed;

constexpr std::size_t kLevelOffset = 12;  // from the hero's record, 2 bytes

class SaveSafetyTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TScriptedPrompts prompts;
    test::TBuiltSave save = Built();

    static test::TBuiltSave Built() {
        test::TSaveSpec plan;
        plan.Size = 20000;
        test::THeroSpec gorlag;
        gorlag.Name = "Gorlag";
        gorlag.Level = 12;
        test::THeroSpec mira;
        mira.Name = "Mira";
        mira.Level = 3;
        plan.Heroes = {gorlag, mira};
        return test::BuildSave(plan);
    }
    std::string Path(const std::string& name) const { return dir.File(name); }
    // The save with Gorlag at level.
    Bytes Version(int level) const {
        Bytes bytes = save.Bytes;
        bytes[static_cast<std::size_t>(save.HeroPos[0]) + kLevelOffset] = static_cast<unsigned char>(level);
        return bytes;
    }
    std::string MakeQ4s(const std::string& name, int level = 12) {
        WriteCompressed(Path(name), Version(level), 0);
        return Path(name);
    }
    // The last thing told, or a text no check matches: a check of a message
    // that never came fails rather than ends the test.
    static std::string LastText(const TScriptedPrompts& p) {
        const std::vector<std::string> texts = p.Texts();
        return texts.empty() ? std::string("(nothing was told)") : texts.back();
    }
    static void SetLevel(TEditingSession& session, int level) {
        session.Values().Numbers[THeroNumber::Level] = std::to_string(level);
        session.MarkUnsaved();
    }
};

TEST_F(SaveSafetyTest, TheBackupHoldsWhatASaveReplacedThatThisSessionDidNotWrite) {
    const std::string name = MakeQ4s("a.q4s", 1);
    const std::string bak = name + ".bak";
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));

    SetLevel(session, 2);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadDecompressed(bak), Version(1));  // the original it opened
    SetLevel(session, 3);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadDecompressed(bak), Version(1));  // not what it wrote itself

    // The game writes the save meanwhile: Save asks, and replacing keeps the
    // game's version.
    WriteCompressed(name, Version(40), 7);
    SetLevel(session, 4);
    prompts.Answer(TMsgButton::Replace);
    ASSERT_TRUE(session.Save());
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_EQ(prompts.Asked().back().Buttons, (std::vector<TMsgButton>{TMsgButton::Cancel, TMsgButton::Replace}));
    EXPECT_EQ(ReadDecompressed(bak), Version(40));
    EXPECT_EQ(ReadDecompressed(name), Version(4));

    // Close, the game writes again, reopen in the same session, save: the
    // backup follows the file, not the run.
    session.Close();
    WriteCompressed(name, Version(50), 8);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 5);
    const std::size_t asked = prompts.Asked().size();
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(prompts.Asked().size(), asked);  // opened after the change: nothing to ask
    EXPECT_EQ(ReadDecompressed(bak), Version(50));
    EXPECT_EQ(ReadDecompressed(name), Version(5));
}

// Every name the system takes for a temporary beside it (".part-" and six
// letters) also takes its waiting backup's: the longest names that can be
// opened keep their backup; one byte more is refused at Open, saying why.
TEST_F(SaveSafetyTest, TheLongestNamesASaveCanHaveKeepTheirBackup) {
#ifdef _WIN32
    GTEST_SKIP() << "names this long exceed the path limit of Windows' classic calls";
#else
    for (const std::size_t length : {225, 226, 243, 244}) {
        SCOPED_TRACE(length);
        const std::string name = MakeQ4s(std::string(length - 4, 'n') + ".q4s", 1);
        TEditingSession session(prompts);
        if (length == 244) {
            EXPECT_FALSE(session.Open(name));
            EXPECT_NE(LastText(prompts).find("The name is too long."), std::string::npos) << LastText(prompts);
            continue;
        }
        ASSERT_TRUE(session.Open(name));
        ASSERT_TRUE(session.FindHero("Gorlag"));
        SetLevel(session, 2);
        const TSaveResult saved = session.Save();
        ASSERT_TRUE(saved) << LastText(prompts);
        EXPECT_EQ(ReadDecompressed(name + ".bak"), Version(1));
        EXPECT_EQ(ReadDecompressed(name), Version(2));
        session.Close();
    }
#endif
}

TEST_F(SaveSafetyTest, ASaveChangedOnDiskIsKeptByTheDefaultAnswer) {
    const std::string name = MakeQ4s("a.q4s", 1);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 9);
    WriteCompressed(name, Version(40), 7);  // same size, another time stamp and CRC
    const TSaveResult result = session.Save();  // the first button: Cancel
    EXPECT_EQ(result.Outcome, TSaveOutcome::Cancelled);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].Kind, TMsgKind::Confirm);
    EXPECT_NE(prompts.Asked()[0].Text.find("was changed by another program"), std::string::npos);
    EXPECT_EQ(ReadDecompressed(name), Version(40));
    EXPECT_FALSE(FileExists(name + ".bak"));
    EXPECT_TRUE(session.Unsaved());
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "9");
}

// A save that does not complete changes neither the save nor its backup.
TEST_F(SaveSafetyTest, ACancelledSaveLeavesTheSaveAndItsBackupAsTheyWere) {
    const std::string name = MakeQ4s("a.q4s", 1);
    WriteCompressed(name + ".bak", Version(0), 0);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 2);
    session.OnProgress = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_EQ(session.Save().Outcome, TSaveOutcome::Cancelled);
    EXPECT_EQ(session.SaveAs(Path("b.q4s")).Outcome, TSaveOutcome::Cancelled);
    EXPECT_EQ(ReadDecompressed(name), Version(1));
    EXPECT_EQ(ReadDecompressed(name + ".bak"), Version(0));
    EXPECT_FALSE(FileExists(Path("b.q4s")));
    EXPECT_TRUE(session.Unsaved());
    EXPECT_TRUE(prompts.Asked().empty());
}

// One program edits a save at a time: a second editor cannot open, replace or
// write a save the first holds, also while the first is saving it.
TEST_F(SaveSafetyTest, ASecondEditorNeverWritesOrReplacesASaveTheFirstHolds) {
    const std::string a = MakeQ4s("a.q4s", 1);
    const std::string b = MakeQ4s("b.q4s", 2);
    TEditingSession first(prompts);
    ASSERT_TRUE(first.Open(a));
    ASSERT_TRUE(first.FindHero("Gorlag"));
    SetLevel(first, 7);

    TScriptedPrompts otherPrompts;
    TEditingSession second(otherPrompts);
    ASSERT_TRUE(second.Open(b));
    second.MarkUnsaved();
    const TSaveResult result = second.SaveAs(a);
    EXPECT_EQ(result.Failure, TSaveFailure::Target);
    ASSERT_FALSE(otherPrompts.Texts().empty());
    EXPECT_NE(LastText(otherPrompts).find(a + " is open in the editor"), std::string::npos);
    EXPECT_EQ(ReadDecompressed(a), Version(1));
    EXPECT_FALSE(FileExists(a + ".bak"));
    EXPECT_EQ(second.OpenName(), b);  // still on its own save, edits and all
    EXPECT_TRUE(FileExists(Path("b.tmp")));
    EXPECT_TRUE(second.Unsaved());

    // While the first compresses its save, its working copy stays held: the
    // second can neither replace nor open it.
    bool tried = false;
    first.OnProgress = [&](std::uint64_t, std::uint64_t) {
        if (!tried) {
            tried = true;
            otherPrompts.Answer(TMsgButton::Replace);
            EXPECT_FALSE(second.Open(a));
        }
        return true;
    };
    ASSERT_TRUE(first.Save());
    EXPECT_TRUE(tried);
    EXPECT_NE(LastText(otherPrompts).find("is in use by another program"), std::string::npos);
    EXPECT_EQ(ReadDecompressed(a), Version(7));
    EXPECT_TRUE(FileExists(first.WorkingCopyName()));

    // Opened directly, the held working copy is refused with its cause.
    EXPECT_FALSE(second.Open(Path("a.tmp")));
    EXPECT_EQ(LastText(otherPrompts), "a.tmp could not be opened.\r\rCannot open File " + Path("a.tmp") +
                                          "\rCannot open file " + Path("a.tmp") +
                                          "\rIt is in use by another program.");
}

// A refused field stops the step that would leave the hero: the typed text
// stays on the page, with its hero loaded.
TEST_F(SaveSafetyTest, ARefusedFieldStopsEveryStepThatLeavesTheHero) {
    const std::string name = MakeQ4s("a.q4s");
    const std::vector<std::pair<const char*, std::function<void(TEditingSession&)>>> steps = {
        {"find hero", [](TEditingSession& s) { EXPECT_FALSE(s.FindHero("Mira")); }},
        {"load listed hero", [](TEditingSession& s) { EXPECT_FALSE(s.LoadHeroAt(s.ScanHeroes().at(1))); }},
        {"close hero", [](TEditingSession& s) { s.CloseHero(); }},
    };
    for (const auto& [what, step] : steps) {
        for (const char* typed : {"70000", "abc"}) {
            SCOPED_TRACE(std::string(what) + " with " + typed);
            TScriptedPrompts shown;
            TEditingSession session(shown);
            ASSERT_TRUE(session.Open(name));
            ASSERT_TRUE(session.FindHero("Gorlag"));
            session.Values().Numbers[THeroNumber::Level] = typed;
            session.MarkUnsaved();
            step(session);
            EXPECT_EQ(shown.Asked().size(), 1u);
            EXPECT_TRUE(session.HeroLoaded());
            EXPECT_EQ(session.Anchors().CurHeroName, "Gorlag");
            EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], typed);
            EXPECT_TRUE(session.Unsaved());
        }
    }
}

TEST_F(SaveSafetyTest, CancellingAnOpenReturnsToTheSaveThatWasOpen) {
    const std::string a = MakeQ4s("a.q4s", 1);
    const std::string b = MakeQ4s("b.q4s", 2);
    TEditingSession session(prompts);
    std::vector<std::string> closed;
    session.OnClosed = [&](const std::string& n) { closed.push_back(n); };
    ASSERT_TRUE(session.Open(a));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 8);
    session.OnProgress = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_EQ(session.Open(b).Outcome, TLoadOutcome::Cancelled);
    EXPECT_EQ(session.OpenName(), a);
    EXPECT_TRUE(session.HeroLoaded());
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "8");
    EXPECT_TRUE(session.Unsaved());
    EXPECT_TRUE(FileExists(Path("a.tmp")));
    EXPECT_FALSE(FileExists(Path("b.tmp")));
    EXPECT_TRUE(closed.empty());
    session.OnProgress = nullptr;
    EXPECT_TRUE(session.StoreHero());

    // Completed, the open leaves the previous save as Close does.
    ASSERT_TRUE(session.Open(b));
    EXPECT_EQ(closed, std::vector<std::string>{a});
    EXPECT_FALSE(FileExists(Path("a.tmp")));
    EXPECT_EQ(ReadDecompressed(a), Version(1));
}

TEST_F(SaveSafetyTest, CancelAfterSaveAsWroteItsTargetCompletesTheSaveAs) {
    const std::string a = MakeQ4s("a.q4s", 1);
    const std::string target = Path("n.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(a));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 9);
    // The player presses Cancel once the new file is complete, while it is
    // being opened.
    session.OnProgress = [&](std::uint64_t, std::uint64_t) { return !FileExists(target); };
    EXPECT_TRUE(session.SaveAs(target));
    EXPECT_EQ(session.OpenName(), target);
    EXPECT_TRUE(FileExists(Path("n.tmp")));
    EXPECT_FALSE(FileExists(Path("a.tmp")));
    EXPECT_FALSE(session.Unsaved());
    EXPECT_EQ(ReadDecompressed(target), Version(9));
    EXPECT_TRUE(prompts.Asked().empty());
}

TEST_F(SaveSafetyTest, ARecoveredWorkingCopyIsLetGoOnceItsContentIsSaved) {
    const std::string name = MakeQ4s("s.q4s", 1);
    test::WriteFileBytes(Path("s.tmp"), Version(30));  // another run's edits
    TEditingSession session(prompts);
    prompts.Answer(TMsgButton::Recover);
    ASSERT_TRUE(session.Open(name));
    EXPECT_TRUE(session.Unsaved());
    prompts.Answer(TMsgButton::Replace);  // the copy does not say which save it came from
    ASSERT_TRUE(session.Save());
    session.Close();
    EXPECT_FALSE(FileExists(Path("s.tmp")));
    EXPECT_EQ(ReadDecompressed(name), Version(30));

    const std::size_t asked = prompts.Asked().size();
    ASSERT_TRUE(session.Open(name));
    EXPECT_EQ(prompts.Asked().size(), asked);
    EXPECT_FALSE(session.Unsaved());
}

// q4edit's write (the session's WriteTo on a private copy it decompressed or,
// for an uncompressed save, copied) refuses a save that another program
// wrote since it was read: its prompts answer Cancel, and the refusal says
// why. Nothing is written.
TEST_F(SaveSafetyTest, AWriteRefusesASaveThatAnotherProgramChangedSinceItWasRead) {
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        test::TempDir here;
        const std::string name = here.File(compressed ? "a.q4s" : "a.sav");
        const std::string copy = here.File("private.tmp");
        const auto write = [&](int level) {
            if (compressed)
                WriteCompressed(name, Version(level), static_cast<std::uint32_t>(level));
            else
                test::WriteFileBytes(name, Version(level));
        };
        const auto read = [&] { return compressed ? ReadDecompressed(name) : ReadFileBytes(name); };
        const auto readInto = [&](TEditingSession& session) {
            const TLoadResult made = compressed ? session.DecompressFile(name, copy) : session.CopyFile(name, copy);
            return made && session.OpenWorkingCopy(copy, name) && session.FindHero("Gorlag");
        };
        write(1);
        TScriptedPrompts asked;
        TEditingSession session(asked);
        ASSERT_TRUE(readInto(session));
        SetLevel(session, 2);
        write(40);  // the game, meanwhile

        const TSaveResult result = session.WriteTo(name, compressed);
        EXPECT_EQ(result.Outcome, TSaveOutcome::Cancelled);
        // The question, answered with its default, and the refusal.
        ASSERT_EQ(asked.Asked().size(), 2u);
        EXPECT_NE(LastText(asked).find("was changed by another program"), std::string::npos)
            << LastText(asked);
        EXPECT_EQ(read(), Version(40));
        EXPECT_FALSE(FileExists(name + ".bak"));

        // Unchanged since: written, the original kept as the backup.
        session.Close();
        write(1);
        TEditingSession again(asked);
        ASSERT_TRUE(readInto(again));
        SetLevel(again, 2);
        ASSERT_TRUE(again.WriteTo(name, compressed));
        EXPECT_EQ(read(), Version(2));
        EXPECT_EQ(compressed ? ReadDecompressed(name + ".bak") : ReadFileBytes(name + ".bak"), Version(1));
    }
}

// A backup marked read-only cannot be replaced on Windows; the save is
// refused before its commit point, on every system, saying why.
TEST_F(SaveSafetyTest, AReadOnlyBackupRefusesTheSaveWithNothingChanged) {
    const std::string name = MakeQ4s("a.q4s", 1);
    const std::string bak = MakeQ4s("a.q4s.bak", 0);
    namespace fs = std::filesystem;
    fs::permissions(bak, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 2);

    const TSaveResult result = session.Save();
    EXPECT_EQ(result.Outcome, TSaveOutcome::Failed);
    EXPECT_EQ(result.Failure, TSaveFailure::Backup);
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_NE(prompts.Asked().back().Text.find("a.q4s.bak\rIt is read-only."), std::string::npos)
        << prompts.Asked().back().Text;
    EXPECT_EQ(ReadDecompressed(name), Version(1));
    EXPECT_EQ(ReadDecompressed(bak), Version(0));
    EXPECT_TRUE(session.Unsaved());

    // Writable again, the same save goes through.
    fs::permissions(bak, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadDecompressed(name), Version(2));
    EXPECT_EQ(ReadDecompressed(bak), Version(1));
}

// A run killed between the save's rename and the backup's leaves the backup
// complete under a pending name that names the new save it belongs to
// (size and edges CRC). The next run that touches the save finishes the
// backup's rename when the save holds that new content, drops it when it does
// not, and leaves it while a temporary of the save shows that a run may be
// writing it.
TEST_F(SaveSafetyTest, TheNextRunFinishesOrDropsTheBackupOfAnInterruptedSave) {
    struct TCase {
        const char* what;
        bool saveRenamed;   // the save holds the new content
        bool writerAround;  // a temporary of the save lies beside it
        int backupAfter;    // the level the backup holds afterwards
        bool pendingAfter;
        bool otherCase = false;  // the killed run named the save "A.Q4S"
    };
#ifdef _WIN32
    constexpr bool kOneName = true;  // "A.Q4S" and "a.q4s" are one file
#else
    constexpr bool kOneName = false;
#endif
    const TCase cases[] = {
        {"killed between the renames", true, false, 1, false},
        {"killed before the save's rename", false, false, 0, false},
        {"a run still writing the save", false, true, 0, true},
        {"killed between the renames, the save named in another letter case", true, false, kOneName ? 1 : 0,
         !kOneName, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir here;
        const std::string name = here.File("a.q4s");
        WriteCompressed(name, Version(2), 0);  // the new content
        const TFileFingerprint newSave = *FingerprintIfPresent(name);
        if (!c.saveRenamed) WriteCompressed(name, Version(1), 0);  // still the old one
        WriteCompressed(name + ".bak", Version(0), 0);             // the older one
        const std::string pending = PendingBackupName(c.otherCase ? here.File("A.Q4S") : name, newSave);
        WriteCompressed(pending, Version(1), 0);  // the old one, to become the backup
        if (c.writerAround) WriteCompressed(name + ".part-Ab12Cd", Version(2), 0);

        TEditingSession session(prompts);
        ASSERT_TRUE(session.Open(name));
        EXPECT_EQ(ReadDecompressed(name), Version(c.saveRenamed ? 2 : 1));
        EXPECT_EQ(ReadDecompressed(name + ".bak"), Version(c.backupAfter));
        EXPECT_EQ(FileExists(pending), c.pendingAfter);
    }
}

// The game writes the save while Save compresses, after Save's first look
// at it: the look at the commit point sees it, and the player decides again.
// Cancel leaves the game's version and no backup; Replace keeps the game's
// version as the backup. q4edit's WriteTo, whose prompts say no, writes
// nothing and says why, with or without a backup.
TEST_F(SaveSafetyTest, AWriteDuringTheSaveIsFoundAtTheCommitPoint) {
    struct TCase {
        const char* Name;
        bool Editor;
        bool Backup;
        TMsgButton Answer;
    };
    for (const TCase& c : {TCase{"editor, Cancel", true, true, TMsgButton::Cancel},
                           TCase{"editor, Replace", true, true, TMsgButton::Replace},
                           TCase{"q4edit", false, true, TMsgButton::Cancel},
                           TCase{"q4edit --no-backup", false, false, TMsgButton::Cancel}}) {
        SCOPED_TRACE(c.Name);
        const std::string name = MakeQ4s("w.q4s", 1);
        std::filesystem::remove(name + ".bak");
        TScriptedPrompts p;
        TEditingSession session(p, TSessionOptions{.Backup = c.Backup});
        ASSERT_TRUE(session.Open(name));
        ASSERT_TRUE(session.FindHero("Gorlag"));
        SetLevel(session, 2);
        bool gameWrote = false;
        session.OnProgress = [&](std::uint64_t, std::uint64_t) {
            if (!std::exchange(gameWrote, true)) WriteCompressed(name, Version(40), 7);
            return true;
        };
        p.Answer(c.Answer);
        const TSaveResult result = c.Editor ? session.Save() : session.WriteTo(name, true);
        ASSERT_TRUE(gameWrote);
        if (c.Answer == TMsgButton::Replace) {
            EXPECT_TRUE(result);
            EXPECT_EQ(ReadDecompressed(name), Version(2));
            EXPECT_EQ(ReadDecompressed(name + ".bak"), Version(40));
        } else {
            EXPECT_EQ(result.Outcome, TSaveOutcome::Cancelled);
            if (!c.Editor) {
                EXPECT_NE(LastText(p).find("was changed by another program"), std::string::npos)
                    << LastText(p);
            }
            EXPECT_EQ(ReadDecompressed(name), Version(40));
            EXPECT_FALSE(FileExists(name + ".bak"));
        }
        // Asked once (a refusal may follow the question).
        std::vector<TScriptedPrompts::TAsked> questions;
        for (const auto& asked : p.Asked())
            if (asked.Kind == TMsgKind::Confirm) questions.push_back(asked);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].Buttons, (std::vector<TMsgButton>{TMsgButton::Cancel, TMsgButton::Replace}));
        session.Close();
    }
}

#ifndef _WIN32
// Something that cannot be read takes the save's name while Save compresses
// (a pipe, here): whether the save changed is unknown at the commit point,
// so nothing replaces it, and the failure says why. Without a backup that
// look is the only read of the save after compressing.
TEST_F(SaveSafetyTest, ASaveThatCannotBeReadAtTheCommitPointIsNotReplaced) {
    const std::string name = MakeQ4s("u.q4s", 1);
    TScriptedPrompts p;
    TEditingSession session(p, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    SetLevel(session, 2);
    bool replaced = false;
    session.OnProgress = [&](std::uint64_t, std::uint64_t) {
        if (!std::exchange(replaced, true)) {
            std::filesystem::remove(name);
            EXPECT_EQ(::mkfifo(name.c_str(), 0644), 0);
        }
        return true;
    };
    const TSaveResult result = session.Save();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(result.Outcome, TSaveOutcome::Failed);
    EXPECT_TRUE(std::filesystem::is_fifo(name));
    ASSERT_FALSE(p.Texts().empty());
    EXPECT_NE(LastText(p).find("It is not a regular file."), std::string::npos) << LastText(p);
    session.Close();
}
#endif

// An editor ended with edits in its working copy; the game then saves. The
// copy remembers which save it came from: the recovery question says the
// save moved on, and Save after Recover asks before replacing the newer
// progress. When the game did not save, neither says so.
TEST_F(SaveSafetyTest, ARecoveredCopyKnowsWhetherItsSaveMovedOn) {
    for (const bool gameSaved : {true, false}) {
        SCOPED_TRACE(gameSaved ? "the game saved since" : "the save is as the copy's source");
        const std::string name = MakeQ4s("r.q4s", 1);
        {
            TScriptedPrompts p;
            TEditingSession session(p);
            ASSERT_TRUE(session.Open(name));
            ASSERT_TRUE(session.FindHero("Gorlag"));
            SetLevel(session, 5);
            ASSERT_TRUE(session.StoreHero());
            (void)session.CloseForRecovery();
        }
        ASSERT_TRUE(FileExists(Path("r.tmp")));
        if (gameSaved) WriteCompressed(name, Version(40), 9);

        TScriptedPrompts p;
        TEditingSession session(p);
        p.Answer(TMsgButton::Recover);
        ASSERT_TRUE(session.Open(name));
        ASSERT_EQ(p.Asked().size(), 1u);
        EXPECT_EQ(p.Asked()[0].Text.find("was changed by another program since this working file was made") !=
                      std::string::npos,
                  gameSaved)
            << p.Asked()[0].Text;
        p.Answer(TMsgButton::Cancel);
        const TSaveResult saved = session.Save();
        if (gameSaved) {
            EXPECT_EQ(saved.Outcome, TSaveOutcome::Cancelled);
            ASSERT_EQ(p.Asked().size(), 2u);
            EXPECT_EQ(ReadDecompressed(name), Version(40));
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(p.Asked().size(), 1u);
            EXPECT_EQ(ReadDecompressed(name), Version(5));
        }
        session.Close();
        std::filesystem::remove(Path("r.tmp"));
        std::filesystem::remove(Path("r.tmp.from"));
    }
}

}  // namespace
}  // namespace q4
