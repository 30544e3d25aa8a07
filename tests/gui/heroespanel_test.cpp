// The heroes panel: every hero record of the open save, a filter, loading a
// record by its offset (also the second of two heroes with one name), and
// following Open, Save As and Close.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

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
    EXPECT_EQ(Rows(1), (QStringList{"standard", "extended", "standard", "standard"}));
    EXPECT_EQ(Rows(2)[3], QStringLiteral("%1").arg(image.HeroPos[3], 8, 16, QLatin1Char('0')).toUpper());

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

}  // namespace
}  // namespace q4::test
