#pragma once

#include <optional>

#include <QString>

class QWidget;

namespace q4::ui {

// The system's own Open and Save As dialogs on Windows, called directly.
// Qt's file dialog keeps its last folder, history and view mode under
// HKCU\Software\QtProject whenever one is destroyed, and the editor writes
// nothing to the registry. Filters are Qt's ("Text (*.a *.b);;All (*)");
// the names come back as the system writes them. Available on Windows only
// (HasWindowsFileDialogs), on the windows platform, where there is a system
// to show them.
[[nodiscard]] bool HasWindowsFileDialogs();
[[nodiscard]] std::optional<QString> WindowsOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                                                         const QString& filter, const QString& defaultSuffix);
// The dialog itself asks before an existing file is replaced.
[[nodiscard]] std::optional<QString> WindowsSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                                         const QString& filter, const QString& defaultSuffix);

}  // namespace q4::ui
