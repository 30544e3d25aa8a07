#include "ui/WindowsFileDialogs.h"

#include <algorithm>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>
#endif

namespace q4::ui {

#ifndef _WIN32

bool HasWindowsFileDialogs() { return false; }
std::optional<QString> WindowsOpenFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) {
    return std::nullopt;
}
std::optional<QString> WindowsSaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) {
    return std::nullopt;
}

#else

namespace {

// The system's filter: pairs of description and patterns ("*.a;*.b"), each
// ended by a null character, the list by a second one.
std::wstring SystemFilter(const QString& filter) {
    std::wstring result;
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = patterns.match(entry);
        QString globs = match.hasMatch() ? match.captured(1).simplified() : entry.simplified();
        globs.replace(QLatin1Char(' '), QLatin1Char(';'));
        if (globs == QLatin1String("*")) globs = QStringLiteral("*.*");
        result += entry.toStdWString() + L'\0' + globs.toStdWString() + L'\0';
    }
    return result + L'\0';
}

std::optional<QString> Run(bool save, QWidget* parent, const QString& caption, const QString& start,
                           const QString& filter, const QString& defaultSuffix) {
    // The start is a folder, or a file that is offered in its folder (given
    // whole: the system takes the folder of the name it is given before any
    // folder it remembers).
    const QFileInfo startInfo(start);
    const bool startIsFolder = startInfo.isDir();
    const std::wstring folder = QDir::toNativeSeparators(startInfo.absoluteFilePath()).toStdWString();
    std::wstring name(32768, L'\0');
    if (!start.isEmpty() && !startIsFolder) std::copy(folder.begin(), folder.end(), name.begin());
    const std::wstring filters = SystemFilter(filter);
    const std::wstring title = caption.toStdWString();
    const std::wstring suffix = defaultSuffix.toStdWString();

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = startIsFolder ? folder.c_str() : nullptr;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    // No change of the process's current folder, and no entry in the
    // system's list of recent documents.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) return std::nullopt;
    return QString::fromWCharArray(name.c_str());
}

}  // namespace

bool HasWindowsFileDialogs() { return QGuiApplication::platformName() == QLatin1String("windows"); }

std::optional<QString> WindowsOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                                           const QString& filter, const QString& defaultSuffix) {
    return Run(false, parent, caption, start, filter, defaultSuffix);
}

std::optional<QString> WindowsSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                           const QString& filter, const QString& defaultSuffix) {
    return Run(true, parent, caption, start, filter, defaultSuffix);
}

#endif

}  // namespace q4::ui
