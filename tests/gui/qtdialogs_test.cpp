// The real dialogs behind the editor: message boxes with the system's
// titles, icons and buttons, and the file dialogs' answers. A timer plays the
// user while the modal dialog runs.
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/gui/GuiFixture.h"
#include "ui/QtEditorDialogs.h"

namespace q4::test {
namespace {

using ui::TQtEditorDialogs;

// Runs user on the modal dialog as soon as it is shown.
void WhenShown(std::function<void(QWidget&)> user) {
    // A zero timer cannot fire until an event loop runs, and the next one to run is the modal
    // dialog's own. WhenShown must therefore be called before the blocking call that opens the
    // dialog. That call also keeps the caller's locals alive while user works on them by
    // reference.
    QTimer::singleShot(0, [user = std::move(user)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        user(*modal);
    });
}

// The match is exact, mnemonic ampersand included, so "&No" finds a button that "No" would not.
// The result is null when no caption matches, and callers click it unchecked, so they must pass a
// caption that the box has.
QAbstractButton* ButtonCaptioned(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == caption) return button;
    return nullptr;
}

// One row pairs the kind passed to Message with the title and icon expected from it.
struct TBoxCase {
    TMsgKind Kind;
    const char* Title;
    QMessageBox::Icon Icon;
};

TEST(QtDialogs, MessageBoxesCarryTheKindsTitleIconAndTheButtons) {
    TQtEditorDialogs dialogs;
    const TBoxCase cases[] = {{TMsgKind::Error, "Error", QMessageBox::Critical},
                              {TMsgKind::Warning, "Warning", QMessageBox::Warning},
                              {TMsgKind::Confirm, "Confirm", QMessageBox::Question},
                              {TMsgKind::Information, "Information", QMessageBox::Information}};
    for (const TBoxCase& c : cases) {
        SCOPED_TRACE(c.Title);
        QString title, text;
        // None of the cases expects NoIcon, so a box that was never inspected cannot pass.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList captions;
        // Everything is read before the click, because the click ends the modal loop and lets
        // Message return.
        WhenShown([&](QWidget& modal) {
            auto& box = dynamic_cast<QMessageBox&>(modal);
            title = box.windowTitle();
            text = box.text();
            icon = box.icon();
            for (QAbstractButton* button : box.buttons()) captions << button->text();
            ButtonCaptioned(box, QStringLiteral("&No"))->click();
        });
        const TMsgButton answer = dialogs.Message("Savegame not Saved !\rSave it on exit ?", c.Kind,
                                                  {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel});
        EXPECT_EQ(answer, TMsgButton::No);
        EXPECT_EQ(title, QString::fromLatin1(c.Title));
        EXPECT_EQ(text, QStringLiteral("Savegame not Saved !\nSave it on exit ?"));
        EXPECT_EQ(icon, c.Icon);
        // Sorting makes the check independent of the order in which the box lists its buttons. The
        // ampersand sorts before letters, hence "&No", "&Yes", "Cancel".
        captions.sort();
        EXPECT_EQ(captions, (QStringList{"&No", "&Yes", "Cancel"}));
    }
}

TEST(QtDialogs, EscapeAnswersCancelOrTheLastButtonAndCustomButtonsAnswerThemselves) {
    TQtEditorDialogs dialogs;
    WhenShown([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    // Cancel stands in the middle here, so neither a first-button nor a last-button rule could
    // give this answer.
    EXPECT_EQ(dialogs.Message("x", TMsgKind::Confirm, {TMsgButton::Replace, TMsgButton::Cancel, TMsgButton::Recover}),
              TMsgButton::Cancel);
    WhenShown([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.Message("x", TMsgKind::Error, {TMsgButton::Ok}), TMsgButton::Ok);
    // Recover is neither the first button nor Cancel, so only the click itself can explain the
    // answer.
    WhenShown([](QWidget& modal) {
        ButtonCaptioned(dynamic_cast<QMessageBox&>(modal), QStringLiteral("Recover"))->click();
    });
    EXPECT_EQ(dialogs.Message("x", TMsgKind::Confirm, {TMsgButton::Replace, TMsgButton::Recover, TMsgButton::Cancel}),
              TMsgButton::Recover);
    // Enter takes the first button.
    WhenShown([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Return); });
    EXPECT_EQ(dialogs.Message("x", TMsgKind::Confirm, {TMsgButton::Replace, TMsgButton::Recover, TMsgButton::Cancel}),
              TMsgButton::Replace);
}

TEST(QtDialogs, TextsFromTheSaveThatAreNotUtf8ShowAsLatin1) {
    // The byte E9 followed by a quote is not valid UTF-8, so the text is read as Latin-1, where E9
    // is U+00E9. The carriage return becomes a line feed and the space after it stays.
    EXPECT_EQ(ui::MessageText("Can't Find any record about\r Hero named \"Arv\xE9\""),
              QString::fromUtf8("Can't Find any record about\n Hero named \"Arv\u00E9\""));
    // C3 A9 is valid UTF-8 and must give the single character U+00E9; read as Latin-1 it would
    // show as two characters.
    EXPECT_EQ(ui::MessageText("Cannot open file /saves/\xC3\xA9t\xC3\xA9.tmp"),
              QString::fromUtf8("Cannot open file /saves/\u00E9t\u00E9.tmp"));
}

class QtFileDialogs : public GuiTest {};

TEST_F(QtFileDialogs, OpenAndSaveAnswerTheChosenNameOrNothing) {
    // The widget-based dialog: the platform's own could not be played here.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TQtEditorDialogs dialogs;
    // The file has to exist before the dialogs run: the third one below is given only "a" and must
    // arrive at this a.q4s.
    const QString save = WriteQ4s("a.q4s");
    WhenShown([&](QWidget& modal) {
        auto& dialog = dynamic_cast<QFileDialog&>(modal);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open"));
        // The single filter string passed below is split at ";;" into these two entries.
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"Quell4 Save (*.q4s)", "Uncompressed Quell4 Save (*.tmp)"}));
        dialog.selectFile(save);
        // QFileDialog declares accept as protected, while QDialog has it public. The call through
        // the base is virtual and still runs the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();  // as the Open or Save button does
    });
    EXPECT_EQ(dialogs.OpenFileName(Path(""), QStringLiteral("Quell4 Save (*.q4s);;Uncompressed Quell4 Save (*.tmp)"),
                                   QStringLiteral("q4s")),
              std::optional<QString>(QDir::toNativeSeparators(save)));
    // Dismissing the dialog must give no value at all, which differs from an empty name.
    WhenShown([](QWidget& modal) { dynamic_cast<QDialog&>(modal).reject(); });
    EXPECT_EQ(dialogs.OpenFileName(Path(""), QStringLiteral("Quell4 Save (*.q4s)"), QStringLiteral("q4s")),
              std::nullopt);
    // Open too: a name typed without extension means the ".q4s".
    WhenShown([&](QWidget& modal) {
        auto& dialog = dynamic_cast<QFileDialog&>(modal);
        dialog.selectFile(Path("a"));
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(dialogs.OpenFileName(Path(""), QStringLiteral("Quell4 Save (*.q4s)"), QStringLiteral("q4s")),
              std::optional<QString>(QDir::toNativeSeparators(save)));

    // A name typed without extension gets ".q4s".
    WhenShown([&](QWidget& modal) {
        auto& dialog = dynamic_cast<QFileDialog&>(modal);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save As"));
        // No b.q4s exists yet, so accepting raises no overwrite question, which would be a second
        // modal dialog with nobody to answer it.
        dialog.selectFile(Path("b"));
        static_cast<QDialog&>(dialog).accept();  // as the Open or Save button does
    });
    // The dialog starts from a.q4s, yet the answer must follow the name chosen in it: "b" plus the
    // default extension gives b.q4s.
    EXPECT_EQ(dialogs.SaveFileName(save, QStringLiteral("Quell4 Save (*.q4s)"), QStringLiteral("q4s")),
              std::optional<QString>(QDir::toNativeSeparators(Path("b.q4s"))));
}

}  // namespace
}  // namespace q4::test
