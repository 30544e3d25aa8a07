// The main window's questions before unsaved changes are lost (opening
// another save, closing the save, closing the window, logging out) under
// random orders of steps and random answers, checked against a small model
// after every step: a question exactly when something is unsaved, Yes goes on
// only when the save holds everything, the save on disk holds what was last
// saved, and the page keeps its edit until the user discards it. Widgets are
// found by their object names.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>

#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

using ui::TFrmMain;

constexpr std::int32_t kLevelOffset = 12;

class WindowModel : public GuiTest {
protected:
    QAction* Action(TFrmMain& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }
    QLineEdit* LevelEdit(TFrmMain& w) { return w.findChild<QLineEdit*>(QStringLiteral("Hero1Level")); }
    int SavedLevel() const {
        const std::vector<unsigned char> bytes = Decompressed(Path("s.q4s"));
        const auto at = static_cast<std::size_t>(heroPos_ + kLevelOffset);
        return bytes.at(at) | bytes.at(at + 1) << 8;
    }
    std::size_t Questions() const {
        std::size_t n = 0;
        for (const auto& asked : dialogs_.Asked()) n += asked.Kind == TMsgKind::Confirm ? 1 : 0;
        return n;
    }

    std::int32_t heroPos_ = BuildSave(ThreeHeroSave()).HeroPos[0];
};

// Fault 7: after a logout whose question was answered and which was then
// cancelled, closing the window asks again.
TEST_F(WindowModel, Fault7_ALogoutAnsweredAndCancelledStillAsksOnClose) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    Type(LevelEdit(*w), QStringLiteral("9"));
    dialogs_.Clear();
    dialogs_.Answer(TMsgButton::No);
    EXPECT_TRUE(w->LogoutQuery());
    // The logout was cancelled by another program; the user goes on, then
    // leaves through Exit, or the title bar.
    dialogs_.Answer(TMsgButton::Cancel);
    Action(*w, "AProgramExit")->trigger();
    EXPECT_EQ(Questions(), 2u);
    EXPECT_TRUE(w->Session().IsOpen());
    // A logout that goes through closes without a second question.
    dialogs_.Answer(TMsgButton::No);
    EXPECT_TRUE(w->LogoutQuery());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Questions(), 3u);
    EXPECT_FALSE(w->Session().IsOpen());
}

// Fault 7: Yes while a number field is refused reports the field and stops,
// with the window, the save and the hero as they were.
TEST_F(WindowModel, Fault7_YesWithARefusedFieldStops) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    Type(LevelEdit(*w), QStringLiteral("70000"));
    dialogs_.Clear();
    dialogs_.Answer(TMsgButton::Yes);
    EXPECT_FALSE(w->close());
    dialogs_.Answer(TMsgButton::Yes);
    Action(*w, "AFileClose")->trigger();
    ASSERT_EQ(dialogs_.Asked().size(), 4u);  // each time: the question, the field's error
    EXPECT_EQ(dialogs_.Asked()[1].Kind, TMsgKind::Error);
    EXPECT_TRUE(w->Session().IsOpen());
    EXPECT_TRUE(w->Session().HeroLoaded());
    EXPECT_EQ(LevelEdit(*w)->text(), QStringLiteral("70000"));
    EXPECT_TRUE(Action(*w, "AFileSave")->isEnabled());
}

TEST_F(WindowModel, QuestionsUnderRandomSteps) {
    const char* seedText = std::getenv("Q4_MODEL_SEED");
    const std::uint64_t seed =
        seedText != nullptr && *seedText != '\0' ? std::strtoull(seedText, nullptr, 10) : 20261215;
    std::cout << "Q4_MODEL_SEED=" << seed << '\n';
    std::mt19937_64 random(seed);
    auto pick = [&random](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };

    const QString save = WriteQ4s("s.q4s");
    std::unique_ptr<TFrmMain> w;
    // The model.
    bool open = false, hero = false, unsaved = false;
    QString level;  // the page's level (once a hero was loaded)
    int saved = SavedLevel();
    int stored = saved;  // the level in the working copy
    bool logoutConfirmed = false;
    level = QString::number(saved);

    const TMsgButton kAnswers[] = {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel};
    // The question before discarding: true when the step goes on.
    auto ask = [&](std::size_t& questions) {
        if (!open || !unsaved) return true;
        ++questions;
        const TMsgButton answer = kAnswers[pick(3)];
        dialogs_.Answer(answer);
        if (answer == TMsgButton::Cancel) return false;
        if (answer == TMsgButton::No) return true;
        // Yes saves; with a refused field the rest is written and the step
        // stops.
        if (level.toInt() > 65535) {
            saved = stored;
            return false;
        }
        saved = stored = level.toInt();
        unsaved = false;
        return true;
    };
    auto closed = [&] {
        open = hero = unsaved = false;
        stored = saved;
        level = QString::number(saved);
    };

    for (int step = 0; step < 400; ++step) {
        std::size_t expected = Questions();
        std::string what;
        if (!w) {
            // A new run of the editor, on the save with its hero at once.
            w = MakeWindow();
            closed();
            logoutConfirmed = false;
            Open(*w, save);
            FindHero(*w, QStringLiteral("Gorlag"));
            open = hero = true;
        }
        // Edits are drawn more often than the steps that end them.
        constexpr int kStep[] = {0, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7};
        switch (kStep[pick(std::size(kStep))]) {
            case 0:
                what = "open";
                if (ask(expected)) {
                    closed();
                    open = true;
                }
                Open(*w, save);
                break;
            case 1:
                what = "find Gorlag";
                if (!open) break;
                FindHero(*w, QStringLiteral("Gorlag"));
                // The page is stored, then loaded again; a refused level
                // stops the step with the typed text kept.
                if (hero && level.toInt() > 65535) break;
                if (hero) stored = level.toInt();
                hero = true;
                level = QString::number(stored);
                break;
            case 2:
                what = "type level";
                if (!hero) break;
                level = pick(4) == 0 ? QStringLiteral("70000") : QString::number(pick(65536));
                what += " " + level.toStdString();
                Type(LevelEdit(*w), level);
                unsaved = true;
                break;
            case 3:
                what = "save";
                if (!open || !unsaved) break;
                Action(*w, "AFileSave")->trigger();
                if (hero && level.toInt() <= 65535) {
                    stored = level.toInt();
                    unsaved = false;
                }
                saved = stored;  // with a refused field, the rest
                break;
            case 4:
                what = "close save";
                if (!open) break;
                if (ask(expected)) closed();
                Action(*w, "AFileClose")->trigger();
                break;
            case 5: {
                what = "close window";
                const bool goes = logoutConfirmed || ask(expected);
                EXPECT_EQ(w->close(), goes) << what;
                if (goes) w.reset();
                break;
            }
            case 6: {
                what = "logout";
                const bool goes = ask(expected);
                EXPECT_EQ(w->LogoutQuery(), goes) << what;
                logoutConfirmed = goes && pick(2) == 0;  // else another program cancels it
                if (logoutConfirmed) {
                    what += ", goes through";
                    EXPECT_TRUE(w->close());
                    w.reset();
                }
                break;
            }
            default:
                what = "exit";
                logoutConfirmed = false;
                if (!ask(expected)) {
                    Action(*w, "AProgramExit")->trigger();
                    break;
                }
                Action(*w, "AProgramExit")->trigger();
                w.reset();
                break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_EQ(Questions(), expected);
        ASSERT_TRUE(dialogs_.ScriptUsedUp());
        ASSERT_EQ(SavedLevel(), saved);
        if (!w) continue;
        ASSERT_EQ(w->Session().IsOpen(), open);
        ASSERT_EQ(w->Session().HeroLoaded(), hero);
        ASSERT_EQ(Action(*w, "AFileSave")->isEnabled(), open && unsaved);
        if (hero) {
            ASSERT_EQ(LevelEdit(*w)->text(), level);
        }
    }
    std::cout << Questions() << " questions answered\n";
    EXPECT_GT(Questions(), 30u);  // the run reached the questions
}

}  // namespace
}  // namespace q4::test
