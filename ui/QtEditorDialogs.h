#pragma once

#include <QPointer>

#include "ui/EditorDialogs.h"

namespace q4::ui {

// The real dialogs: QFileDialog (the system's own file dialogs on Windows,
// ui/WindowsFileDialogs.h), QMessageBox, QDialog::exec and
// QDesktopServices. Message boxes are modal to the window set with
// SetParentWindow (the main window, once it exists).
class TQtEditorDialogs final : public TEditorDialogs {
public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }

    TMsgButton Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) override;
    std::optional<QString> OpenFileName(const QString& start, const QString& filter,
                                        const QString& defaultSuffix) override;
    std::optional<QString> SaveFileName(const QString& start, const QString& filter,
                                        const QString& defaultSuffix) override;
    int RunModal(QDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;

private:
    QPointer<QWidget> parent_;
};

// The message box texts use a carriage return as line break; Qt wants "\n".
[[nodiscard]] QString MessageText(const std::string& text);
// The standard title of a kind of message box: "Error", "Warning", "Confirm",
// "Information".
[[nodiscard]] QString MessageTitle(TMsgKind kind);
// The caption of a button: "OK", "Cancel", "&Yes", "&No", "Replace", "Recover".
[[nodiscard]] QString ButtonCaption(TMsgButton button);

}  // namespace q4::ui
