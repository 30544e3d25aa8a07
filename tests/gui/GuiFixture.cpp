/*
 * Gives the window tests their surroundings: settings kept apart from the user's, sample saves on
 * disk, and helpers that drive widgets by key events and signals. SetSettingsFolder has to run
 * before the game's settings are written or removed, since the settings file's path is built from
 * the folder it stores. Saves go from a spec through BuildSave to the test's own folder, and a
 * window then loads them through its real Open File action. Dialog answers are queued before the
 * action that asks for them.
 */
#include "tests/gui/GuiFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include "tests/support/GzipFiles.h"
#include "ui/SavedGamesFolder.h"

namespace q4::test {

namespace {

// Empty until SetSettingsFolder runs; a path built from it before then would start at the root of
// the file system.
QString& SettingsFolder() {
    static QString folder;
    return folder;
}

QString GameSettingsFile() {
    return SettingsFolder() + QStringLiteral("/Farreach/Quellmark IV.conf");
}

#ifdef Q_OS_WIN
// On Windows the game's settings are a registry key: each test program
// writes a key of its own below the current user's, so that programs running
// side by side do not meet.
QString GameRegistryKey() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Q4EditorTests\\%1\\1.0")
        .arg(QCoreApplication::applicationPid());
}
#endif

}  // namespace

// QSettings::setPath affects only QSettings objects created afterwards, so call this before the
// code under test makes one. The system scope is moved too, because QSettings falls back to it for
// keys the user scope lacks. On Windows setPath does not redirect the registry, hence the separate
// key.
void SetSettingsFolder(const QString& folder) {
    SettingsFolder() = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder + QStringLiteral("/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder + QStringLiteral("/system"));
#ifdef Q_OS_WIN
    ui::SetGameRegistryKey(GameRegistryKey());
#endif
}

void WriteGameSettings(const std::optional<QString>& appPath) {
#ifdef Q_OS_WIN
    QSettings key(GameRegistryKey(), QSettings::Registry32Format);
    // Drops what an earlier call wrote; otherwise a call without appPath would still find the old
    // AppPath.
    key.clear();
    if (appPath)
        key.setValue(QStringLiteral("AppPath"), *appPath);
    else
        key.setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    key.sync();
    return;
#endif
    QDir().mkpath(SettingsFolder() + QStringLiteral("/Farreach"));
    QFile file(GameSettingsFile());
    // A failed ASSERT leaves only this function, not the calling test, and it compiles only
    // because the function returns void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "[1.0]\n";
    if (appPath)
        text += "AppPath=" + appPath->toUtf8() + "\n";
    else
        text += "Version=1.0\n";
    file.write(text);
}

// In the registry the last part of the key, "1.0", is cut off and the per-process key above it is
// emptied. The result of removing the file is ignored, as many tests never write one.
void RemoveGameSettings() {
#ifdef Q_OS_WIN
    // The test program's whole key, so that none is left behind.
    QSettings(GameRegistryKey().section(QLatin1Char('\\'), 0, -2), QSettings::Registry32Format).remove(QString());
#endif
    QFile::remove(GameSettingsFile());
}

QString FullName(const QString& name) {
    // Works on the text of the name, so the file need not exist: "/saves/x/../a.q4s" becomes
    // "/saves/a.q4s" on Unix.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
}

TSaveSpec ThreeHeroSave() {
    TSaveSpec plan;
    plan.Size = 8192;
    THeroSpec gorlag;
    gorlag.Name = "Gorlag";
    gorlag.Class = 10;
    gorlag.Experience = 5000;
    gorlag.Level = 7;
    gorlag.Portrait = 0x1A;
    // Indices count from 0 but the boxes from 1: Skills[1] belongs to HeroSkill2 and Skills[12] to
    // HeroSkill13.
    gorlag.Skills[1] = 2;
    gorlag.Skills[12] = 0;
    gorlag.Spells = THeroSpec::SpellBitmap({0, 13, 43});
    gorlag.SpellPoints = 12;
    THeroSpec mira;
    mira.Name = "Mira";
    mira.Class = 5;
    mira.Experience = 70000;
    mira.Level = 18;
    mira.Portrait = 0x2B;
    mira.Skills[5] = 4;
    mira.Marker = kMarkerExtended;
    mira.Spells = THeroSpec::SpellBitmap({3, 20, 62, 191});
    mira.SpellPoints = 90;
    THeroSpec tosh;
    tosh.Name = "Tosh";
    tosh.Class = 1;
    tosh.Level = 3;
    plan.Heroes = {gorlag, mira, tosh};
    return plan;
}

void GuiTest::TearDown() { RemoveGameSettings(); }

QString GuiTest::WriteQ4s(const std::string& name, const TSaveSpec& plan) {
    WriteCompressed(dir_.File(name), BuildSave(plan).Bytes);
    return Path(name);
}

QString GuiTest::WriteTmp(const std::string& name, const TSaveSpec& plan) {
    WriteSave(dir_.File(name), BuildSave(plan));
    return Path(name);
}

std::unique_ptr<ui::TFrmMain> GuiTest::MakeWindow() { return std::make_unique<ui::TFrmMain>(dialogs_); }

void GuiTest::Open(ui::TFrmMain& window, const QString& name) {
    // The answer must be queued first, because trigger() runs the action before it returns.
    dialogs_.AnswerOpen(name);
    Child<QAction>(window, "AFileOpen")->trigger();
}

void GuiTest::FindHero(ui::TFrmMain& window, const QString& name) {
    // The callback runs later, while the dialog is up, so it holds its own copy of name.
    dialogs_.AnswerModal([name](QDialog& dialog) {
        auto* edit = dialog.findChild<QComboBox*>(QStringLiteral("SearchForHeroED"));
        Type(edit->lineEdit(), name);
        dialog.done(QDialog::Accepted);
        return dialog.result();
    });
    Child<QAction>(window, "AHeroSearch")->trigger();
}

void Type(QLineEdit* edit, const QString& text) {
    // With everything selected, the first key replaces the old text. An empty text sends no such
    // key, so Delete has to clear the selection.
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        // QTest knows keys for ASCII only; other characters arrive as text.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool ShowActive(QWidget& widget) {
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

void Pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt reserves for the user's choice, so it is
    // emitted by hand, even when index was already current.
    emit box->activated(index);
}

std::vector<unsigned char> GuiTest::Decompressed(const QString& name) const {
    return ReadDecompressed(name.toStdString());
}

}  // namespace q4::test
