// The Changes view and Edit Selected Heroes, as a player uses them: edits of
// several heroes listed by hero and field, a row leading to its field, undo
// back to nothing; heroes picked in the panel with Ctrl- and Shift-click and
// Ctrl+A among those the filter shows, edited at once as one undoable step,
// and refused as a whole, naming the hero, before anything changes.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "model/HeroVocabulary.h"
#include "ui/HeroesPanel.h"
#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
QString ClassName(int index) { return Latin1(HeroClassNames[static_cast<std::size_t>(index)]); }
const QString kArrow = QStringLiteral(" \u2192 ");

class ChangesView : public GuiTest {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        ASSERT_TRUE(ShowActive(*window_));
        changes_ = Child<QTreeWidget>(*window_, "ChangesList");
        heroes_ = Child<QTreeWidget>(*window_, "HeroesList");
    }
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }
    void Press(QKeyCombination key) {
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    // Each hero's lines: "Gorlag: Level 7 → 30", in the view's order.
    QStringList Lines() {
        QCoreApplication::processEvents();  // the view computes once the command is done
        QStringList lines;
        for (int i = 0; i < changes_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* hero = changes_->topLevelItem(i);
            for (int j = 0; j < hero->childCount(); ++j) lines << hero->text(0) + QStringLiteral(": ") + hero->child(j)->text(0);
        }
        return lines;
    }
    QTreeWidgetItem* HeroRow(const QString& name) {
        for (int i = 0; i < heroes_->topLevelItemCount(); ++i)
            if (heroes_->topLevelItem(i)->text(0) == name) return heroes_->topLevelItem(i);
        throw std::runtime_error("no hero row " + name.toStdString());
    }
    void Click(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        const QRect rect = heroes_->visualItemRect(HeroRow(name));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(heroes_->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    void DoubleClick(const QString& name) {
        const QRect rect = heroes_->visualItemRect(HeroRow(name));
        QTest::mousePress(heroes_->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(heroes_->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(heroes_->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList Selected() {
        QStringList names;
        for (const THeroRecordInfo& r : Panel().SelectedRecords()) names << QString::fromStdString(r.Name);
        return names;
    }
    ui::THeroesPanel& Panel() { return *Child<ui::THeroesPanel>(*window_, "HeroesPanel"); }
    // Edit Selected Heroes by its shortcut, the dialog filled by script.
    void EditSelected(const std::function<void(QDialog&)>& fill) {
        dialogs_.AnswerModal([fill](QDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            fill(dialog);
            dialog.activateWindow();
            QTest::keyClick(&dialog, Qt::Key_Return);  // the OK button is the default
            return dialog.result();
        });
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_E, Qt::ControlModifier);
        // A window system gives the activation back when the dialog closes;
        // the offscreen platform needs to be told.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    std::unique_ptr<ui::TFrmMain> window_;
    QTreeWidget* changes_ = nullptr;
    QTreeWidget* heroes_ = nullptr;
};

TEST_F(ChangesView, ListsEveryChangedFieldByHeroAndLeadsToIt) {
    Open(*window_, WriteQ4s("s.q4s"));
    auto* panel = Child<QDockWidget>(*window_, "ChangesPanel");
    EXPECT_FALSE(panel->isVisible());
    Child<QAction>(*window_, "AViewChanges")->trigger();  // View > Changes
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(Child<QLabel>(*window_, "ChangesNone")->isVisible());

    DoubleClick(QStringLiteral("Gorlag"));
    ASSERT_EQ(window_->Session().Anchors().CurHeroName, "Gorlag");
    Type(Child<QLineEdit>(*window_, "Hero1Level"), QStringLiteral("30"));
    auto* heroClass = Child<QComboBox>(*window_, "Hero1Class");
    heroClass->setFocus();
    Press(Qt::Key_Down);  // class 10 -> 11
    DoubleClick(QStringLiteral("Mira"));
    auto* wizardry = SkillBox(*window_, 5);
    wizardry->setFocus();
    Press(Qt::Key_Up);  // Grand Master (item 5) -> Expert

    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Gorlag: Level 7") + kArrow + QStringLiteral("30"),
                                    QStringLiteral("Gorlag: Class ") + ClassName(10) + kArrow + ClassName(11),
                                    QStringLiteral("Mira: ") + Latin1(SkillNames[5]) + QLatin1Char(' ') +
                                        Latin1(kSkillLevels[5].Name) + kArrow + Latin1(kSkillLevels[4].Name)}));

    // Enter on Gorlag's level: Gorlag is loaded, the Heroes page shows his
    // level with the focus in it.
    changes_->setFocus();
    changes_->setCurrentItem(changes_->topLevelItem(0)->child(0));
    Press(Qt::Key_Return);
    EXPECT_EQ(window_->Session().Anchors().CurHeroName, "Gorlag");
    EXPECT_EQ(Child<QTabWidget>(*window_, "PageControl1")->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window_, "Hero1Level"));

    // Undone back to the file: nothing is listed. Saved: nothing either.
    for (int i = 0; i < 3; ++i) window_->AEditUndoExecute();
    EXPECT_TRUE(Lines().isEmpty());
    window_->AEditRedoExecute();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("Gorlag: Level 7") + kArrow + QStringLiteral("30")});
    Child<QAction>(*window_, "AFileSave")->trigger();
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(ChangesView, EditSelectedHeroesIsOneStepForEveryHeroChosen) {
    Open(*window_, WriteQ4s("s.q4s"));
    Child<QAction>(*window_, "AViewChanges")->trigger();

    // Ctrl-click adds a hero, Shift-click takes the run up to it.
    Click(QStringLiteral("Gorlag"));
    Click(QStringLiteral("Tosh"), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (QStringList{QStringLiteral("Gorlag"), QStringLiteral("Tosh")}));
    Click(QStringLiteral("Gorlag"));
    Click(QStringLiteral("Mira"), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QStringList{QStringLiteral("Gorlag"), QStringLiteral("Mira")}));
    // Ctrl+A takes the heroes the filter shows: "o" leaves Gorlag and Tosh.
    QTest::keyClicks(Child<QLineEdit>(*window_, "HeroesFilter"), QStringLiteral("o"));
    heroes_->setFocus();
    Press(Qt::ControlModifier | Qt::Key_A);
    EXPECT_EQ(Selected(), (QStringList{QStringLiteral("Gorlag"), QStringLiteral("Tosh")}));

    EditSelected([](QDialog& dialog) {
        Type(Child<QLineEdit>(dialog, "EditLevel"), QStringLiteral("30"));
        auto* spells = Child<QListWidget>(dialog, "EditSpells");
        for (int row = 0; row < spells->count(); ++row)
            if (spells->item(row)->data(Qt::UserRole).toInt() == 56) spells->setCurrentRow(row);
        spells->setFocus();
        QTest::keyClick(spells, Qt::Key_Space);  // half set -> checked: learned
        auto* expert = Child<QComboBox>(dialog, "EditSkill13");
        expert->setFocus();
        QTest::keyClick(expert, Qt::Key_Down);  // (unchanged) -> None
        QTest::keyClick(expert, Qt::Key_Down);  // -> the level after None
        QTest::keyClick(expert, Qt::Key_Down);  // -> the one after that
    });
    const QString learned = QStringLiteral("Learned: Heal");
    const QString skill = Latin1(SkillNames[12]) + QLatin1Char(' ');
    const QStringList both{QStringLiteral("Gorlag: Level 7") + kArrow + QStringLiteral("30"),
                           QStringLiteral("Gorlag: ") + skill + Latin1(kSkillLevels[1].Name) + kArrow + Latin1(kSkillLevels[2].Name),
                           QStringLiteral("Gorlag: ") + learned,
                           QStringLiteral("Tosh: Level 3") + kArrow + QStringLiteral("30"),
                           QStringLiteral("Tosh: ") + skill + Latin1(kSkillLevels[0].Name) + kArrow + Latin1(kSkillLevels[2].Name),
                           QStringLiteral("Tosh: ") + learned};
    EXPECT_EQ(Lines(), both);
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_TRUE(window_->Session().Unsaved());
    EXPECT_EQ(HeroRow(QStringLiteral("Tosh"))->text(1), QStringLiteral("30"));

    // One step: one Undo takes it back for both, one Redo makes it again.
    auto* undo = Child<QAction>(*window_, "AEditUndo");
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Edit Selected Heroes"));
    Press(Qt::ControlModifier | Qt::Key_Z);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_FALSE(window_->Session().Unsaved());
    EXPECT_FALSE(undo->isEnabled());
    Press(Qt::ControlModifier | Qt::Key_Y);
    EXPECT_EQ(Lines(), both);

    // Saved, the file holds the edits of both.
    Child<QAction>(*window_, "AFileSave")->trigger();
    EXPECT_TRUE(Lines().isEmpty());
    ASSERT_TRUE(window_->Session().FindHero("Gorlag"));
    EXPECT_EQ(window_->Session().Values().Numbers[THeroNumber::Level], "30");
}

TEST_F(ChangesView, AValueRefusedForOneHeroRefusesTheWholeStep) {
    Open(*window_, WriteQ4s("s.q4s"));
    Child<QAction>(*window_, "AViewChanges")->trigger();
    // Mira is loaded with a level her page refuses.
    DoubleClick(QStringLiteral("Mira"));
    Type(Child<QLineEdit>(*window_, "Hero1Level"), QStringLiteral("70000"));
    Click(QStringLiteral("Gorlag"));
    Click(QStringLiteral("Tosh"), Qt::ControlModifier);
    EditSelected([](QDialog& dialog) { Type(Child<QLineEdit>(dialog, "EditExperience"), QStringLiteral("100")); });
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Text, "Mira: Level must be a whole number from 0 to 65535");
    // Nothing changed: Gorlag and Tosh as saved, Mira still loaded as typed.
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(window_->Session().Anchors().CurHeroName, "Mira");
    EXPECT_EQ(window_->Session().Values().Numbers[THeroNumber::Level], "70000");
    EXPECT_EQ(Child<QAction>(*window_, "AEditUndo")->text(), QStringLiteral("&Undo Level Change"));

    // A level out of range in the dialog is refused for the first hero.
    Type(Child<QLineEdit>(*window_, "Hero1Level"), QStringLiteral("18"));
    EditSelected([](QDialog& dialog) { Type(Child<QLineEdit>(dialog, "EditLevel"), QStringLiteral("-1")); });
    ASSERT_EQ(dialogs_.Asked().size(), 2u);
    EXPECT_EQ(dialogs_.Asked()[1].Text, "Gorlag: Level must be a whole number from 0 to 65535");
    EXPECT_TRUE(Lines().isEmpty());
}

}  // namespace
}  // namespace q4::test
