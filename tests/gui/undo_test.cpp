// Undo and redo of hero edits: each kind of change is one step, typing into
// a number field is one step, the keys, one history for every hero of the
// open save and its life, undo after a refused store, and Revert Hero.
#include <functional>
#include <tuple>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include "tests/gui/GuiFixture.h"
#include "ui/HeroEditHistory.h"

namespace q4::test {
namespace {

using ui::THeroEditState;

class Undo : public GuiTest {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        save_ = WriteQ4s("s.q4s");
        Open(*window_, save_);
        FindHero(*window_, QStringLiteral("Gorlag"));
        undo_ = Action("AEditUndo");
        redo_ = Action("AEditRedo");
    }
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }
    QAction* Action(const char* name) { return window_->findChild<QAction*>(QString::fromLatin1(name)); }
    template <typename T>
    T* Widget(const char* name) {
        return Child<T>(*window_, name);
    }
    // The hero as the pages and the session hold it.
    THeroEditState State() const {
        THeroEditState state;
        state.Values = window_->Session().Values();
        for (const TSpellRecord& spell : window_->Session().Spells())
            state.CheckedByNumber[static_cast<std::size_t>(spell.Number)] = spell.Checked;
        return state;
    }
    QString Level() { return Widget<QLineEdit>("Hero1Level")->text(); }

    std::unique_ptr<ui::TFrmMain> window_;
    QString save_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};

TEST_F(Undo, EveryKindOfChangeIsOneStepThatUndoAndRedoTakeBackAndRepeat) {
    // Each step names its change in the Undo and Redo commands.
    const std::tuple<const char*, std::function<void()>, const char*> edits[] = {
        {"type a level", [&] { Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("25")); }, "Level Change"},
        {"type experience", [&] { Type(Widget<QLineEdit>("Hero1Experience"), QStringLiteral("123")); },
         "Experience Change"},
        {"type spell points", [&] { Type(Widget<QLineEdit>("Hero2SpellPoints"), QStringLiteral("40")); },
         "Spell Points Change"},
        {"pick a class", [&] { Pick(Widget<QComboBox>("Hero1Class"), 3); }, "Class Change"},
        {"pick a skill level", [&] { Pick(Widget<QComboBox>("HeroSkill7"), 4); }, "Death Magic Change"},
        {"toggle a spell", [&] { Widget<QListWidget>("HeroMagic")->item(5)->setCheckState(Qt::Checked); },
         "Spell Change"},
        {"Check All", [&] { Widget<QPushButton>("HeroMagicBtnCheckAll")->click(); }, "Check All"},
        {"Uncheck All", [&] { Widget<QPushButton>("HeroMagicBtnUnCheckAll")->click(); }, "Uncheck All"},
    };
    for (const auto& [name, edit, change] : edits) {
        SCOPED_TRACE(name);
        const THeroEditState before = State();
        const int steps = window_->findChild<QUndoStack*>()->count();
        edit();
        const THeroEditState after = State();
        ASSERT_FALSE(after == before);
        EXPECT_EQ(window_->findChild<QUndoStack*>()->count(), steps + 1);
        ASSERT_TRUE(undo_->isEnabled());
        EXPECT_EQ(undo_->text(), QStringLiteral("&Undo ") + QString::fromLatin1(change));
        undo_->trigger();
        EXPECT_TRUE(State() == before);
        EXPECT_EQ(redo_->text(), QStringLiteral("&Redo ") + QString::fromLatin1(change));
        redo_->trigger();
        EXPECT_TRUE(State() == after);
    }
    // The pages show what the session holds after undoing all of it.
    while (undo_->isEnabled()) undo_->trigger();
    EXPECT_EQ(Level(), QStringLiteral("7"));
    EXPECT_EQ(Widget<QComboBox>("HeroSkill7")->currentIndex(), 0);
    EXPECT_EQ(Widget<QListWidget>("HeroMagic")->item(0)->checkState(), Qt::Checked);
}

TEST_F(Undo, TheKeysUndoAndRedoAndCtrlCStillClosesTheFile) {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Widget<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* level = Widget<QLineEdit>("Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("12"));
    EXPECT_EQ(Level(), QStringLiteral("12"));
    // In the number field too, Ctrl+Z is the hero's undo: both digits go.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    EXPECT_EQ(Level(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Level(), QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Level(), QStringLiteral("12"));  // nothing more to redo
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Level(), QStringLiteral("12"));
    Widget<QComboBox>("HeroSkill1")->setFocus();
    dialogs_.Answer(TMsgButton::No);  // the close question about the unsaved edit
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(window_->Session().IsOpen());
}

TEST_F(Undo, UndoingBackToTheSavedFileClearsTheModifiedMarkAndTheSaveCommand) {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QAction* save = Action("AFileSave");
    const auto modified = [&] {
        return std::tuple{window_->isWindowModified(), save->isEnabled(), window_->Session().Unsaved()};
    };
    const auto clean = std::tuple{false, false, false};
    const auto edited = std::tuple{true, true, true};
    // The title names the save after the caption, with the modified mark.
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quellmark IV Editor. - s.q4s[*]"));
    EXPECT_EQ(modified(), clean);
    Widget<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* level = Widget<QLineEdit>("Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("25"));
    EXPECT_EQ(modified(), edited);
    Pick(Widget<QComboBox>("HeroSkill7"), 4);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    EXPECT_EQ(modified(), edited);  // the level is still changed
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    EXPECT_EQ(modified(), clean);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Redo);
    EXPECT_EQ(modified(), edited);

    // After a save, the saved level is the clean state.
    window_->AFileSaveExecute();
    EXPECT_EQ(modified(), clean);
    Widget<QListWidget>("HeroMagic")->item(5)->setCheckState(Qt::Checked);
    EXPECT_EQ(modified(), edited);
    undo_->trigger();
    EXPECT_EQ(modified(), clean);

    // Another hero's edits are in the same history: undoing them too, across
    // the heroes, is back at the saved file.
    Type(Widget<QLineEdit>("Hero1Experience"), QStringLiteral("555"));
    FindHero(*window_, QStringLiteral("Mira"));
    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("44"));
    undo_->trigger();
    EXPECT_EQ(modified(), edited);
    undo_->trigger();
    EXPECT_EQ(modified(), clean);
    EXPECT_EQ(window_->Session().Anchors().CurHeroName, "Gorlag");
}

TEST_F(Undo, OneHistoryServesEveryHeroOfTheSaveUntilItIsLeft) {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* pages = Widget<QTabWidget>("PageControl1");
    auto* list = Widget<QTreeWidget>("HeroesList");
    const auto loaded = [&] { return window_->Session().Anchors().CurHeroName; };
    const auto marked = [&] {
        QStringList names;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (!list->topLevelItem(row)->icon(0).isNull()) names << list->topLevelItem(row)->text(0);
        return names;
    };
    const auto press = [&](QKeySequence::StandardKey key) { QTest::keySequence(QApplication::focusWidget(), key); };

    // Gorlag's level on the Heroes page, then Mira (from the panel) and a
    // spell of hers on the Hero Magic page.
    pages->setCurrentIndex(2);
    auto* level = Widget<QLineEdit>("Hero1Level");
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, QStringLiteral("25"));
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(loaded(), "Mira");
    pages->setCurrentIndex(3);
    auto* spells = Widget<QListWidget>("HeroMagic");
    const Qt::CheckState spellBefore = spells->item(5)->checkState();
    spells->item(5)->setCheckState(spellBefore == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    EXPECT_EQ(marked(), (QStringList{"Gorlag", "Mira"}));

    // Undo takes Mira's spell back, then loads Gorlag and shows his level.
    pages->setCurrentIndex(0);
    press(QKeySequence::Undo);
    EXPECT_EQ(loaded(), "Mira");
    EXPECT_EQ(pages->currentIndex(), 3);
    EXPECT_EQ(spells->item(5)->checkState(), spellBefore);
    EXPECT_EQ(undo_->text(), QStringLiteral("&Undo Level Change"));
    press(QKeySequence::Undo);
    EXPECT_EQ(loaded(), "Gorlag");
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(Level(), QStringLiteral("7"));
    // Back at the saved file, for both heroes: no mark anywhere.
    EXPECT_FALSE(window_->Session().Unsaved());
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_TRUE(marked().isEmpty());

    // Redo goes forward the same way, to Mira's spell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Level(), QStringLiteral("25"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(loaded(), "Mira");
    EXPECT_EQ(pages->currentIndex(), 3);
    EXPECT_NE(spells->item(5)->checkState(), spellBefore);
    EXPECT_TRUE(window_->Session().Unsaved());

    // Save keeps the history; undoing past it makes the save unsaved again.
    window_->AFileSaveExecute();
    EXPECT_FALSE(window_->Session().Unsaved());
    ASSERT_TRUE(undo_->isEnabled());
    press(QKeySequence::Undo);
    EXPECT_TRUE(window_->Session().Unsaved());
    press(QKeySequence::Redo);
    EXPECT_FALSE(window_->Session().Unsaved());

    // Save As, Open and Close each end it.
    dialogs_.AnswerSave(Path("other.q4s"));
    Action("AFileSaveAs")->trigger();
    EXPECT_FALSE(undo_->isEnabled());
    EXPECT_FALSE(redo_->isEnabled());
    FindHero(*window_, QStringLiteral("Tosh"));
    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("30"));
    dialogs_.Answer(TMsgButton::No);  // not saved before opening
    Open(*window_, save_);
    EXPECT_FALSE(undo_->isEnabled());
    FindHero(*window_, QStringLiteral("Tosh"));
    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("31"));
    dialogs_.Answer(TMsgButton::No);
    window_->AFileCloseExecute();
    EXPECT_FALSE(undo_->isEnabled());
}

TEST_F(Undo, UndoAfterARefusedStoreGivesBackAValueThatSaves) {
    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("abc"));
    window_->AFileSaveExecute();
    ASSERT_FALSE(dialogs_.Asked().empty());  // the level was refused
    EXPECT_TRUE(window_->Session().Unsaved());
    dialogs_.Clear();
    undo_->trigger();
    EXPECT_EQ(Level(), QStringLiteral("7"));
    window_->AFileSaveExecute();
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_FALSE(window_->Session().Unsaved());
    const TBuiltSave image = BuildSave(ThreeHeroSave());
    EXPECT_EQ(Decompressed(save_)[static_cast<std::size_t>(image.HeroPos[0]) + 12], 7);
}

TEST_F(Undo, RevertHeroAsksAndGoesBackToTheStoredValuesAsOneStep) {
    QAction* revert = Action("AHeroRevert");
    revert->trigger();  // nothing to revert: no question
    EXPECT_TRUE(dialogs_.Asked().empty());

    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("25"));
    Pick(Widget<QComboBox>("HeroSkill7"), 4);
    const THeroEditState edited = State();
    dialogs_.Answer(TMsgButton::No);
    revert->trigger();
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Confirm);
    // The default (first) answer keeps the edits.
    EXPECT_EQ(dialogs_.Asked()[0].Buttons, (std::vector<TMsgButton>{TMsgButton::No, TMsgButton::Yes}));
    EXPECT_TRUE(State() == edited);

    dialogs_.Answer(TMsgButton::Yes);
    revert->trigger();
    EXPECT_EQ(Level(), QStringLiteral("7"));
    EXPECT_EQ(Widget<QComboBox>("HeroSkill7")->currentIndex(), 0);
    undo_->trigger();
    EXPECT_TRUE(State() == edited);

    // After a save the stored values are the saved ones.
    window_->AFileSaveExecute();
    Type(Widget<QLineEdit>("Hero1Level"), QStringLiteral("40"));
    dialogs_.Answer(TMsgButton::Yes);
    revert->trigger();
    EXPECT_EQ(Level(), QStringLiteral("25"));
}

}  // namespace
}  // namespace q4::test
