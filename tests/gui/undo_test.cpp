// Undo and redo of hero edits: each kind of change is one step, typing into
// a number field is one step, the keys, one history for every hero of the
// open save and its life, undo after a refused store, and Revert Hero.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <tuple>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include "model/ChangeLines.h"
#include "model/HeroVocabulary.h"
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
    ASSERT_TRUE(ShowActive(*window_));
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
    ASSERT_TRUE(ShowActive(*window_));
    auto* pages = Widget<QTabWidget>("PageControl1");
    auto* list = Widget<QTreeWidget>("HeroesList");
    const auto loaded = [&] { return window_->Session().Anchors().CurHeroName; };
    const auto marked = [&] {
        QStringList names;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (!list->topLevelItem(row)->toolTip(1).isEmpty()) names << list->topLevelItem(row)->text(0);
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

// Random edits of random heroes, Edit Selected Heroes on a random choice of
// them, and undo and redo from anywhere, against a small model of the
// history: which heroes each step belongs to, what it changed, which steps
// merge (typing into the level of one hero), and what the last save holds;
// the Changes view lists what the model says differs from the last save. Q4_MODEL_SEED and Q4_MODEL_STEPS choose the run, as for
// the session's model test.
TEST_F(Undo, RandomEditsOfRandomHeroesUndoneAndRedoneAnywhereMatchTheModel) {
    std::uint32_t seed = 2517;
    if (const char* text = std::getenv("Q4_MODEL_SEED")) seed = static_cast<std::uint32_t>(std::stoul(text));
    std::size_t stepCount = 160;
    if (const char* text = std::getenv("Q4_MODEL_STEPS")) stepCount = std::stoul(text);
    SCOPED_TRACE("Q4_MODEL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<std::uint32_t>(bound)); };

    ASSERT_TRUE(ShowActive(*window_));
    auto* list = Widget<QTreeWidget>("HeroesList");
    auto* level = Widget<QLineEdit>("Hero1Level");
    auto* skill = Widget<QComboBox>("HeroSkill7");
    auto* spells = Widget<QListWidget>("HeroMagic");
    const char* names[] = {"Gorlag", "Mira", "Tosh"};

    struct THero {
        int Level = 0, Skill = 0;
        bool Spell = false;
        bool operator==(const THero&) const = default;
    };
    const auto shown = [&] {
        return THero{level->text().toInt(), skill->currentIndex(), spells->item(5)->checkState() == Qt::Checked};
    };
    enum TKind { kLevelStep, kOtherStep, kBulkStep };
    struct THeroChange {
        int Hero;
        THero Before, After;
    };
    struct TStep {
        int Hero;  // the first of Heroes, for the steps of one hero
        TKind Kind;
        std::vector<THeroChange> Heroes;
    };
    std::array<THero, 3> heroes{}, saved{};
    std::array<bool, 3> seen{};
    std::vector<TStep> steps;
    std::size_t index = 0;
    int loaded = 0;  // Gorlag, loaded by SetUp
    const auto see = [&] {
        if (seen[static_cast<std::size_t>(loaded)]) return;
        seen[static_cast<std::size_t>(loaded)] = true;
        heroes[static_cast<std::size_t>(loaded)] = saved[static_cast<std::size_t>(loaded)] = shown();
    };
    see();
    // typedThrough: the field held other texts while the value was typed (the
    // first digits of a longer number), each an edit, even when it ends as it
    // began.
    const auto edit = [&](TKind kind, const std::function<void(THero&)>& change, bool typedThrough = false) {
        THero& hero = heroes[static_cast<std::size_t>(loaded)];
        const THero before = hero;
        change(hero);
        if (hero == before && !typedThrough) return;
        steps.resize(index);
        if (kind == kLevelStep && index > 0 && steps[index - 1].Kind == kLevelStep && steps[index - 1].Hero == loaded) {
            steps[index - 1].Heroes[0].After = hero;
            return;
        }
        steps.push_back({loaded, kind, {{loaded, before, hero}}});
        ++index;
    };
    // Undoing or redoing a step of one hero loads that hero; a step of
    // several leaves the loaded hero loaded.
    const auto replay = [&](const TStep& done, bool after) {
        if (done.Kind != kBulkStep) loaded = done.Hero;
        for (const THeroChange& change : done.Heroes)
            heroes[static_cast<std::size_t>(change.Hero)] = after ? change.After : change.Before;
    };
    auto* changes = Widget<QTreeWidget>("ChangesList");
    Widget<QAction>("AViewChanges")->trigger();
    const QString arrow = QStringLiteral(" \u2192 ");
    const QString spellName = QString::fromStdString(SpellNameInChanges(window_->Session().Spells()[5].Number));  // the list's item 5
    const auto latin1 = [](std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); };
    // What the Changes view must list: each hero that differs from the save.
    const auto expectedChanges = [&] {
        QStringList lines;
        for (std::size_t h = 0; h < 3; ++h) {
            const THero& now = heroes[h];
            const THero& was = saved[h];
            const QString hero = QString::fromLatin1(names[h]) + QStringLiteral(": ");
            if (now.Level != was.Level) lines << hero + QStringLiteral("Level %1").arg(was.Level) + arrow + QString::number(now.Level);
            if (now.Skill != was.Skill)
                lines << hero + latin1(SkillNames[6]) + QLatin1Char(' ') + latin1(kSkillLevels[static_cast<std::size_t>(was.Skill)].Name) +
                             arrow + latin1(kSkillLevels[static_cast<std::size_t>(now.Skill)].Name);
            if (now.Spell != was.Spell) lines << hero + (now.Spell ? QStringLiteral("Learned: ") : QStringLiteral("Forgot: ")) + spellName;
        }
        return lines;
    };
    const auto shownChanges = [&] {
        QCoreApplication::processEvents();
        QStringList lines;
        for (int i = 0; i < changes->topLevelItemCount(); ++i)
            for (int j = 0; j < changes->topLevelItem(i)->childCount(); ++j)
                lines << changes->topLevelItem(i)->text(0) + QStringLiteral(": ") + changes->topLevelItem(i)->child(j)->text(0);
        return lines;
    };
    const auto key = [&](QKeyCombination combination) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window_.get();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    };

    for (std::size_t step = 0; step < stepCount; ++step) {
        const int what = pick(9);
        std::string did;
        switch (what) {
            case 0: {  // Enter on a row of the panel
                const int row = pick(3);
                did = std::string("load ") + names[row];
                list->setFocus();
                list->setCurrentItem(list->topLevelItem(row));
                QTest::keyClick(list, Qt::Key_Return);
                loaded = row;
                see();
                break;
            }
            case 1: {
                // A value that changes nothing still marks the save (as
                // Uncheck All does): the model leaves those out.
                const int value = 1 + pick(40);
                if (value == heroes[static_cast<std::size_t>(loaded)].Level) continue;
                did = "level " + std::to_string(value);
                Widget<QTabWidget>("PageControl1")->setCurrentIndex(2);
                const bool typedThrough = value >= 10 && level->text() != QString::number(value / 10);
                Type(level, QString::number(value));
                edit(kLevelStep, [&](THero& hero) { hero.Level = value; }, typedThrough);
                break;
            }
            case 2: {
                const int value = pick(5);
                if (value == heroes[static_cast<std::size_t>(loaded)].Skill) continue;
                did = "skill " + std::to_string(value);
                Pick(skill, value);
                edit(kOtherStep, [&](THero& hero) { hero.Skill = value; });
                break;
            }
            case 3:
                did = "spell";
                spells->item(5)->setCheckState(spells->item(5)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                           : Qt::Checked);
                edit(kOtherStep, [&](THero& hero) { hero.Spell = !hero.Spell; });
                break;
            case 4:
            case 5:
                did = "undo";
                key(Qt::ControlModifier | Qt::Key_Z);
                if (index > 0) replay(steps[--index], false);
                break;
            case 6:
                did = "redo";
                key(Qt::ControlModifier | Qt::Key_Y);
                if (index < steps.size()) replay(steps[index++], true);
                break;
            case 7: {
                // Edit Selected Heroes for heroes already seen (the model
                // knows them), Ctrl-clicked in the panel.
                std::vector<int> chosen;
                for (int h = 0; h < 3; ++h)
                    if (seen[static_cast<std::size_t>(h)] && pick(2) == 0) chosen.push_back(h);
                if (chosen.empty()) continue;
                list->clearSelection();
                for (const int h : chosen) {
                    QTreeWidgetItem* row = nullptr;
                    for (int r = 0; r < list->topLevelItemCount(); ++r)
                        if (list->topLevelItem(r)->text(0) == QString::fromLatin1(names[h])) row = list->topLevelItem(r);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(row).center());
                }
                std::optional<int> newLevel, newSkill;
                std::optional<bool> learn;
                if (pick(2) == 0) newLevel = 1 + pick(40);
                if (pick(2) == 0) newSkill = pick(5);
                if (pick(2) == 0 || (!newLevel && !newSkill)) learn = pick(2) == 0;
                did = "edit " + std::to_string(chosen.size()) + " heroes";
                dialogs_.AnswerModal([&](QDialog& dialog) {
                    if (newLevel) Type(Child<QLineEdit>(dialog, "EditLevel"), QString::number(*newLevel));
                    if (newSkill) Pick(Child<QComboBox>(dialog, "EditSkill7"), *newSkill + 1);
                    if (learn) Child<QListWidget>(dialog, "EditSpells")->item(5)->setCheckState(*learn ? Qt::Checked : Qt::Unchecked);
                    dialog.accept();
                    return dialog.result();
                });
                Widget<QAction>("AHeroEditSelected")->trigger();
                TStep bulk{chosen.front(), kBulkStep, {}};
                for (const int h : chosen) {
                    THero& hero = heroes[static_cast<std::size_t>(h)];
                    const THero before = hero;
                    if (newLevel) hero.Level = *newLevel;
                    if (newSkill) hero.Skill = *newSkill;
                    if (learn) hero.Spell = *learn;
                    if (!(hero == before)) bulk.Heroes.push_back({h, before, hero});
                }
                if (!bulk.Heroes.empty()) {
                    steps.resize(index);
                    steps.push_back(bulk);
                    ++index;
                }
                break;
            }
            default:
                if (pick(3) != 0) continue;
                did = "save";
                window_->AFileSaveExecute();
                saved = heroes;
                break;
        }
        if (std::getenv("Q4_MODEL_TRACE")) std::fprintf(stderr, "step %zu: %s\n", step, did.c_str());
        SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
        ASSERT_EQ(window_->Session().Anchors().CurHeroName, names[loaded]);
        ASSERT_TRUE(shown() == heroes[static_cast<std::size_t>(loaded)])
            << "shown " << shown().Level << ' ' << shown().Skill << ' ' << shown().Spell << ", model "
            << heroes[static_cast<std::size_t>(loaded)].Level << ' ' << heroes[static_cast<std::size_t>(loaded)].Skill
            << ' ' << heroes[static_cast<std::size_t>(loaded)].Spell;
        const bool unsaved = heroes != saved;
        ASSERT_EQ(window_->Session().Unsaved(), unsaved);
        ASSERT_EQ(window_->isWindowModified(), unsaved);
        if (!unsaved)
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                ASSERT_TRUE(list->topLevelItem(row)->toolTip(1).isEmpty());  // the edited mark's
        ASSERT_EQ(undo_->isEnabled(), index > 0);
        ASSERT_EQ(redo_->isEnabled(), index < steps.size());
        ASSERT_EQ(shownChanges().join(QLatin1Char('\n')).toStdString(), expectedChanges().join(QLatin1Char('\n')).toStdString());
    }
    // What Save writes is the model's level of every hero.
    window_->AFileSaveExecute();
    const TBuiltSave image = BuildSave(ThreeHeroSave());
    const std::vector<unsigned char> file = Decompressed(save_);
    for (std::size_t hero = 0; hero < 3; ++hero)
        if (seen[hero])
            EXPECT_EQ(file[static_cast<std::size_t>(image.HeroPos[hero]) + 12], heroes[hero].Level) << names[hero];
    EXPECT_TRUE(dialogs_.Asked().empty());
}


}  // namespace
}  // namespace q4::test
