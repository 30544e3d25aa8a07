#include "ui/SavedGamesFolder.h"

#include <QDir>
#include <QSettings>
#include <QVariant>

#include "storage/FileNames.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

constexpr auto kGamesSubfolder = "games/";

QString& GameRegistryKey() {
    static QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Farreach\\Quellmark IV\\1.0");
    return key;
}

// The folder from AppPath: "" when the group is missing or the value is not a
// text; a missing value reads as an empty text. With the system's separators.
QString FolderFromValue(const QVariant& value, bool groupExists) {
    if (!groupExists) return {};
    if (!value.isValid()) return QDir::toNativeSeparators(QString::fromLatin1(kGamesSubfolder));  // missing: reads as ""
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) return {};
    return QDir::toNativeSeparators(value.toString() + QString::fromLatin1(kGamesSubfolder));
}

}  // namespace

QString SavedGamesFolder() {
#ifdef Q_OS_WIN
    // The game is a 32-bit program: its key lives in the registry's 32-bit
    // view, which a 64-bit build must ask for explicitly.
    QSettings key(GameRegistryKey(), QSettings::Registry32Format);
    const bool exists = !key.childKeys().isEmpty() || !key.childGroups().isEmpty();
    return FolderFromValue(key.value(QStringLiteral("AppPath")), exists);
#else
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Farreach"),
                       QStringLiteral("Quellmark IV"));
    const bool exists = settings.childGroups().contains(QStringLiteral("1.0"));
    return FolderFromValue(settings.value(QStringLiteral("1.0/AppPath")), exists);
#endif
}

void SetGameRegistryKey(const QString& key) { GameRegistryKey() = key; }

QString StartupFileName(const QString& folder, const QString& argument) {
    QString name = argument;
    if (!QDir::isAbsolutePath(argument)) {
        name = folder.isEmpty() ? QDir::current().absoluteFilePath(argument) : folder + QLatin1Char('/') + argument;
    }
    name = QDir::toNativeSeparators(name);
    // The extension test looks at the argument's own last component.
    if (ExtractFileExt(ToFileSystem(argument)).empty()) name += QStringLiteral(".q4s");
    return name;
}

QString DisplayedFileName(const QString& name) {
    const QString native = QDir::toNativeSeparators(name);
    const QChar separator = QDir::separator();
    QString shown;
    shown.reserve(native.size());
    for (qsizetype i = 0; i < native.size(); ++i) {
        const bool repeated = i > 1 && native[i] == separator && native[i - 1] == separator;
        if (!repeated) shown += native[i];
    }
    return shown;
}

}  // namespace q4::ui
