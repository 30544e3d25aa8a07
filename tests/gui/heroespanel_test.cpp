// The heroes panel: every hero record of the open save, a filter, loading a
// record by its offset (also the second of two heroes with one name), and
// following Open, Save As and Close.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "model/HeroVocabulary.h"
#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

enum TColumn { kName, kLevel, kClass, kLayout, kOffset };

QString ClassName(int index) { return QString::fromLatin1(HeroClassNames[static_cast<std::size_t>(index)].data(), static_cast<qsizetype>(HeroClassNames[static_cast<std::size_t>(index)].size())); }

// Gorlag, Mira, Tosh and a second "Mira" further on.
TSaveSpec TwoMiras() {
    TSaveSpec plan = ThreeHeroSave();
    THeroSpec second = plan.Heroes[1];
    second.Level = 33;
    second.Marker = kMarkerStandard;
    plan.Heroes.push_back(second);
    return plan;
}

class HeroesPanel : public GuiTest {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        panel_ = window_->findChild<QDockWidget*>(QStringLiteral("HeroesPanel"));
        list_ = window_->findChild<QTreeWidget*>(QStringLiteral("HeroesList"));
        filter_ = window_->findChild<QLineEdit*>(QStringLiteral("HeroesFilter"));
        ASSERT_TRUE(panel_ && list_ && filter_);
    }
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }
    QStringList Rows(int column = 0) const {
        QStringList rows;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (!list_->topLevelItem(i)->isHidden()) rows << list_->topLevelItem(i)->text(column);
        return rows;
    }
    QTreeWidgetItem* Row(int i) const { return list_->topLevelItem(i); }
    // Enter on the row, as the user presses it.
    void PressEnterOn(int i) {
        list_->setCurrentItem(Row(i));
        QTest::keyClick(list_, Qt::Key_Return);
    }
    void DoubleClick(int i) {
        const QRect rect = list_->visualItemRect(Row(i));
        ASSERT_FALSE(rect.isEmpty());
        // A double-click comes after the press of its first click.
        QTest::mousePress(list_->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString LoadedName() const { return QString::fromStdString(window_->Session().Anchors().CurHeroName); }

    std::unique_ptr<ui::TFrmMain> window_;
    QDockWidget* panel_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
};

TEST_F(HeroesPanel, ListsEveryRecordAndFollowsOpenSaveAsAndClose) {
    EXPECT_FALSE(panel_->isVisibleTo(window_.get()));
    QStringList viewMenu;
    for (QAction* action : window_->findChild<QMenu*>(QStringLiteral("MView"))->actions()) viewMenu << action->text();
    EXPECT_TRUE(viewMenu.contains(panel_->toggleViewAction()->text()));

    const TBuiltSave image = BuildSave(TwoMiras());
    Open(*window_, WriteQ4s("s.q4s", TwoMiras()));
    EXPECT_TRUE(panel_->isVisibleTo(window_.get()));
    EXPECT_EQ(Rows(), (QStringList{"Gorlag", "Mira", "Tosh", "Mira"}));
    EXPECT_EQ(Rows(kLevel), (QStringList{"7", "18", "3", "33"}));
    EXPECT_EQ(Rows(kClass), (QStringList{ClassName(10), ClassName(5), ClassName(1), ClassName(5)}));
    EXPECT_EQ(Rows(kLayout), (QStringList{"standard", "extended", "standard", "standard"}));
    EXPECT_EQ(Rows(kOffset)[3], QStringLiteral("%1").arg(image.HeroPos[3], 8, 16, QLatin1Char('0')).toUpper());
    EXPECT_FALSE(list_->isHidden());
    EXPECT_TRUE(Child<QLabel>(*window_, "HeroesNone")->isHidden());

    filter_->setText(QStringLiteral("mI"));
    EXPECT_EQ(Rows(), (QStringList{"Mira", "Mira"}));
    filter_->clear();

    dialogs_.AnswerSave(Path("other.q4s"));
    Child<QAction>(*window_, "AFileSaveAs")->trigger();
    EXPECT_EQ(Rows().size(), 4);
    Child<QAction>(*window_, "AFileClose")->trigger();
    EXPECT_TRUE(Rows().isEmpty());
    Open(*window_, WriteQ4s("three.q4s"));
    EXPECT_EQ(Rows(), (QStringList{"Gorlag", "Mira", "Tosh"}));
}

TEST_F(HeroesPanel, EnterOrDoubleClickLoadsThatRecordAfterStoringTheCurrentHero) {
    const TBuiltSave image = BuildSave(TwoMiras());
    const QString save = WriteQ4s("s.q4s", TwoMiras());
    Open(*window_, save);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));

    PressEnterOn(0);
    ASSERT_EQ(LoadedName(), QStringLiteral("Gorlag"));
    EXPECT_TRUE(Row(0)->isSelected());
    Type(window_->findChild<QLineEdit*>(QStringLiteral("Hero1Level")), QStringLiteral("9"));

    // The second Mira, which Find Hero never reaches.
    DoubleClick(3);
    EXPECT_EQ(window_->Session().Anchors().HeroPos, image.HeroPos[3]);
    EXPECT_EQ(window_->findChild<QLineEdit*>(QStringLiteral("Hero1Level"))->text(), QStringLiteral("33"));
    EXPECT_TRUE(Row(3)->isSelected());
    EXPECT_FALSE(Row(0)->isSelected());
    // Gorlag's edit went into the working copy and is still unsaved.
    EXPECT_TRUE(window_->Session().Unsaved());
    window_->AFileSaveExecute();
    const std::vector<unsigned char> saved = Decompressed(save);
    EXPECT_EQ(saved[static_cast<std::size_t>(image.HeroPos[0]) + 12], 9);  // the level
    EXPECT_TRUE(dialogs_.Asked().empty());
}

TEST_F(HeroesPanel, ALoadThatFailsIsReportedAndLeavesNoHeroLoaded) {
    const QString save = WriteQ4s("s.q4s");
    Open(*window_, save);
    PressEnterOn(0);
    ASSERT_EQ(LoadedName(), QStringLiteral("Gorlag"));
    // The working copy loses its end behind the panel's back: Tosh's record
    // now runs past it.
    const TBuiltSave image = BuildSave(ThreeHeroSave());
    const bool cut = QFile::resize(QString::fromStdString(window_->Session().WorkingCopyName()), image.HeroPos[2] + 30);
#ifdef Q_OS_WIN
    // Windows refuses: the session holds the working copy open denying
    // others' writes, so no other program can cut it short there.
    EXPECT_FALSE(cut);
    return;
#endif
    ASSERT_TRUE(cut);
    PressEnterOn(2);
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_FALSE(window_->Session().HeroLoaded());
    EXPECT_TRUE(list_->selectedItems().isEmpty());
    EXPECT_FALSE(window_->findChild<QWidget*>(QStringLiteral("TabHero"))->isEnabled());
}

TEST_F(HeroesPanel, SortsByAnyColumnFollowsTheEditsAndMarksEditedHeroesUntilSaved) {
    Open(*window_, WriteQ4s("s.q4s", TwoMiras()));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // A click on a header sorts by that column; the levels as numbers.
    QHeaderView* header = list_->header();
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    };
    clickHeader(kLevel);
    EXPECT_EQ(Rows(kLevel), (QStringList{"3", "7", "18", "33"}));
    clickHeader(kName);
    EXPECT_EQ(Rows(), (QStringList{"Gorlag", "Mira", "Mira", "Tosh"}));

    // Loading from the Hero Magic page ends on the Heroes page.
    auto* pages = Child<QTabWidget>(*window_, "PageControl1");
    pages->setCurrentIndex(3);
    PressEnterOn(3);  // Tosh
    ASSERT_EQ(LoadedName(), QStringLiteral("Tosh"));
    EXPECT_EQ(pages->currentIndex(), 2);

    // An edit shows in the row at once and marks it until the save.
    const auto marked = [&] {
        QStringList names;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (!Row(i)->icon(kName).isNull()) names << Row(i)->text(kName);
        return names;
    };
    EXPECT_TRUE(marked().isEmpty());
    auto* level = Child<QLineEdit>(*window_, "Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("25"));
    EXPECT_EQ(Row(3)->text(kLevel), QStringLiteral("25"));
    EXPECT_EQ(marked(), QStringList{"Tosh"});
    PressEnterOn(0);  // Gorlag: Tosh's edit is stored, still unsaved
    EXPECT_EQ(marked(), QStringList{"Tosh"});
    window_->AFileSaveExecute();
    EXPECT_TRUE(marked().isEmpty());
}

TEST_F(HeroesPanel, SaysSoWhenTheSaveHoldsNoHeroAndShowsLongNamesWholeAsToolTips) {
    TSaveSpec none = ThreeHeroSave();
    none.Heroes.clear();
    Open(*window_, WriteQ4s("none.q4s", none));
    EXPECT_FALSE(Child<QLabel>(*window_, "HeroesNone")->isHidden());
    EXPECT_EQ(Child<QLabel>(*window_, "HeroesNone")->text(), QStringLiteral("No heroes in this save"));
    EXPECT_TRUE(list_->isHidden());

    TSaveSpec longName = ThreeHeroSave();
    longName.Heroes[0].Name = std::string(120, 'x') + "end";
    Open(*window_, WriteQ4s("long.q4s", longName));
    EXPECT_TRUE(Child<QLabel>(*window_, "HeroesNone")->isHidden());
    EXPECT_EQ(Row(0)->toolTip(kName), QString(120, QLatin1Char('x')) + QStringLiteral("end"));
}

}  // namespace
}  // namespace q4::test
