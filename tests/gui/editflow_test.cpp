// Editing a hero end to end: what reaches the disk, the unsaved-changes flag
// through its table, the hero page captions, and the mends: questions before
// unsaved changes are discarded, a working copy this session did not make,
// Close Hero keeping the edits, and numbers a field cannot store.
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "tests/gui/GuiFixture.h"
#include "tests/support/GzipFiles.h"
#include "ui/HeroMagicPage.h"
#include "ui/HeroPage.h"

namespace q4::test {
namespace {

using ui::TFrmMain;

// Fixture for the tests that make their own window. The window is a local of the test body, so no
// session state passes from one test to the next, and it is destroyed before the base fixture's
// TearDown runs.
class EditFlow : public GuiTest {
protected:
    // Reads the flag where the user meets it: Save is enabled exactly while the tests expect
    // unsaved changes. A session flag that never reached the action would therefore fail here too.
    [[nodiscard]] bool Unsaved(const TFrmMain& w) const { return Child<QAction>(w, "AFileSave")->isEnabled(); }
};

// Goes through load, edit, save and compare once for each kind of field. The first block proves
// that the page shows what the file holds, so a wrong result at the end points to editing or
// saving and not to loading.
TEST_F(EditFlow, ChangesOfEveryKindReachTheSavedFile) {
    auto w = MakeWindow();
    const QString save = WriteQ4s("s.q4s");
    Open(*w, save);
    FindHero(*w, QStringLiteral("gorlag"));  // letter case as typed does not matter
    ui::THeroPage& page = *Child<ui::THeroPage>(*w, "TabHero");
    EXPECT_EQ(Child<QGroupBox>(page, "HeroName")->title(), QStringLiteral(" Gorlag  "));
    EXPECT_EQ(Child<QLineEdit>(page, "Hero1Level")->text(), QStringLiteral("7"));
    EXPECT_EQ(Child<QLineEdit>(page, "Hero1Experience")->text(), QStringLiteral("5000"));
    EXPECT_EQ(Child<QComboBox>(page, "Hero1Class")->currentText(), QStringLiteral("Barbarian"));
    EXPECT_EQ(Child<QLabel>(page, "HeroPortrait")->text(), QStringLiteral("001A"));
    EXPECT_EQ(Child<QLineEdit>(page, "Hero2SpellPoints")->text(), QStringLiteral("12"));
    // The box's item is the stored level plus one, because item 0 stands for a skill the hero does
    // not have. Stored 2 is thus item 3.
    EXPECT_EQ(SkillBox(page, 1)->currentText(), QStringLiteral(" Combat -- Expert"));  // stored 2
    EXPECT_EQ(SkillBox(page, 0)->currentText(), QStringLiteral(" Tactics -- none --"));
    EXPECT_EQ(Child<QLabel>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroSpellsOffset")->text(),
              QStringLiteral("0095"));
    EXPECT_FALSE(Unsaved(*w));

    Type(Child<QLineEdit>(page, "Hero1Level"), QStringLiteral("12"));
    Type(Child<QLineEdit>(page, "Hero1Experience"), QStringLiteral("123456"));
    // The class box has no extra first item: item 7 is stored as 7, unlike the skill boxes below,
    // whose item 5 is stored as 4.
    Pick(Child<QComboBox>(page, "Hero1Class"), 7);
    Pick(SkillBox(page, 4), 5);                                               // Life Magic: Grand Master (stored 4)
    Pick(SkillBox(page, 35), 1);                                              // Summoning: Basic (stored 0)
    // Hexadecimal 20 is 2 * 16 + 0 = 32, the value expected in the file and, after Save, in the
    // field itself.
    Type(Child<QLineEdit>(page, "Hero2SpellPoints"), QStringLiteral("$20"));  // hexadecimal is a number too
    QListWidget* list = Child<QListWidget>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroMagic");
    // Row and spell number agree only while the list is in number order. After a sort by name or
    // level the same row can be another spell, and the bits expected below would be wrong.
    list->item(1)->setCheckState(Qt::Checked);    // spell 1 (number order)
    list->item(43)->setCheckState(Qt::Unchecked); // spell 43
    EXPECT_TRUE(Unsaved(*w));
    Child<QAction>(*w, "AFileSave")->trigger();
    EXPECT_FALSE(Unsaved(*w));
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_EQ(Child<QLineEdit>(page, "Hero2SpellPoints")->text(), QStringLiteral("32"));  // shown as stored

    // The expected file is built from the same plan as the one opened, with just the edited fields
    // changed. Anything else that Save altered, in this hero or another, shows up as a difference.
    TSaveSpec expected = ThreeHeroSave();
    THeroSpec& gorlag = expected.Heroes[0];
    gorlag.Level = 12;
    gorlag.Experience = 123456;
    gorlag.Class = 7;
    gorlag.Skills[4] = 4;
    gorlag.Skills[35] = 0;
    gorlag.SpellPoints = 32;
    // Spells are a bit set, eight to a byte with the lowest bit first. Spell 1 is bit 1 of byte 0,
    // mask 0x02. The casts are there because the operators work on int.
    gorlag.Spells[0] = static_cast<std::uint8_t>(gorlag.Spells[0] | 0x02);
    // Spell 43 is byte 43 / 8 = 5 and bit 43 % 8 = 3, mask 0x08, cleared here because the test
    // unchecked it.
    gorlag.Spells[5] = static_cast<std::uint8_t>(gorlag.Spells[5] & ~0x08);
    // The content is compared after decompression, so the test does not depend on how the
    // compressor packs the same bytes.
    EXPECT_EQ(Decompressed(save), BuildSave(expected).Bytes);
    // The hero stays loaded across Save.
    EXPECT_TRUE(w->Session().HeroLoaded());
}

// One window runs through the whole table, so every row starts from the state the row before it
// left. Moving, adding or removing a row can change what later rows should expect; the save rows
// bring the flag back to false so that the next edit has something to set.
TEST_F(EditFlow, TheUnsavedFlagFollowsItsTable) {
    auto w = MakeWindow();
    EXPECT_FALSE(Unsaved(*w));                            // program start
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    EXPECT_FALSE(Unsaved(*w));                            // load writes the edits, then gives the flag back
    ui::THeroPage& page = *Child<ui::THeroPage>(*w, "TabHero");
    ui::THeroMagicPage& magic = *Child<ui::THeroMagicPage>(*w, "TabHeroMagic");

    // What names the step in a failure message, Do performs it, and Expected is the flag right
    // after it.
    struct TStep {
        const char* What;
        std::function<void()> Do;
        bool Expected;
    };
    // The steps hold the window, the pages and the fixture by reference and run only in the loop
    // below, while all of these are still alive. The spell toggled in row 3 is certain to be
    // checked beforehand, because a check all was saved just before it.
    const TStep steps[] = {
        {"sort by name", [&] { Child<QButtonGroup>(magic, "SpellsSortItems")->button(1)->click(); }, false},
        {"edit the level", [&] { Type(Child<QLineEdit>(page, "Hero1Level"), QStringLiteral("8")); }, true},
        {"find another hero keeps the mark", [&] { FindHero(*w, QStringLiteral("Mira")); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"find a hero with nothing changed", [&] { FindHero(*w, QStringLiteral("Tosh")); }, false},
        {"uncheck all changes no check and still marks",
         [&] { Child<QPushButton>(magic, "HeroMagicBtnUnCheckAll")->click(); }, true},
        {"save again", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"check all", [&] { Child<QPushButton>(magic, "HeroMagicBtnCheckAll")->click(); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"toggle a spell", [&] { Child<QListWidget>(magic, "HeroMagic")->item(3)->setCheckState(Qt::Unchecked); },
         true},
        {"sort by level", [&] { Child<QButtonGroup>(magic, "SpellsSortItems")->button(2)->click(); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"edit the experience", [&] { Type(Child<QLineEdit>(page, "Hero1Experience"), QStringLiteral("77")); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"edit the spell points", [&] { Type(Child<QLineEdit>(page, "Hero2SpellPoints"), QStringLiteral("5")); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"pick a class", [&] { Pick(Child<QComboBox>(page, "Hero1Class"), 2); }, true},
        {"a hero that is not there", [&] { FindHero(*w, QStringLiteral("Nobody")); }, true},
        {"save", [&] { Child<QAction>(*w, "AFileSave")->trigger(); }, false},
        {"find, then pick a skill",
         [&] {
             // Tosh has to be loaded again here, since the search for a hero that does not exist
             // came in between. Finding him changes no flag, so the mark comes from the skill
             // alone.
             FindHero(*w, QStringLiteral("Tosh"));
             Pick(SkillBox(page, 20), 3);
         },
         true},
        {"close hero", [&] { Child<QAction>(*w, "AHeroClose")->trigger(); }, true},
        {"save as",
         [&] {
             // The name must be queued before the action is triggered. With no answer waiting, the
             // scripted dialog counts as cancelled and nothing would be saved.
             dialogs_.AnswerSave(Path("copy.q4s"));
             Child<QAction>(*w, "AFileSaveAs")->trigger();
         },
         false},
    };
    // EXPECT rather than ASSERT lets the table run on after a wrong row, with the step's name
    // telling which one it was.
    for (const TStep& step : steps) {
        step.Do();
        EXPECT_EQ(Unsaved(*w), step.Expected) << step.What;
    }
    EXPECT_EQ(w->OpenName(), Path("copy.q4s"));
    EXPECT_FALSE(w->Session().HeroLoaded());  // Save As leaves no hero loaded
    // Setting a box from code (as loading does) marks nothing.
    FindHero(*w, QStringLiteral("Mira"));
    // Qt emits activated only when the user chooses an item, while setCurrentIndex can emit no
    // more than the index-changed signals. An edit must therefore not be recognised by an index
    // change, or loading a hero would mark the save as changed.
    SkillBox(page, 3)->setCurrentIndex(4);
    EXPECT_FALSE(Unsaved(*w));
    // Only the not-found message was shown along the way.
    EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"Can't Find any record about\r Hero named \"Nobody\""});
}

// Two saves fail for different reasons, first on a folder in the target's place, then on a folder
// that does not exist. After each one the edits must still count as unsaved, and only the close
// answered with No drops them.
TEST_F(EditFlow, FailedSavesLeaveTheFlagSetAndClosingClearsIt) {
    auto w = MakeWindow();
    Open(*w, WriteTmp("s.tmp"));
    // Opening s.tmp makes s.q4s beside it the target of Save. A folder of that name blocks writing
    // on every platform, without relying on file permissions.
    ASSERT_TRUE(QDir().mkdir(Path("s.q4s")));  // Save's target cannot be written
    FindHero(*w, QStringLiteral("Mira"));
    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("19"));

    Child<QAction>(*w, "AFileSave")->trigger();
    EXPECT_TRUE(Unsaved(*w));
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(w->OpenName(), Path("s.q4s"));  // the open name is the compressed one from now on

    dialogs_.AnswerSave(Path("no/such/folder/x.q4s"));
    Child<QAction>(*w, "AFileSaveAs")->trigger();
    EXPECT_TRUE(Unsaved(*w));
    ASSERT_EQ(dialogs_.Asked().size(), 2u);
    // A folder that is not there: the file's failure, not the codec's.
    EXPECT_EQ(dialogs_.Asked()[1].Text,
              "Cannot create file " + Path("no/such/folder/x.q4s").toStdString() + "\rIts folder does not exist.");
    // The failed Save As does not become the open name: the dialog was offered s.q4s, the name set
    // by the first Save. The second value is the filter and the default suffix, joined with a bar
    // by the scripted dialogs.
    EXPECT_EQ(dialogs_.SaveAsked().back().first, Path("s.q4s"));
    EXPECT_EQ(dialogs_.SaveAsked().back().second, QStringLiteral("Quell4 Save (*.q4s)|q4s"));
    EXPECT_TRUE(w->Session().IsOpen());

    // Without this answer the question would get its first button, Yes, and the close would try
    // the blocked save again.
    dialogs_.Answer(TMsgButton::No);
    Child<QAction>(*w, "AFileClose")->trigger();
    EXPECT_FALSE(Unsaved(*w));
    // A save opened as ".tmp" is its own working copy and stays.
    EXPECT_TRUE(FileExists(dir_.File("s.tmp")));
}

TEST_F(EditFlow, CloseHeroResetsTheCaptionsAndSkillsAndKeepsTheRest) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Mira"));
    ui::THeroPage& page = *Child<ui::THeroPage>(*w, "TabHero");
    // The number comes out in lower case without leading zeros, so it is raised to upper case and
    // padded to eight digits: 0x1a2 would be shown as 000001A2. Index 1 is Mira, the second hero
    // of the plan.
    const QString hex = QString::number(BuildSave(ThreeHeroSave()).HeroPos[1], 16).toUpper();
    EXPECT_EQ(Child<QLabel>(page, "HeroOffset")->text(),
              QStringLiteral("Offset: ") + hex.rightJustified(8, QLatin1Char('0')));
    EXPECT_EQ(Child<QLabel>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroSpellsOffset")->text(),
              QStringLiteral("00B9"));
    Child<QAction>(*w, "AHeroClose")->trigger();
    // From here on the test separates what Close Hero resets, namely the name, the offset and the
    // skills, from what stays on the disabled page: level, class, portrait and spells offset still
    // show Mira's values.
    EXPECT_EQ(Child<QGroupBox>(page, "HeroName")->title(), QStringLiteral(" -  "));
    EXPECT_TRUE(Child<QLabel>(page, "HeroOffset")->text().isEmpty());
    for (int skill = 0; skill < 36; ++skill) EXPECT_EQ(SkillBox(page, skill)->currentIndex(), 0) << skill;
    EXPECT_EQ(Child<QLineEdit>(page, "Hero1Level")->text(), QStringLiteral("18"));
    EXPECT_EQ(Child<QComboBox>(page, "Hero1Class")->currentText(), QStringLiteral("Mage"));
    EXPECT_EQ(Child<QLabel>(page, "HeroPortrait")->text(), QStringLiteral("002B"));
    EXPECT_EQ(Child<QLabel>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroSpellsOffset")->text(),
              QStringLiteral("00B9"));
    EXPECT_FALSE(Child<ui::THeroPage>(*w, "TabHero")->isEnabled());
}

// ---- mend: every step that would discard unsaved changes asks first ------------------

class DiscardQuestion : public GuiTest {
protected:
    // Brings the window to the point where a question is due: first.q4s open, Gorlag loaded and
    // his level changed from 7 to 9 but not saved. The messages are cleared last, so the tests
    // count only the questions of their own step.
    void SetUp() override {
        window_ = MakeWindow();
        first_ = WriteQ4s("first.q4s");
        second_ = WriteQ4s("second.q4s");
        // The order matters. Opening the second save and then the first puts the second into the
        // recent-files list, where the RecentFile case picks it up.
        Open(*window_, second_);
        Open(*window_, first_);  // second is in the recent-files list now
        FindHero(*window_, QStringLiteral("Gorlag"));
        Type(Child<QLineEdit>(*Child<ui::THeroPage>(*window_, "TabHero"), "Hero1Level"), QStringLiteral("9"));
        dialogs_.Clear();
    }
    // The window is a member and would otherwise live until the fixture's destructor, which runs
    // after TearDown. Resetting it first means that it never outlives what the base class takes
    // down.
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }
    // The content first.q4s must have once the pending edit has been saved: the original plan with
    // Gorlag at level 9.
    [[nodiscard]] std::vector<unsigned char> Level9() const {
        TSaveSpec plan = ThreeHeroSave();
        plan.Heroes[0].Level = 9;
        return BuildSave(plan).Bytes;
    }
    // Checks all a cancelled step could have disturbed: the open name, the loaded hero, the flag,
    // the typed level, the recent files and the file on disk, which must still hold the old level.
    void ExpectUntouched() {
        EXPECT_EQ(window_->OpenName(), first_);
        EXPECT_TRUE(window_->Session().HeroLoaded());
        EXPECT_TRUE(Child<QAction>(*window_, "AFileSave")->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*window_, "TabHero"), "Hero1Level")->text(),
                  QStringLiteral("9"));
        EXPECT_EQ(window_->RecentFiles().Entries(), QStringList{FullName(second_)});
        EXPECT_EQ(Decompressed(first_), BuildSave(ThreeHeroSave()).Bytes);
    }

    std::unique_ptr<TFrmMain> window_;
    QString first_, second_;
};

// Recent files and drops open the full name in the system's form, the Open
// dialog the name as chosen: the same save either way.
QString FullNameOrNone(const QString& name) { return name.isEmpty() ? QString() : FullName(name); }

// One way of leaving the open save. Question is the exact text expected, Run performs the step and
// queues any file name it needs, and OpensSecond tells whether second.q4s or no file is open
// afterwards.
struct TDiscardCase {
    const char* Name;
    const char* Question;
    std::function<void(TFrmMain&, TScriptedDialogs&, const QString& second)> Run;
    bool OpensSecond;
};

// Adds the parameter in a class of its own, so that DiscardQuestion stays usable with TEST_F for
// the tests that need no case.
class DiscardQuestionFor : public DiscardQuestion, public ::testing::WithParamInterface<TDiscardCase> {};

// The three TEST_P tests give the three possible answers and run once for each case. The answer is
// queued before Run, because the question comes up and is answered inside it.
TEST_P(DiscardQuestionFor, CancelKeepsEverything) {
    dialogs_.Answer(TMsgButton::Cancel);
    GetParam().Run(*window_, dialogs_, second_);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    // The order of the buttons is compared as well. It matters to the scripts, where an unanswered
    // message gets the first button.
    EXPECT_EQ(dialogs_.Asked()[0],
              (TScriptedDialogs::TAsked{GetParam().Question, TMsgKind::Confirm,
                                        {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel}}));
    ExpectUntouched();
}

// No goes on with the step but must not write: the file on disk is as it was, and Save is disabled
// because nothing is pending any more.
TEST_P(DiscardQuestionFor, NoDiscardsAndGoesOn) {
    dialogs_.Answer(TMsgButton::No);
    GetParam().Run(*window_, dialogs_, second_);
    EXPECT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(FullNameOrNone(window_->OpenName()), GetParam().OpensSecond ? FullName(second_) : QString());
    EXPECT_EQ(Decompressed(first_), BuildSave(ThreeHeroSave()).Bytes);
    EXPECT_FALSE(Child<QAction>(*window_, "AFileSave")->isEnabled());
}

// Yes writes the edit to first.q4s before the step goes on, so the file holds level 9 although it
// is no longer the open one.
TEST_P(DiscardQuestionFor, YesSavesAndGoesOn) {
    dialogs_.Answer(TMsgButton::Yes);
    GetParam().Run(*window_, dialogs_, second_);
    EXPECT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(FullNameOrNone(window_->OpenName()), GetParam().OpensSecond ? FullName(second_) : QString());
    EXPECT_EQ(Decompressed(first_), Level9());
}

const TDiscardCase kDiscardCases[] = {
    {"CloseFile", "Savegame not Saved !\rSave it before closing it ?",
     [](TFrmMain& w, TScriptedDialogs&, const QString&) { Child<QAction>(w, "AFileClose")->trigger(); }, false},
    {"OpenFile", "Savegame not Saved !\rSave it before opening another ?",
     [](TFrmMain& w, TScriptedDialogs& d, const QString& second) {
         d.AnswerOpen(second);
         Child<QAction>(w, "AFileOpen")->trigger();
     },
     true},
    {"RecentFile", "Savegame not Saved !\rSave it before opening another ?",
     [](TFrmMain& w, TScriptedDialogs&, const QString&) { w.RecentFileActions().first()->trigger(); }, true},
    {"DroppedFile", "Savegame not Saved !\rSave it before opening another ?",
     [](TFrmMain& w, TScriptedDialogs&, const QString& second) {
         // The events only point to the mime data and do not own it, so it has to outlive both.
         // sendEvent delivers at once, which makes a local object enough. The enter event comes
         // before the drop, as in a real drag.
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(second)});
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&w, &enter);
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&w, &drop);
     },
     true},
};

// The case's name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores only; a space would be refused by GoogleTest.
INSTANTIATE_TEST_SUITE_P(Steps, DiscardQuestionFor, ::testing::ValuesIn(kDiscardCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// No file name is scripted, so the Open dialog counts as cancelled. That no question appears shows
// that the editor asks only after a file has been chosen.
TEST_F(DiscardQuestion, CancellingTheOpenDialogAsksNothing) {
    Child<QAction>(*window_, "AFileOpen")->trigger();
    EXPECT_TRUE(dialogs_.Asked().empty());
    ExpectUntouched();
}

// If the save chosen with Yes fails, closing anyway would lose the edit, so everything must stay
// open. ExpectUntouched does not fit here: it decompresses the first save, whose place a folder
// has taken.
TEST_F(DiscardQuestion, AFailedSaveOnYesStopsTheStep) {
    ASSERT_TRUE(QFile::remove(first_));
    ASSERT_TRUE(QDir().mkdir(first_));  // the save cannot be written now
    dialogs_.Answer(TMsgButton::Yes);
    Child<QAction>(*window_, "AFileClose")->trigger();
    EXPECT_EQ(window_->OpenName(), first_);
    EXPECT_TRUE(Child<QAction>(*window_, "AFileSave")->isEnabled());
    EXPECT_TRUE(window_->Session().HeroLoaded());
}

// ---- mend: a working copy this session did not make ----------------------------------

class ForeignWorkingCopy : public GuiTest {
protected:
    // Both files share the base name, which makes s.tmp the working copy of s.q4s. The levels tell
    // them apart: 7 in the save, 42 in the copy.
    void SetUp() override {
        save_ = WriteQ4s("s.q4s");
        TSaveSpec edited = ThreeHeroSave();
        edited.Heroes[0].Level = 42;  // edits left behind by an earlier run
        WriteTmp("s.tmp", edited);
    }
    QString save_;
};

// Goes through all three answers in one window. The four messages counted at the end are the open
// that is cancelled, the open that recovers, the question on closing, and the last open, which
// replaces.
TEST_F(ForeignWorkingCopy, IsNeverOverwrittenWithoutAQuestion) {
    auto w = MakeWindow();
    dialogs_.Answer(TMsgButton::Cancel);
    Open(*w, save_);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Confirm);
    EXPECT_EQ(dialogs_.Asked()[0].Buttons,
              (std::vector<TMsgButton>{TMsgButton::Recover, TMsgButton::Replace, TMsgButton::Cancel}));
    // Cancel gives up the open altogether, leaving no session and no file name in the window.
    EXPECT_FALSE(w->Session().IsOpen());
    EXPECT_TRUE(Child<QLineEdit>(*w, "InFile")->text().isEmpty());

    dialogs_.Answer(TMsgButton::Recover);
    Open(*w, save_);
    FindHero(*w, QStringLiteral("Gorlag"));
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("42"));
    EXPECT_TRUE(Child<QAction>(*w, "AFileSave")->isEnabled());  // recovered edits are unsaved

    dialogs_.Answer(TMsgButton::No);
    Child<QAction>(*w, "AFileClose")->trigger();
    // The recovered file was not made by this session: Close keeps it, and
    // the next open asks again.
    EXPECT_TRUE(FileExists(dir_.File("s.tmp")));
    dialogs_.Answer(TMsgButton::Replace);
    Open(*w, save_);
    FindHero(*w, QStringLiteral("Gorlag"));
    // Level 7 shows that Replace made the working copy anew from the save; 42 would mean that the
    // old copy was still in use.
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("7"));
    EXPECT_EQ(dialogs_.Asked().size(), 4u);
}

// ---- mend: Close Hero keeps the edits; refused numbers are never written -------------

TEST_F(EditFlow, CloseHeroKeepsTheHerosEditsInTheWorkingCopy) {
    auto w = MakeWindow();
    const QString save = WriteQ4s("s.q4s");
    Open(*w, save);
    FindHero(*w, QStringLiteral("Gorlag"));
    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("30"));
    Child<QAction>(*w, "AHeroClose")->trigger();
    // Finding the hero again fills the page from the working copy. The 30 therefore comes from
    // what Close Hero stored and not from text left in the field.
    FindHero(*w, QStringLiteral("Gorlag"));
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("30"));
    Child<QAction>(*w, "AFileSave")->trigger();
    TSaveSpec expected = ThreeHeroSave();
    expected.Heroes[0].Level = 30;
    EXPECT_EQ(Decompressed(save), BuildSave(expected).Bytes);
}

TEST_F(EditFlow, ANumberTheFieldCannotHoldIsShownInvalidAndNeverWritten) {
    auto w = MakeWindow();
    const QString save = WriteQ4s("s.q4s");
    Open(*w, save);
    FindHero(*w, QStringLiteral("Gorlag"));
    QLineEdit* level = Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level");
    QLineEdit* points = Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero2SpellPoints");
    // Each text fails in its own way: above the range, not a number, empty, below zero, and not
    // whole.
    for (const char* text : {"70000", "abc", "", "-1", "7.5"}) {
        Type(level, QString::fromLatin1(text));
        EXPECT_TRUE(level->property("invalid").toBool()) << text;
        EXPECT_FALSE(ui::THeroPage::InvalidReason(*level).isEmpty()) << text;
        EXPECT_EQ(level->toolTip(), ui::THeroPage::InvalidReason(*level));
    }
    Type(level, QStringLiteral("70000"));  // 2-byte field: its low bits would be 4464
    // 65535 is the highest value two bytes can hold and must pass, which pins the upper limit from
    // the valid side.
    Type(points, QStringLiteral("65535"));
    EXPECT_FALSE(points->property("invalid").toBool());
    // Save does not stop at the refused number: it writes the spell points, reports the level by
    // name and leaves the old level 7 in the file.
    Child<QAction>(*w, "AFileSave")->trigger();
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_NE(dialogs_.Asked()[0].Text.find("Level"), std::string::npos) << dialogs_.Asked()[0].Text;
    TSaveSpec expected = ThreeHeroSave();
    expected.Heroes[0].SpellPoints = 65535;  // the valid field is written, the level kept
    EXPECT_EQ(Decompressed(save), BuildSave(expected).Bytes);
    // The refused text stays in the field with its marker, so the user can correct it instead of
    // losing it.
    EXPECT_EQ(level->text(), QStringLiteral("70000"));
    EXPECT_TRUE(level->property("invalid").toBool());
    Type(level, QStringLiteral("70"));
    EXPECT_FALSE(level->property("invalid").toBool());
    EXPECT_TRUE(level->toolTip().isEmpty());
}

// The marker belongs to a hero's values: the empty fields of a page without
// a hero (after Close File, or before any hero) are not marked, and a
// hero's invalid field still is.
TEST_F(EditFlow, EmptyFieldsOfAPageWithoutAHeroAreNotMarkedInvalid) {
    auto w = MakeWindow();
    // Keyboard focus and shortcuts work only in an active window, and the key presses below depend
    // on both.
    ASSERT_TRUE(ShowActive(*w));
    auto* page = Child<ui::THeroPage>(*w, "TabHero");
    // Lists the fields that look invalid, either by the property or by a background that differs
    // from the page's. Checking the colour as well catches a field whose property was reset but
    // which is still painted as marked. An empty result means that no field is marked, and
    // otherwise the failure names the fields.
    const auto marked = [page] {
        QStringList names;
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            if (edit->property("invalid").toBool() || edit->palette().color(QPalette::Base) != page->palette().color(QPalette::Base))
                names << edit->objectName();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(marked(), "");
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    QLineEdit* level = Child<QLineEdit>(*page, "Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClick(level, Qt::Key_Backspace);
    EXPECT_EQ(marked(), "Hero1Level");  // a hero's empty level cannot be stored
    QTest::keyClicks(level, QStringLiteral("12"));
    EXPECT_EQ(marked(), "");
    // The key goes to the window and not to the level field, since a line edit that has the focus
    // takes Ctrl+C as Copy.
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);  // Close File, nothing unsaved
    ASSERT_FALSE(w->Session().IsOpen());
    // Close File empties the fields, unlike Close Hero, which leaves the level standing. Being
    // empty must not mark them, because there is no hero whose value could be wrong.
    EXPECT_TRUE(level->text().isEmpty());
    EXPECT_EQ(marked(), "");
    // A save opened again, with no hero: its page is as empty, and as clean.
    Open(*w, Path("s.q4s"));
    EXPECT_EQ(marked(), "");
}

}  // namespace
}  // namespace q4::test
