#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "model/UserPrompts.h"

class QDialog;
class QWidget;

namespace q4::ui {

// Everything through which the editor asks the user something or hands
// something to the desktop: the file dialogs, running a modal window, the
// message boxes of the session and of the window, and opening a web address.
// The program shows real dialogs (TQtEditorDialogs); the GUI tests answer
// from a script, so that every flow runs without a blocking dialog.
class TEditorDialogs : public TUserPrompts {
public:
    // Asks for an existing save. start is the folder (or a file name in it)
    // the dialog starts in; filter in Qt's "Text (*.ext);;..." form;
    // defaultSuffix is appended to a name typed without extension. nullopt
    // when the user cancels.
    [[nodiscard]] virtual std::optional<QString> OpenFileName(const QString& start, const QString& filter,
                                                              const QString& defaultSuffix) = 0;
    // Asks for the name to save under. The dialog asks before overwriting an
    // existing file and refuses a read-only one; defaultSuffix is appended to
    // a name typed without extension. nullopt when the user cancels.
    [[nodiscard]] virtual std::optional<QString> SaveFileName(const QString& start, const QString& filter,
                                                              const QString& defaultSuffix) = 0;
    // Runs the dialog modally and returns its result (QDialog::Accepted or
    // QDialog::Rejected).
    virtual int RunModal(QDialog& dialog) = 0;
    // Hands the address to the user's web browser; failures are not reported.
    virtual void OpenUrl(const QUrl& url) = 0;
};

}  // namespace q4::ui
