#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QFile>
#include <QString>

namespace q4::ui {

// File names travel to the core in the file system's encoding. On Windows
// that is UTF-8: the core's platform layer makes every file call a wide call,
// so names outside the ANSI code page arrive intact.
#ifdef Q_OS_WIN
[[nodiscard]] inline std::string ToFileSystem(const QString& name) { return name.toUtf8().toStdString(); }
[[nodiscard]] inline QString FromFileSystem(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}
#else
[[nodiscard]] inline std::string ToFileSystem(const QString& name) { return QFile::encodeName(name).toStdString(); }
[[nodiscard]] inline QString FromFileSystem(std::string_view name) {
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}
#endif

// Texts of the save (hero names, map names, the vocabularies) are single-byte
// Latin-1.
[[nodiscard]] inline QString FromSaveText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
// nullopt when the text holds a character that Latin-1 cannot store.
[[nodiscard]] inline std::optional<std::string> ToSaveText(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return std::nullopt;
    return text.toLatin1().toStdString();
}

}  // namespace q4::ui
