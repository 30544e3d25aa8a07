// The editing session: open, save, save as, close, find and close hero, with
// their messages, and the rules that keep the player's files safe.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/EditingSession.h"
#include "storage/FileNames.h"
#include "storage/FileStream.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace q4 {
namespace {

using test::FileExists;
using test::ReadDecompressed;
using test::ReadFileBytes;
using test::TScriptedPrompts;
using test::WriteCompressed;

test::TBuiltSave TwoHeroSave() {
    test::TSaveSpec plan;
    plan.Size = 10000;
    test::THeroSpec gorlag;
    gorlag.Name = "Gorlag";
    gorlag.Class = 5;
    gorlag.Experience = 1234;
    gorlag.Level = 12;
    gorlag.SpellPoints = 40;
    test::THeroSpec mira;
    mira.Name = "Mira";
    mira.Level = 3;
    mira.Marker = test::kMarkerExtended;
    plan.Heroes = {gorlag, mira};
    return test::BuildSave(plan);
}

class EditingSessionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TScriptedPrompts prompts;
    test::TBuiltSave save = TwoHeroSave();

    std::string Path(const std::string& name) const { return dir.File(name); }
    std::string MakeQ4s(const std::string& name, std::int32_t timeStamp = 0) {
        WriteCompressed(Path(name), save.Bytes, timeStamp);
        return Path(name);
    }
};

TEST_F(EditingSessionTest, OpenDecompressesIntoSiblingAndCloseDeletesIt) {
    const std::string name = MakeQ4s("SAVE.Q4S");  // the extension test ignores case
    TEditingSession session(prompts);
    std::vector<std::string> closed;
    session.OnClosed = [&](const std::string& n) { closed.push_back(n); };

    ASSERT_TRUE(session.Open(name));
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(session.WorkingCopyName(), Path("SAVE.tmp"));
    EXPECT_EQ(ReadFileBytes(Path("SAVE.tmp")), save.Bytes);
    ASSERT_TRUE(session.Header());
    EXPECT_EQ(session.Header()->Info.SaveVersion, "v 1.0");
    EXPECT_FALSE(session.Unsaved());

    EXPECT_EQ(session.Close(), name);
    EXPECT_FALSE(FileExists(Path("SAVE.tmp")));
    EXPECT_EQ(closed, std::vector<std::string>{name});
    EXPECT_FALSE(session.IsOpen());
    // Closing with nothing open deletes nothing and reports no name.
    EXPECT_EQ(session.Close(), "");
    EXPECT_EQ(closed.size(), 1u);
}

TEST_F(EditingSessionTest, OpenFailuresNameTheChosenFileInPlainWordsAndKeepTheOpenSave) {
    // Every failed Open below leaves this save open, with its unsaved edit.
    const std::string open = MakeQ4s("open.q4s");
    TEditingSession session(prompts);
    std::vector<std::string> closed;
    session.OnClosed = [&](const std::string& n) { closed.push_back(n); };
    ASSERT_TRUE(session.Open(open));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "30";
    session.MarkUnsaved();
    const auto stillOpen = [&] {
        EXPECT_EQ(session.OpenName(), open);
        EXPECT_TRUE(session.HeroLoaded());
        EXPECT_TRUE(session.Unsaved());
        EXPECT_TRUE(session.StreamAvailable());
        EXPECT_TRUE(closed.empty());
    };

    // Another extension opens the ".tmp" sibling, which does not exist: the
    // player reads of the file they chose, then the editor's own text.
    test::WriteFileBytes(Path("x.sav"), save.Bytes);
    EXPECT_FALSE(session.Open(Path("x.sav")));
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_EQ(prompts.Texts()[0], "The working copy of x.sav could not be opened.\r\rCannot open File " + Path("x.sav") +
                                      "\rCannot open file " + Path("x.tmp"));
    EXPECT_EQ(prompts.Asked()[0].Kind, TMsgKind::Error);
    stillOpen();

    // Content that is no save, compressed or not; the working copy made for
    // the compressed one is removed again.
    const std::vector<unsigned char> text{'N', 'O', 'T', ' ', 'A', ' ', 'S', 'A', 'V', 'E', 0, 0, 0, 0, 0};
    WriteCompressed(Path("bad.q4s"), text);
    test::WriteFileBytes(Path("plain.tmp"), text);
    for (const char* name : {"bad.q4s", "plain.tmp"}) {
        prompts.Clear();
        EXPECT_FALSE(session.Open(Path(name)));
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{std::string(name) + " is not a saved game of Quellmark IV.\r\rInvalid file format"});
        stillOpen();
    }
    EXPECT_FALSE(FileExists(Path("bad.tmp")));

    // Damaged members: what is wrong in plain words, the codec's message after
    // the chosen name.
    std::vector<unsigned char> gz = ReadFileBytes(MakeQ4s("crc.q4s"));
    gz[gz.size() - 8] ^= 0xFF;
    test::WriteFileBytes(Path("crc.q4s"), gz);
    std::vector<unsigned char> cut = ReadFileBytes(MakeQ4s("cut.q4s"));
    cut.resize(cut.size() / 2);
    test::WriteFileBytes(Path("cut.q4s"), cut);
    for (const auto& [name, said] :
         {std::pair{"crc.q4s", "crc.q4s is damaged or incomplete (its data does not match its check sum).\r\rCannot open File " +
                                   Path("crc.q4s") + "\rcrc error"},
          std::pair{"cut.q4s", "cut.q4s is damaged or incomplete (the compressed data ends early).\r\rCannot open File " +
                                   Path("cut.q4s") + "\rbuffer error"}}) {
        prompts.Clear();
        EXPECT_FALSE(session.Open(Path(name)));
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{said});
        EXPECT_FALSE(FileExists(ChangeFileExt(Path(name), ".tmp")));
        stillOpen();
    }

    // Reopening the open save itself leaves it first: a failure then leaves
    // nothing open.
    prompts.Clear();
    test::WriteFileBytes(open, cut);
    EXPECT_FALSE(session.Open(open));
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(closed, std::vector<std::string>{open});
}

TEST_F(EditingSessionTest, UncompressedSaveIsItsOwnWorkingCopyAndIsNeverDeleted) {
    const std::string tmp = Path("x.tmp");
    test::WriteFileBytes(tmp, save.Bytes);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(tmp));
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(session.OpenName(), Path("x.q4s"));
    EXPECT_EQ(ReadDecompressed(Path("x.q4s")), save.Bytes);
    session.Close();
    EXPECT_TRUE(FileExists(tmp));

    // Save As from a directly opened ".tmp" leaves it too.
    ASSERT_TRUE(session.Open(tmp));
    ASSERT_TRUE(session.SaveAs(Path("y.q4s")));
    EXPECT_TRUE(FileExists(tmp));
    EXPECT_EQ(session.OpenName(), Path("y.q4s"));
}

TEST_F(EditingSessionTest, SaveKeepsHeroLoadedAndWritesEditsAndTimeStamp) {
    const std::string name = MakeQ4s("a.q4s", 123456);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("gorlag"));
    EXPECT_EQ(session.Anchors().CurHeroName, "Gorlag");
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "12");
    EXPECT_FALSE(session.Unsaved());

    session.Values().Numbers[THeroNumber::Level] = "99";
    session.MarkUnsaved();
    ASSERT_TRUE(session.Save());
    EXPECT_FALSE(session.Unsaved());
    EXPECT_TRUE(session.HeroLoaded());
    EXPECT_TRUE(session.StreamAvailable());
    EXPECT_EQ(test::GzipMTime(name), static_cast<std::uint32_t>(123456 + 273567953));

    const std::vector<unsigned char> saved = ReadDecompressed(name);
    const std::size_t levelAt = static_cast<std::size_t>(save.HeroPos[0]) + 12;
    EXPECT_EQ(saved[levelAt], 99);
    // Nothing but the level changed.
    std::vector<unsigned char> expected = save.Bytes;
    expected[levelAt] = 99;
    expected[levelAt + 1] = 0;
    EXPECT_EQ(saved, expected);
}

TEST_F(EditingSessionTest, TimeStampOfLastDecompressionCarriesToAnUncompressedSave) {
    const std::string first = MakeQ4s("first.q4s", 777);
    test::WriteFileBytes(Path("plain.tmp"), save.Bytes);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(first));
    ASSERT_TRUE(session.Open(Path("plain.tmp")));
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(test::GzipMTime(Path("plain.q4s")), static_cast<std::uint32_t>(777 + 273567953));
}

TEST_F(EditingSessionTest, FirstReplacementKeepsABackupOfTheOriginal) {
    const std::string name = MakeQ4s("b.q4s", 5);
    const std::vector<unsigned char> original = ReadFileBytes(name);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Mira"));
    session.Values().Numbers[THeroNumber::Level] = "7";
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadFileBytes(name + ".bak"), original);
    const std::vector<unsigned char> afterFirst = ReadFileBytes(name);

    session.Values().Numbers[THeroNumber::Level] = "8";
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(ReadFileBytes(name + ".bak"), original);  // not replaced by the session's own output
    EXPECT_NE(ReadFileBytes(name), afterFirst);

    // Without backups nothing is kept.
    TScriptedPrompts quiet;
    TEditingSession noBackup(quiet, TSessionOptions{.Backup = false});
    const std::string other = MakeQ4s("c.q4s");
    ASSERT_TRUE(noBackup.Open(other));
    ASSERT_TRUE(noBackup.Save());
    EXPECT_FALSE(FileExists(other + ".bak"));
}

TEST_F(EditingSessionTest, FailedSaveKeepsThePreviousFileTheEditsAndTheFlag) {
    const std::string tmp = Path("d.tmp");
    test::WriteFileBytes(tmp, save.Bytes);
    // The target's place is taken by a folder: the rename over it fails.
    std::filesystem::create_directory(Path("d.q4s"));
    TEditingSession session(prompts, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(tmp));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "50";
    session.MarkUnsaved();

    EXPECT_FALSE(session.Save());
    ASSERT_EQ(prompts.Texts().size(), 1u);
    // The file's own failure, with its cause: not the codec's.
    EXPECT_EQ(prompts.Texts()[0], "Cannot create file " + Path("d.q4s") + "\rIt is a folder.");
    EXPECT_TRUE(session.Unsaved());  // the user can try again
    EXPECT_EQ(session.OpenName(), Path("d.q4s"));
    EXPECT_TRUE(session.StreamAvailable());
    EXPECT_TRUE(session.HeroLoaded());
    EXPECT_EQ(ReadFileBytes(tmp)[static_cast<std::size_t>(save.HeroPos[0]) + 12], 50);  // edits in the working copy
    // The working copy holds level 50, the file on disk does not: not as saved.
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());
    EXPECT_TRUE(session.Unsaved());
    // No temporary file is left beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(EditingSessionTest, SaveAsOpensTheNewFileAndDropsTheOldWorkingCopy) {
    const std::string name = MakeQ4s("e.q4s");
    TEditingSession session(prompts);
    std::vector<std::string> closed;
    session.OnClosed = [&](const std::string& n) { closed.push_back(n); };
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.MarkUnsaved();

    ASSERT_TRUE(session.SaveAs(Path("f.q4s")));
    EXPECT_FALSE(FileExists(Path("e.tmp")));
    EXPECT_TRUE(FileExists(Path("f.tmp")));
    EXPECT_EQ(session.OpenName(), Path("f.q4s"));
    EXPECT_FALSE(session.HeroLoaded());
    EXPECT_FALSE(session.Unsaved());
    // Open's close step reports the chosen name, as the recent-files list expects.
    EXPECT_EQ(closed, std::vector<std::string>{Path("f.q4s")});
    EXPECT_EQ(ReadDecompressed(Path("f.q4s")), save.Bytes);
}

TEST_F(EditingSessionTest, SaveAsOntoTheWorkingCopyOrAMissingFolderFailsAndKeepsTheOldSave) {
    const std::string name = MakeQ4s("g.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    session.MarkUnsaved();

    // A working copy's name, the open one's or any other, is refused before
    // anything is written: opened again, it would be read as a working copy.
    for (const std::string target : {"g.tmp", "A.TMP", "new.tmp"}) {
        EXPECT_EQ(session.SaveAs(Path(target)).Failure, TSaveFailure::Target) << target;
        EXPECT_EQ(prompts.Texts().back(), "Cannot save as " + Path(target) +
                                              "\rA save is written compressed, under a name that ends in \".q4s\".");
    }
    EXPECT_EQ(ReadFileBytes(Path("g.tmp")), save.Bytes);
    EXPECT_FALSE(FileExists(Path("A.TMP")) || FileExists(Path("new.tmp")));

    EXPECT_FALSE(session.SaveAs(Path("missing/h.q4s")));
    EXPECT_EQ(prompts.Texts().back(), "Cannot create file " + Path("missing/h.q4s") + "\rIts folder does not exist.");
    EXPECT_EQ(session.OpenName(), name);
    EXPECT_TRUE(session.Unsaved());
    EXPECT_TRUE(session.StreamAvailable());
}

TEST_F(EditingSessionTest, ExistingWorkingCopyNotMadeHereIsNeverReplacedSilently) {
    const std::string name = MakeQ4s("k.q4s");
    std::vector<unsigned char> edited = save.Bytes;
    edited[static_cast<std::size_t>(save.HeroPos[0]) + 12] = 77;  // the old edits
    test::WriteFileBytes(Path("k.tmp"), edited);

    {  // Cancel: nothing opens, the file stays as it was.
        TScriptedPrompts p;
        p.Answer(TMsgButton::Cancel);
        TEditingSession session(p);
        EXPECT_FALSE(session.Open(name));
        ASSERT_EQ(p.Asked().size(), 1u);
        // The default (first) button destroys nothing.
        EXPECT_EQ(p.Asked()[0].Buttons,
                  (std::vector<TMsgButton>{TMsgButton::Recover, TMsgButton::Replace, TMsgButton::Cancel}));
        EXPECT_EQ(ReadFileBytes(Path("k.tmp")), edited);
        EXPECT_FALSE(session.IsOpen());
    }
    {  // Recover: the existing copy is opened, and its edits count as unsaved.
        TScriptedPrompts p;
        p.Answer(TMsgButton::Recover);
        TEditingSession session(p);
        ASSERT_TRUE(session.Open(name));
        EXPECT_TRUE(session.Unsaved());
        ASSERT_TRUE(session.FindHero("Gorlag"));
        EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "77");
        // A copy that does not record which save it came from may be older
        // than the save: Save asks before replacing it.
        p.Answer(TMsgButton::Replace);
        ASSERT_TRUE(session.Save());
        EXPECT_EQ(p.Asked().back().Buttons, (std::vector<TMsgButton>{TMsgButton::Cancel, TMsgButton::Replace}));
        EXPECT_EQ(ReadDecompressed(name), edited);
    }
    test::WriteFileBytes(Path("k.tmp"), edited);
    {  // Replace: a fresh copy of the compressed save.
        TScriptedPrompts p;
        p.Answer(TMsgButton::Replace);
        TEditingSession session(p);
        ASSERT_TRUE(session.Open(name));
        EXPECT_FALSE(session.Unsaved());
        EXPECT_EQ(ReadFileBytes(Path("k.tmp")), ReadDecompressed(name));
    }
}

TEST_F(EditingSessionTest, ReopeningItsOwnSaveAsksNothing) {
    const std::string name = MakeQ4s("m.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.Open(name));
    EXPECT_TRUE(prompts.Asked().empty());
}

TEST_F(EditingSessionTest, FindHeroStoresTheCurrentHeroAndRestoresTheFlag) {
    const std::string name = MakeQ4s("n.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));

    // A clean load leaves the flag clear.
    ASSERT_TRUE(session.FindHero("Gorlag"));
    EXPECT_FALSE(session.Unsaved());

    // Edits of the previous hero are written into the working copy and keep
    // the save marked unsaved.
    session.Values().Numbers[THeroNumber::Experience] = "5000";
    session.MarkUnsaved();
    ASSERT_TRUE(session.FindHero("MIRA"));
    EXPECT_TRUE(session.Unsaved());
    EXPECT_EQ(session.Anchors().CurHeroName, "Mira");
    EXPECT_EQ(session.Anchors().SpellBlockOffset, 185);
    const std::vector<unsigned char> wc = ReadFileBytes(session.WorkingCopyName());
    const std::size_t expAt = static_cast<std::size_t>(save.HeroPos[0]) + 7;
    EXPECT_EQ(wc[expAt] | wc[expAt + 1] << 8, 5000);

    // Not found: the exact message with one Cancel button; no hero; flag kept.
    prompts.Clear();
    EXPECT_FALSE(session.FindHero("Nobody"));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].Text, "Can't Find any record about\r Hero named \"Nobody\"");
    EXPECT_EQ(prompts.Asked()[0].Buttons, std::vector<TMsgButton>{TMsgButton::Cancel});
    EXPECT_FALSE(session.HeroLoaded());
    EXPECT_TRUE(session.Unsaved());
}

TEST_F(EditingSessionTest, EditsUndoneBackToTheSavedFileClearTheUnsavedState) {
    const std::string name = MakeQ4s("u.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    std::string& level = session.Values().Numbers[THeroNumber::Level];
    const std::string loadedLevel = level;

    // An edit, then the same value again: the pages equal the saved file.
    level = "50";
    session.MarkUnsaved();
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());  // still changed
    EXPECT_TRUE(session.Unsaved());
    level = loadedLevel;
    EXPECT_TRUE(session.ClearUnsavedIfAsSaved());
    EXPECT_FALSE(session.Unsaved());

    // A spell counts too.
    session.SetSpellKnown(3, !session.SpellKnown(3));
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());
    session.SetSpellKnown(3, !session.SpellKnown(3));
    EXPECT_TRUE(session.ClearUnsavedIfAsSaved());

    // After a save, "as saved" is the new file's content.
    level = "50";
    session.MarkUnsaved();
    ASSERT_TRUE(session.Save());
    level = loadedLevel;
    session.MarkUnsaved();
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());
    level = "50";
    EXPECT_TRUE(session.ClearUnsavedIfAsSaved());

    // Another hero's edits stored into the working copy count as well, until
    // that hero is back as saved too.
    const std::string savedExperience = session.Values().Numbers[THeroNumber::Experience];
    session.Values().Numbers[THeroNumber::Experience] = "777";
    session.MarkUnsaved();
    ASSERT_TRUE(session.FindHero("Mira"));
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());
    EXPECT_TRUE(session.Unsaved());
    const std::string miraLevel = session.Values().Numbers[THeroNumber::Level];
    session.Values().Numbers[THeroNumber::Level] = "1";
    ASSERT_TRUE(session.FindHero("Gorlag"));
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Experience], "777");
    session.Values().Numbers[THeroNumber::Experience] = savedExperience;
    EXPECT_FALSE(session.ClearUnsavedIfAsSaved());  // Mira's level is stored as 1
    ASSERT_TRUE(session.FindHero("Mira"));
    session.Values().Numbers[THeroNumber::Level] = miraLevel;
    EXPECT_TRUE(session.ClearUnsavedIfAsSaved());
    EXPECT_FALSE(session.Unsaved());
}

TEST_F(EditingSessionTest, LoadHeroAtReachesEachOfTwoHeroesOfOneName) {
    test::TSaveSpec plan;
    plan.Size = 10000;
    test::THeroSpec first;
    first.Name = "Twin";
    first.Level = 7;
    test::THeroSpec second = first;
    second.Level = 9;
    second.Marker = test::kMarkerExtended;
    plan.Heroes = {first, second};
    save = test::BuildSave(plan);
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(MakeQ4s("twins.q4s")));

    const std::vector<THeroRecordInfo> records = session.ScanHeroes();
    ASSERT_EQ(records.size(), 2u);
    // Find Hero reaches the first only; by offset both load, the first one's
    // edit stored on the way.
    ASSERT_TRUE(session.LoadHeroAt(records[1]));
    EXPECT_EQ(session.Anchors().HeroPos, records[1].Offset);
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "9");
    session.Values().Numbers[THeroNumber::Level] = "11";
    session.MarkUnsaved();
    ASSERT_TRUE(session.LoadHeroAt(records[0]));
    EXPECT_EQ(session.Anchors().HeroPos, records[0].Offset);
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "7");
    ASSERT_TRUE(session.LoadHeroAt(records[1]));
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "11");
    EXPECT_TRUE(prompts.Asked().empty());
}

TEST_F(EditingSessionTest, CloseHeroKeepsTheHerosEditsInTheWorkingCopy) {
    const std::string name = MakeQ4s("p.q4s");
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::SpellPoints] = "321";
    session.Values().SkillItems[3] = 5;
    session.MarkUnsaved();
    session.CloseHero();
    EXPECT_FALSE(session.HeroLoaded());
    EXPECT_TRUE(session.Unsaved());
    for (const auto& item : session.Values().SkillItems) EXPECT_EQ(item, 0);

    ASSERT_TRUE(session.FindHero("Gorlag"));
    EXPECT_EQ(session.Values().Numbers[THeroNumber::SpellPoints], "321");
    EXPECT_EQ(session.Values().SkillItems[3], 5);
}

TEST_F(EditingSessionTest, RefusedFieldIsReportedAndTheOthersAreSaved) {
    const std::string name = MakeQ4s("q.q4s");
    TEditingSession session(prompts, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "70000";
    session.Values().Numbers[THeroNumber::Experience] = "42";
    session.MarkUnsaved();
    // The rest is written, but the save is not complete: callers that go on
    // only after a save (the close and discard questions) must stop.
    EXPECT_EQ(session.Save().Outcome, TSaveOutcome::Refused);
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_NE(prompts.Texts()[0].find("Level"), std::string::npos);
    EXPECT_NE(prompts.Texts()[0].find("65535"), std::string::npos);
    const std::vector<unsigned char> saved = ReadDecompressed(name);
    const auto at = static_cast<std::size_t>(save.HeroPos[0]);
    EXPECT_EQ(saved[at + 12], 12);  // the level as it was
    EXPECT_EQ(saved[at + 7], 42);
    EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "70000");  // the edit keeps the refused text
    EXPECT_TRUE(session.Unsaved());             // and is not saved yet
}

// The steps q4edit builds on tell each failure once, through the prompts (the
// tool prints it with its exit code), and return only what happened.
TEST_F(EditingSessionTest, TheCommandLineStepsTellEachFailureOnce) {
    const std::string garbage = Path("garbage.q4s");
    test::WriteFileBytes(garbage, {'n', 'o', ' ', 's', 'a', 'v', 'e'});
    std::vector<unsigned char> cut = ReadFileBytes(MakeQ4s("cut.q4s"));
    cut.resize(cut.size() / 2);
    test::WriteFileBytes(Path("cut.q4s"), cut);
    const std::string held = MakeQ4s("held.q4s");
    TEditingSession holder(prompts);
    ASSERT_TRUE(holder.Open(held));

    TScriptedPrompts told;
    TEditingSession writer(told);
    // The one error a step told, after which the prompts start afresh.
    const auto toldOnce = [&told]() -> std::string {
        const std::vector<TScriptedPrompts::TAsked> asked = told.Asked();
        told.Clear();
        if (asked.size() != 1 || asked[0].Kind != TMsgKind::Error) return "(" + std::to_string(asked.size()) + " messages)";
        return asked[0].Text;
    };
    EXPECT_EQ(writer.DecompressFile(Path("cut.q4s"), Path("w1.tmp")).Outcome, TLoadOutcome::Failed);
    EXPECT_EQ(toldOnce().rfind("gZip Error :", 0), 0u);
    EXPECT_EQ(writer.OpenWorkingCopy(garbage, garbage).Outcome, TLoadOutcome::Failed);
    EXPECT_EQ(toldOnce(), "Invalid file format");

    ASSERT_TRUE(writer.DecompressFile(MakeQ4s("w.q4s"), Path("w2.tmp")));
    ASSERT_TRUE(writer.OpenWorkingCopy(Path("w2.tmp"), Path("w.q4s")));
    EXPECT_TRUE(told.Texts().empty());
    EXPECT_EQ(writer.FindHero("Nobody").Outcome, TLoadOutcome::NotFound);
    EXPECT_NE(toldOnce().find("Nobody"), std::string::npos);
    ASSERT_TRUE(writer.FindHero("Gorlag"));
    EXPECT_TRUE(told.Texts().empty());

    const TSaveResult onHeld = writer.WriteTo(held, true);
    EXPECT_EQ(onHeld.Outcome, TSaveOutcome::Failed);
    EXPECT_EQ(onHeld.Failure, TSaveFailure::Target);
    EXPECT_NE(toldOnce().find(held + " is open in the editor"), std::string::npos);
    writer.Values().Numbers[THeroNumber::Level] = "70000";
    const std::string target = Path("out.q4s");
    EXPECT_EQ(writer.WriteTo(target, true).Outcome, TSaveOutcome::Refused);
    EXPECT_NE(toldOnce().find("65535"), std::string::npos);
    EXPECT_FALSE(FileExists(target));
}

TEST_F(EditingSessionTest, AWorkingCopyDeletedBehindTheEditorsBackIsStillSavedFromTheHold) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets nobody delete the working copy while the session holds it";
#endif
    const std::string name = MakeQ4s("r.q4s");
    TEditingSession session(prompts, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(name));
    ASSERT_TRUE(session.FindHero("Gorlag"));
    session.Values().Numbers[THeroNumber::Level] = "33";
    session.MarkUnsaved();
    // The stream holds the working copy from Open to Close, through every
    // save, so its content outlives the name.
    ASSERT_TRUE(std::filesystem::remove(session.WorkingCopyName()));
    EXPECT_TRUE(session.Save());
    EXPECT_TRUE(session.StreamAvailable());
    EXPECT_EQ(ReadDecompressed(name)[static_cast<std::size_t>(save.HeroPos[0]) + 12], 33);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(session.Close(), name);
}

TEST_F(EditingSessionTest, SpellsAreNamedByNumberWhateverTheSortOrder) {
    const std::string name = MakeQ4s("t.q4s");
    TEditingSession session(prompts, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(name));
    session.SetSortMode(kSortByName);
    ASSERT_TRUE(session.FindHero("Gorlag"));
    EXPECT_FALSE(session.Unsaved());  // sorting never marks unsaved

    // Spell 0 stands elsewhere in the sorted list: the session finds it by its number.
    ASSERT_NE(session.Spells()[0].Number, 0);
    EXPECT_FALSE(session.SpellKnown(0));
    session.SetSpellKnown(0, true);
    EXPECT_TRUE(session.SpellKnown(0));
    EXPECT_TRUE(session.Unsaved());
    ASSERT_TRUE(session.Save());
    const std::vector<unsigned char> saved = ReadDecompressed(name);
    const auto bitmapAt = static_cast<std::size_t>(save.HeroPos[0]) + 16 + 6 + 149;
    EXPECT_EQ(saved[bitmapAt], 0x01);
    for (std::size_t k = 1; k < 24; ++k) EXPECT_EQ(saved[bitmapAt + k], 0) << k;

    session.CheckAllSpells(true);
    ASSERT_TRUE(session.Save());
    const std::vector<unsigned char> all = ReadDecompressed(name);
    for (std::size_t k = 0; k < 24; ++k) EXPECT_EQ(all[bitmapAt + k], 0xFF) << k;
}

// A target that a rename must not replace is refused before anything is
// written, saying why, and stays as it was: a folder or a pipe cannot hold a
// save, a read-only file is kept (as Windows keeps it), and a file with
// other names would be split from them.
TEST_F(EditingSessionTest, SaveAsRefusesTargetsARenameMustNotReplaceAndSaysWhy) {
    TEditingSession session(prompts, TSessionOptions{.Backup = false});
    ASSERT_TRUE(session.Open(MakeQ4s("a.q4s")));
    std::filesystem::create_directory(Path("folder.q4s"));
    const std::string readOnly = MakeQ4s("ro.q4s");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    struct TCase {
        std::string Target, Cause;
    };
    std::vector<TCase> cases = {{Path("folder.q4s"), "It is a folder."}, {readOnly, "It is read-only."}};
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(Path("pipe.q4s").c_str(), 0666), 0);
    const std::string linked = MakeQ4s("linked.q4s");
    std::filesystem::create_hard_link(linked, Path("other name.q4s"));
    cases.push_back({Path("pipe.q4s"), "It is not a regular file."});
    cases.push_back({linked, "It has other names (hard links), which would keep the old version; remove them "
                             "first, or save under another name."});
#endif
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target);
        const TSaveResult result = session.SaveAs(c.Target);
        EXPECT_EQ(result.Failure, TSaveFailure::Target);
        EXPECT_EQ(prompts.Texts().back(), "Cannot create file " + c.Target + "\r" + c.Cause);
        EXPECT_EQ(session.OpenName(), Path("a.q4s"));
    }
    EXPECT_EQ(ReadDecompressed(readOnly), save.Bytes);
    EXPECT_TRUE(std::filesystem::is_empty(Path("folder.q4s")));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(Path("pipe.q4s")).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::hard_link_count(Path("other name.q4s")), 2u);
#endif
}

#ifndef _WIN32
// A save reached through a symbolic link is the file it points to: the
// working copy and its hold lie beside that file, so an editor on the link
// and one on the file meet and the second is refused; Save changes the file
// the game reads and keeps its backup beside it, and the link stays a link.
TEST_F(EditingSessionTest, ASaveThroughALinkIsTheFileItPointsTo) {
    std::filesystem::create_directory(Path("game"));
    const std::string real = MakeQ4s("game/s.q4s");
    const std::string link = Path("s.q4s");
    std::filesystem::create_symlink("game/s.q4s", link);

    TEditingSession viaLink(prompts);
    ASSERT_TRUE(viaLink.Open(link));
    EXPECT_EQ(viaLink.OpenName(), link);  // as the player named it
    EXPECT_EQ(viaLink.WorkingCopyName(), Path("game/s.tmp"));
    TScriptedPrompts otherPrompts;
    TEditingSession direct(otherPrompts);
    EXPECT_FALSE(direct.Open(real));
    ASSERT_EQ(otherPrompts.Texts().size(), 1u);
    EXPECT_NE(otherPrompts.Texts()[0].find("is in use by another program"), std::string::npos)
        << otherPrompts.Texts()[0];

    ASSERT_TRUE(viaLink.FindHero("Gorlag"));
    viaLink.Values().Numbers[THeroNumber::Level] = "50";
    viaLink.MarkUnsaved();
    ASSERT_TRUE(viaLink.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadDecompressed(real)[static_cast<std::size_t>(save.HeroPos[0]) + 12], 50);
    EXPECT_EQ(ReadDecompressed(real + ".bak"), save.Bytes);
    EXPECT_FALSE(FileExists(link + ".bak") || FileExists(Path("s.tmp")));
    viaLink.Close();
    EXPECT_FALSE(FileExists(Path("game/s.tmp")));
}
#endif

}  // namespace
}  // namespace q4
