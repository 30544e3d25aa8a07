// What a killed or signalled editor leaves behind: every edit reaches the
// working copy soon after it is made, without a Save; SIGTERM stores the
// hero and leaves the working copy for recovery without a question; and the
// recovery question tells what the copy holds.
#include <csignal>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "model/HeroRecord.h"
#include "storage/FileStream.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/TempDir.h"

namespace q4::test {
namespace {

constexpr int kWithinASecond = 1000;

class Recovery : public GuiTest {
protected:
    // The hero as the working copy beside the save holds it now, read as the
    // editor reads it.
    [[nodiscard]] TLoadedHero HeroInWorkingCopy(const std::string& name) const {
        TSrchFileStream stream(dir_.File("s.tmp"), fmOpenRead | fmShareDenyNone);
        std::string found = name;
        THeroAnchors anchors;
        const std::int32_t pos = FindHeroRecord(stream, found);
        if (pos < 0) throw std::runtime_error("no hero " + name + " in the working copy");
        anchors.CurHeroName = found;
        return LoadHero(stream, anchors, pos);
    }
    [[nodiscard]] std::string LevelInWorkingCopy() const { return HeroInWorkingCopy("Gorlag").Values.Numbers[THeroNumber::Level]; }

    // Opens s.q4s, loads Gorlag and types into the level field key by key.
    void TypeLevel(ui::TFrmMain& w, const QString& keys) {
        auto* level = Child<QLineEdit>(w, "Hero1Level");
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
        level->setFocus();
        level->selectAll();
        QTest::keyClicks(level, keys);
    }
    void OpenGorlag(ui::TFrmMain& w) {
        Open(w, save_);
        FindHero(w, QStringLiteral("Gorlag"));
        ASSERT_TRUE(w.Session().HeroLoaded());
    }

    QString save_ = WriteQ4s("s.q4s");
};

TEST_F(Recovery, EditsReachTheWorkingCopyWithoutASaveAndUndoBringsTheSavedValuesBack) {
    auto w = MakeWindow();
    w->show();
    OpenGorlag(*w);
    ASSERT_EQ(LevelInWorkingCopy(), "7");
    TypeLevel(*w, QStringLiteral("25"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LevelInWorkingCopy() == "25"; }, kWithinASecond));
    Child<QListWidget>(*w, "HeroMagic")->item(5)->setCheckState(Qt::Checked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (HeroInWorkingCopy("Gorlag").SpellBitmap[0] & 0x20) != 0; },
                                kWithinASecond));
    EXPECT_TRUE(w->Session().Unsaved());

    // A number the field cannot hold waits on the page, unwritten and
    // untold, until a step that stores says why.
    TypeLevel(*w, QStringLiteral("70000"));
    QTest::qWait(800);
    EXPECT_EQ(LevelInWorkingCopy(), "25");
    EXPECT_TRUE(dialogs_.Asked().empty());

    // Undone back to the saved values: nothing is left to save, and the
    // working copy holds the saved hero again.
    auto* undo = Child<QAction>(*w, "AEditUndo");
    while (undo->isEnabled()) undo->trigger();
    EXPECT_FALSE(w->Session().Unsaved());
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_EQ(LevelInWorkingCopy(), "7");
    EXPECT_EQ(HeroInWorkingCopy("Gorlag").SpellBitmap[0] & 0x20, 0);
    EXPECT_TRUE(dialogs_.Asked().empty());
}

#ifndef _WIN32
// Windows ends a program through its session's end, not through signals.
TEST_F(Recovery, SigtermLeavesTheEditForRecoveryAndTheQuestionNamesTheHero) {
    {
        auto w = MakeWindow();
        w->EndOnTerminationSignals();
        w->show();
        OpenGorlag(*w);
        TypeLevel(*w, QStringLiteral("25"));
        // At once, before the pause after typing has passed.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Session().IsOpen(); }, kWithinASecond));
        EXPECT_TRUE(dialogs_.Asked().empty());  // nothing asked on the way out
    }
    ASSERT_TRUE(FileExists(dir_.File("s.tmp")));
    EXPECT_EQ(LevelInWorkingCopy(), "25");
    EXPECT_EQ(Decompressed(save_), BuildSave(ThreeHeroSave()).Bytes);  // the save is as it was

    auto w = MakeWindow();
    dialogs_.Answer(TMsgButton::Recover);
    Open(*w, save_);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    const std::string& question = dialogs_.Asked()[0].Text;
    EXPECT_EQ(dialogs_.Asked()[0].Buttons.front(), TMsgButton::Recover);
    EXPECT_NE(question.find("It was last written on "), std::string::npos) << question;
    EXPECT_NE(question.find("changes the hero Gorlag."), std::string::npos) << question;
    FindHero(*w, QStringLiteral("Gorlag"));
    EXPECT_EQ(Child<QLineEdit>(*w, "Hero1Level")->text(), QStringLiteral("25"));
    EXPECT_TRUE(w->Session().Unsaved());
}
#endif

// The question names every hero the copy changes, and one that only the copy
// holds; beyond a handful it counts them.
TEST_F(Recovery, TheRecoveryQuestionNamesTheChangedHeroes) {
    TSaveSpec edited = ThreeHeroSave();
    edited.Heroes[0].Level = 42;
    edited.Heroes[2].Experience = 99;
    WriteTmp("s.tmp", edited);
    auto w = MakeWindow();
    dialogs_.Answer(TMsgButton::Cancel);
    Open(*w, save_);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_NE(dialogs_.Asked()[0].Text.find("changes the heroes Gorlag and Tosh."), std::string::npos)
        << dialogs_.Asked()[0].Text;

    // A save that cannot be read to compare: the time alone.
    dialogs_.Clear();
    WriteFileBytes(save_.toStdString(), {0x1f, 0x8b, 8, 0, 1, 2});
    dialogs_.Answer(TMsgButton::Cancel);
    Open(*w, save_);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    const std::string& question = dialogs_.Asked()[0].Text;
    EXPECT_NE(question.find("It was last written on "), std::string::npos) << question;
    EXPECT_EQ(question.find("changes"), std::string::npos) << question;
}

}  // namespace
}  // namespace q4::test
