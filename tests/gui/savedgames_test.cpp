// Where a player starts and what happened: with no save open the Saved Games
// view lists the recent files and the game's saved-games folder with what
// each save's header says, without opening them; a double-click or Enter
// opens one. The status bar tells what the last command did.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "tests/gui/GuiFixture.h"
#include "tests/support/GzipFiles.h"
#include "ui/SavedGamesView.h"

namespace q4::test {
namespace {

using ui::TSavedGamesView;

TSaveSpec MapSave(const std::string& map, std::uint8_t difficulty, std::initializer_list<const char*> heroes) {
    TSaveSpec plan;
    plan.Header.MapName = map;
    plan.Header.Difficulty = difficulty;
    plan.Size = 16 * 1024;
    for (const char* name : heroes) {
        THeroSpec hero;
        hero.Name = name;
        plan.Heroes.push_back(hero);
    }
    return plan;
}

void SetModified(const QString& name, const QDateTime& when) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class SavedGames : public GuiTest {
protected:
    void SetUp() override {
        // The game's folder holds saves made by the fixture builder, one cut
        // short and one that is no save; another save lies elsewhere.
        ASSERT_TRUE(QDir().mkpath(Path("games")));
        WriteGameSettings(Path("") + QStringLiteral("/"));
        const QDateTime now = QDateTime::currentDateTime();
        early_ = WriteQ4s("games/early.q4s", MapSave("Frozen Isles", 4, {"Gorlag", "Mira", "Tosh"}));
        late_ = WriteQ4s("games/late.q4s", MapSave("Sunken Vale", 0, {"Ilsa"}));
        const QString cut = WriteQ4s("games/cut.q4s", MapSave("Broken", 1, {"Nobody"}));
        std::vector<unsigned char> bytes = ReadFileBytes(cut.toStdString());
        bytes.resize(bytes.size() / 2);
        WriteFileBytes(cut.toStdString(), bytes);
        WriteCompressed(Path("games/notes.q4s").toStdString(), {'j', 'u', 's', 't', ' ', 'n', 'o', 't', 'e', 's', '!', '!', '!', '!'});
        SetModified(early_, now.addDays(-2));
        SetModified(late_, now.addSecs(-3600));
        SetModified(cut, now.addDays(-3));
        SetModified(Path("games/notes.q4s"), now.addDays(-4));
        elsewhere_ = WriteQ4s("elsewhere.q4s", MapSave("Far Coast", 2, {"Wend", "Ona"}));

        window_ = MakeWindow();
        ASSERT_TRUE(ShowActive(*window_));
    }
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }

    QTreeWidget& List() { return *Child<QTreeWidget>(*window_, "SavedGamesList"); }
    [[nodiscard]] bool ListShown() {
        return Child<QStackedWidget>(*window_, "CentralStack")->currentWidget() ==
               Child<TSavedGamesView>(*window_, "SavedGamesView");
    }
    QStringList Row(int row) {
        QStringList texts;
        for (int column = 0; column < TSavedGamesView::kColumnCount; ++column)
            texts << List().topLevelItem(row)->text(column);
        return texts;
    }
    [[nodiscard]] QStringList ListedNames() {
        QStringList names;
        for (int row = 0; row < List().topLevelItemCount(); ++row) names << List().topLevelItem(row)->text(0);
        return names;
    }
    [[nodiscard]] QString Status() { return window_->statusBar()->currentMessage(); }

    std::unique_ptr<ui::TFrmMain> window_;
    QString early_, late_, elsewhere_;
};

TEST_F(SavedGames, ListsTheFolderNewestFirstWithWhatEachHeaderSaysAndOpensNone) {
    ASSERT_TRUE(ListShown());
    ASSERT_EQ(ListedNames(), (QStringList{"late.q4s", "early.q4s", "cut.q4s", "notes.q4s"}));
    EXPECT_EQ(Row(0), (QStringList{"late.q4s", "Sunken Vale", "Novice",
                                   QLocale().toString(QFileInfo(late_).lastModified(), QLocale::ShortFormat), "1"}));
    EXPECT_EQ(Row(1).mid(1, 2), (QStringList{"Frozen Isles", "Champion"}));
    EXPECT_EQ(Row(1)[TSavedGamesView::kHeroes], "3");
    // What cannot be read says so, and why, without a message box.
    EXPECT_EQ(Row(2)[TSavedGamesView::kMap], "(cannot be read)");
    EXPECT_TRUE(List().topLevelItem(2)->toolTip(0).startsWith(
        "cut.q4s is damaged or incomplete (the compressed data ends early)."));
    EXPECT_EQ(Row(3)[TSavedGamesView::kMap], "(not a saved game)");
    EXPECT_TRUE(dialogs_.Asked().empty());
    // Read without opening: no working copy beside any of them.
    EXPECT_EQ(QDir(Path("games")).entryList(QDir::Files, QDir::Name),
              (QStringList{"cut.q4s", "early.q4s", "late.q4s", "notes.q4s"}));
    EXPECT_FALSE(window_->Session().IsOpen());
}

TEST_F(SavedGames, ADoubleClickOrEnterOpensARowAndASaveClosedComesFirst) {
    // A double-click on "early.q4s" opens it; the pages take the view's place.
    QTreeWidgetItem* early = List().topLevelItem(1);
    ASSERT_EQ(early->text(0), "early.q4s");
    const QPoint at = List().visualItemRect(early).center();
    // A double-click comes after the press of its first click.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(window_->OpenName(), QDir::toNativeSeparators(early_));
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Status(), "Opened early.q4s (3 heroes)");

    // Closed (Ctrl+C), it heads the list, and the list has the keys.
    QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(window_->Session().IsOpen());
    EXPECT_TRUE(ListShown());
    EXPECT_EQ(Status(), "Closed early.q4s");
    EXPECT_EQ(ListedNames(), (QStringList{"early.q4s", "late.q4s", "cut.q4s", "notes.q4s"}));
    EXPECT_TRUE(List().topLevelItem(0)->toolTip(0).startsWith("Recently closed: "));
    EXPECT_EQ(QApplication::focusWidget(), &List());

    // A save from elsewhere, opened with the dialog and closed, comes first
    // too; Down and Enter open the row below it.
    Open(*window_, elsewhere_);
    QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(ListedNames(), (QStringList{"elsewhere.q4s", "early.q4s", "late.q4s", "cut.q4s", "notes.q4s"}));
    EXPECT_EQ(Row(0).mid(1), (QStringList{"Far Coast", "Advanced",
                                          QLocale().toString(QFileInfo(elsewhere_).lastModified(), QLocale::ShortFormat),
                                          "2"}));
    QTest::keyClick(&List(), Qt::Key_Down);
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_EQ(window_->OpenName(), QDir::toNativeSeparators(early_));
}

TEST_F(SavedGames, ADamagedRowOpenedSaysWhatIsWrongAndTheStatusBarToo) {
    QTreeWidgetItem* cut = List().topLevelItem(2);
    List().setCurrentItem(cut);
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Return);
    ASSERT_EQ(dialogs_.Texts().size(), 1u);
    EXPECT_EQ(dialogs_.Texts()[0], "cut.q4s is damaged or incomplete (the compressed data ends early).\r\rCannot open File " +
                                       QDir::toNativeSeparators(Path("games/cut.q4s")).toStdString() + "\rbuffer error");
    EXPECT_EQ(Status(), "cut.q4s was not opened");
    EXPECT_TRUE(ListShown());
}

// The status bar after a save: what was written and where the version it
// replaced is kept; a second save keeps no further backup.
TEST_F(SavedGames, TheStatusBarSaysWhatSavingDidAndAFailedOpenWhatStaysOpen) {
    Open(*window_, late_);
    FindHero(*window_, QStringLiteral("Ilsa"));
    EXPECT_EQ(Status(), "Loaded Ilsa");
    QLineEdit* level = Child<QLineEdit>(*window_, "Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("30"));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Status(), "Saved late.q4s; the original is kept as late.q4s.bak");
    EXPECT_TRUE(QFileInfo::exists(late_ + QStringLiteral(".bak")));
    QTest::keyClicks(level, QStringLiteral("1"));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Status(), "Saved late.q4s");
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(level->text(), "301");
    EXPECT_TRUE(Status().startsWith("Undid ")) << Status().toStdString();
    const QString kept = level->text();
    const QString openName = window_->OpenName(), shownName = Child<QLineEdit>(*window_, "InFile")->text();

    // A file that is no save leaves the save that was open, open, with its
    // hero and its unsaved edit (not saved first: No).
    dialogs_.AnswerOpen(Path("games/notes.q4s"));
    dialogs_.Answer(TMsgButton::No);
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs_.Texts().back(), "notes.q4s is not a saved game of Quellmark IV.\r\rInvalid file format");
    EXPECT_EQ(window_->OpenName(), openName);
    EXPECT_EQ(Child<QLineEdit>(*window_, "InFile")->text(), shownName);
    EXPECT_TRUE(window_->Session().HeroLoaded());
    EXPECT_EQ(level->text(), kept);
    EXPECT_TRUE(Child<QAction>(*window_, "AFileSave")->isEnabled());
    EXPECT_EQ(Status(), "notes.q4s was not opened; late.q4s is still open");
    EXPECT_FALSE(ListShown());
}

}  // namespace
}  // namespace q4::test
