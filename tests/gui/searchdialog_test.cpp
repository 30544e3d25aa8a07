// The hero search dialog's history rules and the completions it offers.
#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include "tests/gui/GuiFixture.h"
#include "ui/UAbout.h"
#include "ui/USearchForHero.h"

namespace q4::test {
namespace {

using ui::TFrmSearchForHero;

// One use of the dialog as Find Hero makes it: shown, then the history rule
// with the field's text.
void SearchTyped(TFrmSearchForHero& dialog, const QString& typed) {
    // UpdateHistory has to come last: it judges by what the field holds and by SelectedItem(), and
    // FormShow resets both, putting the name searched last back into the field.
    dialog.FormShow();
    Type(Child<QComboBox>(dialog, "SearchForHeroED")->lineEdit(), typed);
    dialog.UpdateHistory(dialog.Text());
}

// The index counts in the history as it stood before the call, 0 being the newest name. Unlike a
// typed name, a picked one leaves an entry selected, and UpdateHistory treats the two differently.
void SearchPicked(TFrmSearchForHero& dialog, int index) {
    dialog.FormShow();
    Pick(Child<QComboBox>(dialog, "SearchForHeroED"), index);
    dialog.UpdateHistory(dialog.Text());
}

// Both ends are included: Names(2, 4) gives Hero2, Hero3, Hero4. A last below first gives an empty
// list.
QStringList Names(int first, int last) {
    QStringList names;
    for (int i = first; i <= last; ++i) names << QStringLiteral("Hero%1").arg(i);
    return names;
}

TEST(SearchDialog, FirstUseHasNoHistoryAndTheTypedNameBecomesIt) {
    TFrmSearchForHero dialog;
    dialog.FormShow();
    // -1 stands for "no history entry chosen". The comparison with QString() below holds for a
    // null and for an empty text alike.
    EXPECT_EQ(dialog.SelectedItem(), -1);
    EXPECT_EQ(dialog.Text(), QString());
    SearchTyped(dialog, QStringLiteral("Gorlag"));
    EXPECT_EQ(dialog.History(), QStringList{QStringLiteral("Gorlag")});
    // Shown again, the field holds the name searched last.
    dialog.FormShow();
    EXPECT_EQ(dialog.Text(), QStringLiteral("Gorlag"));
    // The name is not merely prefilled, its entry is selected too. UpdateHistory can therefore
    // tell an untouched field from the same name typed again.
    EXPECT_EQ(dialog.SelectedItem(), 0);
}

TEST(SearchDialog, KeepsTheTenMostRecentNames) {
    TFrmSearchForHero dialog;
    // Eleven searches are one more than the history keeps, so Hero1 drops out and Hero11 down to
    // Hero2 remain. Names() counts upwards while the history has the newest first, hence the
    // reversal of the expected list.
    for (const QString& name : Names(1, 11)) SearchTyped(dialog, name);
    QStringList expected = Names(2, 11);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(dialog.History(), expected);
}

TEST(SearchDialog, APickedNameMovesToTheTopAndTheOthersKeepTheirOrder) {
    TFrmSearchForHero dialog;
    for (const QString& name : Names(1, 4)) SearchTyped(dialog, name);  // Hero4 Hero3 Hero2 Hero1
    // Index 2 of Hero4, Hero3, Hero2, Hero1 is Hero2. It leaves its old place as it goes to the
    // top, so the history still has four entries and no duplicate.
    SearchPicked(dialog, 2);
    EXPECT_EQ(dialog.Text(), QStringLiteral("Hero2"));
    EXPECT_EQ(dialog.History(), (QStringList{"Hero2", "Hero4", "Hero3", "Hero1"}));
    // Keeping the name the dialog shows moves nothing.
    dialog.FormShow();
    // FormShow selected entry 0, so this counts as picking the top entry, which is already where a
    // picked name goes.
    dialog.UpdateHistory(dialog.Text());
    EXPECT_EQ(dialog.History(), (QStringList{"Hero2", "Hero4", "Hero3", "Hero1"}));
}

TEST(SearchDialog, ATypedNameIsInsertedEvenWhenTheHistoryHoldsIt) {
    TFrmSearchForHero dialog;
    for (const QString& name : Names(1, 3)) SearchTyped(dialog, name);  // Hero3 Hero2 Hero1
    // What decides is whether an entry is selected, not whether the text equals one. Hero2 is
    // typed, so it goes in on top and its older entry stays.
    SearchTyped(dialog, QStringLiteral("Hero2"));
    EXPECT_EQ(dialog.History(), (QStringList{"Hero2", "Hero3", "Hero2", "Hero1"}));
    // Changing the shown name counts as typing too.
    dialog.FormShow();
    // End drops any selection and puts the cursor behind the last character, so Backspace takes
    // away just the "2". Typing it again restores "Hero2" letter for letter, yet the edit has
    // cleared the selection and the name is inserted a third time.
    QTest::keyClick(Child<QComboBox>(dialog, "SearchForHeroED")->lineEdit(), Qt::Key_End);
    QTest::keyClick(Child<QComboBox>(dialog, "SearchForHeroED")->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(Child<QComboBox>(dialog, "SearchForHeroED")->lineEdit(), QStringLiteral("2"));
    EXPECT_EQ(dialog.SelectedItem(), -1);
    dialog.UpdateHistory(dialog.Text());
    EXPECT_EQ(dialog.History(), (QStringList{"Hero2", "Hero2", "Hero3", "Hero2", "Hero1"}));
}

TEST(SearchDialog, CompletionsIgnoreLetterCaseAndLeaveTheHistoryRulesAlone) {
    TFrmSearchForHero dialog;
    SearchTyped(dialog, QStringLiteral("Mira"));
    dialog.SetCompletions({QStringLiteral("Gorlag"), QStringLiteral("Mira"), QStringLiteral("_Sable_")});
    // The pointer is used again after the second SetCompletions below, so the test also needs the
    // dialog to keep this one completer and change only its names.
    QCompleter* completer = Child<QComboBox>(dialog, "SearchForHeroED")->completer();
    ASSERT_NE(completer, nullptr);
    // Setting the prefix filters the names without any popup, so the dialog need not be shown
    // here.
    completer->setCompletionPrefix(QStringLiteral("gor"));
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Gorlag"));
    // Any part of a name completes it, and a long name shows whole as a tool tip.
    const QString towers = QStringLiteral("Mirelle of the Seven Towers");
    dialog.SetCompletions({QStringLiteral("Gorlag"), towers});
    completer->setCompletionPrefix(QStringLiteral("seven"));
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), towers);
    EXPECT_EQ(completer->currentIndex().data(Qt::ToolTipRole).toString(), towers);
    // Taking a completion is typing: the name is inserted at the top.
    dialog.FormShow();
    // FormShow has selected "Mira", the only entry. The new text and the signal, emitted by hand
    // in place of a choice in the popup, must clear that selection, or UpdateHistory would keep
    // "Mira" on top instead of inserting "Gorlag".
    Child<QComboBox>(dialog, "SearchForHeroED")->setEditText(QStringLiteral("Gorlag"));
    emit completer->activated(QStringLiteral("Gorlag"));
    dialog.UpdateHistory(dialog.Text());
    EXPECT_EQ(dialog.History(), (QStringList{"Gorlag", "Mira"}));
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need GuiTest's window
// and scripted dialogs get a suite name of their own.
class SearchThroughWindow : public GuiTest {};

TEST_F(SearchThroughWindow, EmptyTextOrCancelChangesNothingAndAMissingNameStillEntersTheHistory) {
    auto window = MakeWindow();
    Open(*window, WriteQ4s("s.q4s"));
    FindHero(*window, QStringLiteral("Gorlag"));
    ASSERT_TRUE(window->Session().HeroLoaded());
    // The dialog offers the save's heroes as completions.
    EXPECT_EQ(Child<ui::TFrmSearchForHero>(*window, "FrmSearchForHero")->Completions(),
              (QStringList{"Gorlag", "Mira", "Tosh"}));

    // First the cancel, then an accepted search with empty text. Both must leave the history, the
    // loaded hero and the message list as they were.
    dialogs_.AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
    Child<QAction>(*window, "AHeroSearch")->trigger();
    FindHero(*window, QString());
    EXPECT_EQ(Child<ui::TFrmSearchForHero>(*window, "FrmSearchForHero")->History(),
              QStringList{QStringLiteral("Gorlag")});
    EXPECT_TRUE(window->Session().HeroLoaded());
    EXPECT_TRUE(dialogs_.Asked().empty());

    // A name that no hero has is still a search made: it enters the history, and Gorlag is no
    // longer loaded afterwards, unlike after a cancel.
    FindHero(*window, QStringLiteral("Nobody"));
    EXPECT_EQ(Child<ui::TFrmSearchForHero>(*window, "FrmSearchForHero")->History(), (QStringList{"Nobody", "Gorlag"}));
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Text, "Can't Find any record about\r Hero named \"Nobody\"");
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(dialogs_.Asked()[0].Buttons, std::vector<TMsgButton>{TMsgButton::Cancel});
    EXPECT_FALSE(window->Session().HeroLoaded());
}

TEST_F(SearchThroughWindow, ANameOutsideLatin1IsRefusedBeforeAnythingChanges) {
    auto window = MakeWindow();
    Open(*window, WriteQ4s("s.q4s"));
    FindHero(*window, QStringLiteral("Gorlag"));
    // The euro sign, U+20AC, lies above U+00FF and so has no Latin-1 form. The refusal must come
    // before the history is updated and before the loaded hero is given up, which is where it
    // differs from a name that is merely missing.
    FindHero(*window, QString::fromUtf8("Gorlag\u20AC"));
    ASSERT_EQ(dialogs_.Asked().size(), 1u);
    EXPECT_EQ(dialogs_.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(Child<ui::TFrmSearchForHero>(*window, "FrmSearchForHero")->History(),
              QStringList{QStringLiteral("Gorlag")});
    EXPECT_TRUE(window->Session().HeroLoaded());
}

TEST(SearchDialog, TheDialogsAreNeverSmallerThanDesigned) {
    TFrmSearchForHero search;
    search.show();
    // Sizes are read after show(), when the layout has been applied. They are lower bounds only,
    // so a style or font that needs more room does not fail the test.
    EXPECT_GE(search.width(), 273);
    EXPECT_GE(search.height(), 94);
    EXPECT_GE(search.findChild<QComboBox*>(QStringLiteral("SearchForHeroED"))->width(), 257);
    TScriptedDialogs dialogs;
    ui::TFrmAbout about(dialogs);
    about.show();
    EXPECT_GE(about.width(), 285);
    EXPECT_GE(about.height(), 142);
}

// The dialog shown as the user sees it, typed into with real key events.
class SearchDialogKeys : public ::testing::Test {
protected:
    // The dialog must be active before any key is sent: without an active window
    // QApplication::focusWidget() is null and Press has no target.
    void SetUp() override {
        dialog_.SetCompletions({QStringLiteral("Gorlag"), QStringLiteral("Mira"), QStringLiteral("Tosh")});
        dialog_.FormShow();
        ASSERT_TRUE(ShowActive(dialog_));
    }
    QLineEdit* Field() { return dialog_.findChild<QComboBox*>(QStringLiteral("SearchForHeroED"))->lineEdit(); }
    // Keys go where the application sends a real key: to an open popup (the
    // completions' list) first, else to the focus widget.
    static void Press(Qt::Key key) {
        // Looked up anew for each key, because the key before may have opened or closed the list.
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    // Sent letter by letter, since the first one can open the list and the rest then go there.
    // toLatin1() gives 0 for a character outside Latin-1, so only texts within it suit.
    static void Write(const QString& text) {
        for (const QChar c : text) {
            QWidget* target = QApplication::activePopupWidget();
            if (target == nullptr) target = QApplication::focusWidget();
            QTest::keyClick(target, c.toLatin1());
        }
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // history.
    TFrmSearchForHero dialog_;
};

TEST_F(SearchDialogKeys, ReturnWithTheCompletionsShowingTakesTheChosenOrOnlyName) {
    // Replaces the names from SetUp, so that "mir" matches two of them, Mira and Mirelle, and
    // "spire" only one, in the middle of a name.
    dialog_.SetCompletions({QStringLiteral("Gorlag"), QStringLiteral("Mira"), QStringLiteral("Mirelle of the Spire"),
                            QStringLiteral("Tosh")});
    const struct {
        const char* typed;
        std::vector<Qt::Key> keys;  // pressed in the list before Return
        const char* searched;
    } cases[] = {
        {"spire", {}, "Mirelle of the Spire"},  // the only match, not highlighted
        {"gorlag", {}, "Gorlag"},               // a whole name, in the save's case
        {"mir", {}, "mir"},                     // two matches, none chosen: as typed
        {"mir", {Qt::Key_Down, Qt::Key_Down}, "Mirelle of the Spire"},  // the one chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The Return of the case before closed the dialog, so each case shows it again.
        // UpdateHistory is not called, which keeps the history empty throughout, and selectAll
        // lets the first letter replace any text left over.
        dialog_.FormShow();
        ASSERT_TRUE(ShowActive(dialog_));
        Field()->selectAll();
        Write(QString::fromLatin1(c.typed));
        // Without the list open, Return would go to the field instead and the case would not test
        // what it is meant to.
        ASSERT_TRUE(dialog_.findChild<QComboBox*>(QStringLiteral("SearchForHeroED"))->completer()->popup()->isVisible());
        for (const Qt::Key key : c.keys) Press(key);
        Press(Qt::Key_Return);
        // A single Return closes the list and accepts the dialog. SelectedItem() stays -1 even
        // when a completion was taken, so UpdateHistory would insert that name as a typed one.
        EXPECT_FALSE(dialog_.isVisible());
        EXPECT_EQ(dialog_.result(), QDialog::Accepted);
        EXPECT_EQ(dialog_.Text(), QString::fromLatin1(c.searched));
        EXPECT_EQ(dialog_.SelectedItem(), -1);
    }
}

TEST_F(SearchDialogKeys, ANameTypedInAnotherCaseThanAHistoryEntryIsInsertedAsTyped) {
    SearchTyped(dialog_, QStringLiteral("Tosh"));
    SearchTyped(dialog_, QStringLiteral("Gorlag"));
    dialog_.FormShow();
    // The field shows "Gorlag" at this point, and nothing selects it here: the test relies on the
    // shown name being selected already, so that the first letter replaces it.
    Write(QStringLiteral("tosh"));
    // Escape must reach the list and not the dialog, which it would reject; the check for
    // visibility below tells the two apart.
    Press(Qt::Key_Escape);  // the completions' list closes; the text stays as typed
    ASSERT_TRUE(dialog_.isVisible());
    Press(Qt::Key_Return);
    ASSERT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(dialog_.Text(), QStringLiteral("tosh"));
    dialog_.UpdateHistory(dialog_.Text());
    EXPECT_EQ(dialog_.History(), (QStringList{"tosh", "Gorlag", "Tosh"}));
}

// Find Hero as the player uses it: part of a name, Return in the list.
TEST_F(SearchThroughWindow, PartOfANameAndReturnLoadsTheHeroTheListOffers) {
    TSaveSpec plan = ThreeHeroSave();
    plan.Heroes[1].Name = "Mirelle of the Spire";
    auto window = MakeWindow();
    Open(*window, WriteQ4s("s.q4s", plan));
    FindHero(*window, QStringLiteral("Gorlag"));
    // This runs inside trigger(), in place of the dialog's own modal loop. EXPECT_TRUE is used
    // because the ASSERT macros return without a value, which a function returning int cannot do.
    dialogs_.AnswerModal([](QDialog& dialog) {
        EXPECT_TRUE(ShowActive(dialog));
        QLineEdit* field = dialog.findChild<QComboBox*>(QStringLiteral("SearchForHeroED"))->lineEdit();
        field->selectAll();
        for (const char c : std::string("Spire")) {
            QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field;
            QTest::keyClick(target, c);
        }
        QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field;
        QTest::keyClick(target, Qt::Key_Return);
        // Passing on the dialog's own result, not a fixed Accepted, makes the search depend on
        // Return having really accepted it.
        return dialog.result();
    });
    Child<QAction>(*window, "AHeroSearch")->trigger();
    EXPECT_TRUE(dialogs_.Asked().empty());
    // Only "Spire" was typed, so the full name here shows that the completion replaced the text
    // before the window looked for the hero.
    EXPECT_EQ(window->Session().Anchors().CurHeroName, "Mirelle of the Spire");
    EXPECT_EQ(Child<ui::TFrmSearchForHero>(*window, "FrmSearchForHero")->History().value(0),
              QStringLiteral("Mirelle of the Spire"));
}

}  // namespace
}  // namespace q4::test
