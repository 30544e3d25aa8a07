/*
 * Shows messages, file dialogs, other modal dialogs and links for the rest of the editor. Message
 * turns its kind into an icon and a title and each offered button into a caption and a role, then
 * maps the clicked button back to the caller's enum value by its position. The two file name
 * methods use the Windows dialogs where HasWindowsFileDialogs says so and QFileDialog otherwise,
 * and answer nullopt when the user cancels. They share the parent window, a QPointer that turns
 * null if that window is destroyed.
 */
#include "ui/QtEditorDialogs.h"

#include <algorithm>
#include <optional>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>

#include "ui/ProgressFeedback.h"
#include "ui/WindowsFileDialogs.h"

namespace q4::ui {

QString MessageText(const std::string& text) {
    // Messages mix file names (in the system's UTF-8) with hero names and map
    // texts from the save (single-byte Latin-1): a text that is not valid
    // UTF-8 is shown as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder's call operator returns a lazy object, and the decoding runs when that is
    // converted to QString. With auto here, hasError() would be asked before any byte was decoded.
    QString shown = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // The fallback covers the whole text, not just the bad bytes: one lone Latin-1 byte makes a
    // UTF-8 "é" elsewhere in the same text show as "Ã©".
    if (utf8.hasError()) shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // The pair goes first: if the lone "\r" were replaced before it, "a\r\nb" would become
    // "a\n\nb", with an empty line in between.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString MessageTitle(TMsgKind kind) {
    // There is no default label, so a compiler can warn about an enumerator added later.
    // Information leaves the switch to reach the final return, which gives each path a value.
    switch (kind) {
        case TMsgKind::Error: return QStringLiteral("Error");
        case TMsgKind::Warning: return QStringLiteral("Warning");
        case TMsgKind::Confirm: return QStringLiteral("Confirm");
        case TMsgKind::Information: break;
    }
    return QStringLiteral("Information");
}

QString ButtonCaption(TMsgButton button) {
    switch (button) {
        case TMsgButton::Ok: return QStringLiteral("OK");
        case TMsgButton::Cancel: return QStringLiteral("Cancel");
        case TMsgButton::Yes: return QStringLiteral("&Yes");
        case TMsgButton::No: return QStringLiteral("&No");
        case TMsgButton::Replace: return QStringLiteral("Replace");
        case TMsgButton::Recover: break;
    }
    return QStringLiteral("Recover");
}

namespace {

QMessageBox::Icon IconOf(TMsgKind kind) {
    switch (kind) {
        case TMsgKind::Error: return QMessageBox::Critical;
        case TMsgKind::Warning: return QMessageBox::Warning;
        case TMsgKind::Confirm: return QMessageBox::Question;
        case TMsgKind::Information: break;
    }
    return QMessageBox::Information;
}

// The role steers where the platform places the button. It does not decide the answer, since
// Message compares button pointers.
QMessageBox::ButtonRole RoleOf(TMsgButton button) {
    switch (button) {
        case TMsgButton::Ok: return QMessageBox::AcceptRole;
        case TMsgButton::Cancel: return QMessageBox::RejectRole;
        case TMsgButton::Yes: return QMessageBox::YesRole;
        case TMsgButton::No: return QMessageBox::NoRole;
        case TMsgButton::Replace: return QMessageBox::DestructiveRole;
        case TMsgButton::Recover: break;
    }
    return QMessageBox::ActionRole;
}

}  // namespace

TMsgButton TQtEditorDialogs::Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) {
    // An empty list becomes a single OK button, so front() and back() below have an element to
    // return.
    const std::vector<TMsgButton> offered = buttons.empty() ? std::vector<TMsgButton>{TMsgButton::Ok} : buttons;
    QMessageBox box(IconOf(kind), MessageTitle(kind), MessageText(text), QMessageBox::NoButton, parent_);
    std::vector<QPushButton*> made;
    // made[i] is the button for offered[i], and the code after exec() relies on that pairing. The
    // box owns the buttons, so the pointers are good only while it lives.
    for (const TMsgButton button : offered) made.push_back(box.addButton(ButtonCaption(button), RoleOf(button)));
    // The first button offered is the one Enter presses, so the caller's order matters.
    box.setDefaultButton(made.front());
    // Dismissing the box (Esc, the title bar) answers Cancel when it is
    // offered, else the last button.
    QPushButton* escape = made.back();
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] == TMsgButton::Cancel) escape = made[i];
    // Left to itself, QMessageBox looks for an escape button by role. With Replace and Recover
    // alone it would find none and ignore Esc and the title bar.
    box.setEscapeButton(escape);
    {
        // The object needs its name: an unnamed temporary would be destroyed at the end of its own
        // statement, before the box is shown. The block ends its life as soon as the box closes.
        const TNormalCursor pointer;
        box.exec();
    }
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return offered[i];
    // Reached when clickedButton() matches none of ours. escape was taken from made, so the search
    // finds it and the index is valid for offered.
    return offered[static_cast<std::size_t>(std::find(made.begin(), made.end(), escape) - made.begin())];
}

namespace {

const QString kOpenCaption = QStringLiteral("Open");
const QString kSaveAsCaption = QStringLiteral("Save As");

}  // namespace

std::optional<QString> TQtEditorDialogs::OpenFileName(const QString& start, const QString& filter,
                                                      const QString& defaultSuffix) {
    if (HasWindowsFileDialogs()) return WindowsOpenFileName(parent_, kOpenCaption, start, filter, defaultSuffix);
    QFileDialog dialog(parent_, kOpenCaption, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // An accepted dialog with no selection counts as a cancel too, because constFirst() must not
    // be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

std::optional<QString> TQtEditorDialogs::SaveFileName(const QString& start, const QString& filter,
                                                      const QString& defaultSuffix) {
    // Made outside the loop, so after a refused name the same Qt dialog comes back in the state
    // the user left it. Whether it holds a value also tells the loop which kind of dialog to run.
    std::optional<QFileDialog> qtDialog;
    if (!HasWindowsFileDialogs()) {
        qtDialog.emplace(parent_, kSaveAsCaption, start, filter);
        qtDialog->setAcceptMode(QFileDialog::AcceptSave);
        qtDialog->setFileMode(QFileDialog::AnyFile);
        qtDialog->setDefaultSuffix(defaultSuffix);
        // A start that is not an existing folder is put in as the file name, even if no such file
        // exists yet. An existing folder only sets where the dialog opens.
        if (QFileInfo(start).isFile() || !QFileInfo(start).isDir()) qtDialog->selectFile(start);
    }
    QString offered = start;
    // Leaves on a cancel, or on a name that is new or can be written.
    for (;;) {
        std::optional<QString> chosen;
        if (qtDialog) {
            if (qtDialog->exec() == QDialog::Accepted && !qtDialog->selectedFiles().isEmpty())
                // Qt's dialogs answer with "/"; the name is shown as the system writes it.
                chosen = QDir::toNativeSeparators(qtDialog->selectedFiles().constFirst());
        } else {
            chosen = WindowsSaveFileName(parent_, kSaveAsCaption, offered, filter, defaultSuffix);
        }
        if (!chosen) return std::nullopt;
        const QFileInfo info(*chosen);
        // The dialog has asked before overwriting; a file that cannot be
        // written is refused and the dialog shown again.
        if (info.exists() && !info.isWritable()) {
            QWidget* const over = qtDialog ? static_cast<QWidget*>(&*qtDialog) : parent_.data();
            QMessageBox::warning(over, MessageTitle(TMsgKind::Warning),
                                 *chosen + QStringLiteral("\nThis file is set read-only.\n"
                                                          "Try again with a different file name."));
            // Only the Windows call reads this. It starts afresh on each round and needs the
            // refused name handed back to it.
            offered = *chosen;
            continue;
        }
        return chosen;
    }
}

int TQtEditorDialogs::RunModal(QDialog& dialog) { return dialog.exec(); }

void TQtEditorDialogs::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace q4::ui
