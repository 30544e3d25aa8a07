// The heroes panel: every hero record of the open save, a filter, loading a
// record by its offset (also the second of two heroes with one name), and
// following Open, Save As and Close, and the panel by keys: the filter's
// shortcut and its way into the list, the columns shown, rows that keep
// still while typed into, the edited mark, a refused switch.
#include <QAction>
#include <QApplication>
#include <QImage>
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

// Closed, the save leaves nothing to list: the panel goes (the Saved Games
// view takes its room) instead of staying empty and narrowed, and the next
// Open brings it back at its width.
TEST_F(HeroesPanel, GoesWithTheClosedSaveAndComesBackAtItsWidth) {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Open(*window_, WriteQ4s("s.q4s"));
    QApplication::processEvents();
    ASSERT_TRUE(panel_->isVisible());
    const int width = panel_->width();
    Child<QAction>(*window_, "AFileClose")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(panel_->isVisible());
    Open(*window_, WriteQ4s("again.q4s"));
    QApplication::processEvents();
    EXPECT_TRUE(panel_->isVisible());
    EXPECT_GE(panel_->width(), width);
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
            if (!Row(i)->toolTip(kLevel).isEmpty()) names << Row(i)->text(kName);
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

// The panel as a player uses it from the keyboard: a shortcut to the filter,
// Down and Enter from the filter into the list, Enter there loads.
TEST_F(HeroesPanel, TheFilterLeadsIntoTheListByKeys) {
    Open(*window_, WriteQ4s("s.q4s", TwoMiras()));
    ASSERT_TRUE(ShowActive(*window_));
    const auto press = [](QKeyCombination key) {
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    };
    Child<QTabWidget>(*window_, "PageControl1")->setFocus();
    press(Qt::ControlModifier | Qt::Key_L);
    ASSERT_EQ(QApplication::focusWidget(), filter_);
    QTest::keyClicks(filter_, QStringLiteral("os"));
    press(Qt::Key_Return);  // into the list, on the one hero shown
    ASSERT_EQ(QApplication::focusWidget(), list_);
    EXPECT_EQ(list_->currentItem()->text(kName), QStringLiteral("Tosh"));
    EXPECT_FALSE(window_->Session().HeroLoaded());
    press(Qt::Key_Return);
    EXPECT_EQ(LoadedName(), QStringLiteral("Tosh"));

    press(Qt::ControlModifier | Qt::Key_L);
    ASSERT_EQ(QApplication::focusWidget(), filter_);
    EXPECT_EQ(filter_->selectedText(), QStringLiteral("os"));  // typing replaces it
    QTest::keyClicks(filter_, QStringLiteral("mira"));
    press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), list_);
    EXPECT_EQ(list_->currentItem()->text(kName), QStringLiteral("Mira"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(window_->Session().Anchors().HeroPos, BuildSave(TwoMiras()).HeroPos[3]);  // the second Mira
}

TEST_F(HeroesPanel, ShowsNameLevelAndClassAndTheOtherColumnsFromTheHeadersMenu) {
    Open(*window_, WriteQ4s("s.q4s"));
    const auto shown = [&] {
        QList<int> columns;
        for (int column = 0; column < list_->columnCount(); ++column)
            if (!list_->isColumnHidden(column)) columns << column;
        return columns;
    };
    EXPECT_EQ(shown(), (QList<int>{kName, kLevel, kClass}));
    QStringList menu;
    for (QAction* action : list_->header()->actions()) menu << action->text();
    EXPECT_EQ(menu, (QStringList{"Level", "Class", "Layout", "Offset"}));
    list_->header()->actions()[3]->trigger();  // Offset
    EXPECT_EQ(shown(), (QList<int>{kName, kLevel, kClass, kOffset}));
    list_->header()->actions()[1]->trigger();  // Class off
    EXPECT_EQ(shown(), (QList<int>{kName, kLevel, kOffset}));
}

TEST_F(HeroesPanel, TheLoadedRowKeepsItsPlaceAndItsMarkShowsWhileSelected) {
    Open(*window_, WriteQ4s("s.q4s"));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QHeaderView* header = list_->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kLevel) + header->sectionSize(kLevel) / 2,
                             header->height() / 2));
    ASSERT_EQ(Rows(), (QStringList{"Tosh", "Gorlag", "Mira"}));  // levels 3, 7, 18
    PressEnterOn(0);
    ASSERT_EQ(LoadedName(), QStringLiteral("Tosh"));
    const QSize markRoom = Row(0)->icon(kName).actualSize(QSize(16, 16));

    // Typing 25 passes through 2, which would move the row twice.
    auto* level = Child<QLineEdit>(*window_, "Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("25"));
    QApplication::processEvents();
    EXPECT_EQ(Rows(), (QStringList{"Tosh", "Gorlag", "Mira"}));
    EXPECT_EQ(Rows(kLevel)[0], QStringLiteral("25"));
    // The mark takes no room from the name, and it shows on the selected row
    // (not in the colour of the selection).
    EXPECT_FALSE(Row(0)->toolTip(kLevel).isEmpty());
    EXPECT_FALSE(markRoom.isEmpty());
    EXPECT_EQ(Row(0)->icon(kName).actualSize(QSize(16, 16)), markRoom);
    EXPECT_TRUE(Row(0)->isSelected());
    const QImage selected = Row(0)->icon(kName).pixmap(16, QIcon::Selected).toImage();
    EXPECT_NE(selected.pixelColor(selected.width() / 2, selected.height() / 2).rgb(),
              list_->palette().color(QPalette::Highlight).rgb());

    // Once another hero is loaded, the rows are in order again.
    PressEnterOn(1);
    ASSERT_EQ(LoadedName(), QStringLiteral("Gorlag"));
    EXPECT_EQ(Rows(), (QStringList{"Gorlag", "Mira", "Tosh"}));
}

TEST_F(HeroesPanel, AfterARefusedSwitchTheLoadedHeroIsSelectedAgain) {
    Open(*window_, WriteQ4s("s.q4s"));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    PressEnterOn(0);
    ASSERT_EQ(LoadedName(), QStringLiteral("Gorlag"));
    Type(Child<QLineEdit>(*window_, "Hero1Level"), QStringLiteral("abc"));
    DoubleClick(2);  // Tosh: Gorlag's level is refused, so he stays
    EXPECT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(LoadedName(), QStringLiteral("Gorlag"));
    ASSERT_EQ(list_->selectedItems().size(), 1);
    EXPECT_EQ(list_->selectedItems()[0]->text(kName), QStringLiteral("Gorlag"));
}

}  // namespace
}  // namespace q4::test
