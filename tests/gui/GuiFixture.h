#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>

#include "tests/gui/ScriptedDialogs.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"
#include "ui/MainUnit.h"

class QLineEdit;
class QWidget;

namespace q4::test {

// Points the settings of this process (the game's saved-games folder among
// them) to folder, away from the user's and the system's.
void SetSettingsFolder(const QString& folder);
// Writes the game's settings: the group "1.0" with AppPath when appPath is
// given, or the group with some other value only.
void WriteGameSettings(const std::optional<QString>& appPath);
// Removes them: no group, no folder.
void RemoveGameSettings();

// A name as the editor keeps it in the recent-files list: absolute, without
// "." and "..", with the system's separators ("\\" on Windows, where
// "/saves/a.q4s" is on the current drive).
[[nodiscard]] QString FullName(const QString& name);
[[nodiscard]] inline QString FullName(const char* name) { return FullName(QString::fromUtf8(name)); }

// What the user does: types into an edit (replacing its text), picks an
// item of a drop-down list.
void Type(QLineEdit* edit, const QString& text);
void Pick(QComboBox* box, int index);
// Shows widget as the active window, as keys need it; false when the
// platform never made it active.
[[nodiscard]] bool ShowActive(QWidget& widget);

// The child of parent by the object name the editor's design gives it.
// Throws when there is none, so that a test fails at once.
template <typename T>
T* Child(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (child == nullptr) throw std::runtime_error("no child named " + name.toStdString());
    return child;
}
template <typename T>
T* Child(const QObject& parent, const char* name) {
    return Child<T>(parent, QString::fromLatin1(name));
}
// The skill box of skill 0..35 ("HeroSkill1".."HeroSkill36").
inline QComboBox* SkillBox(const QObject& page, int skill) {
    return Child<QComboBox>(page, QStringLiteral("HeroSkill%1").arg(skill + 1));
}

// A save with three heroes: "Gorlag" (standard layout), "Mira" (extended
// layout) and "Tosh" (standard), with various classes, skills and spells.
[[nodiscard]] TSaveSpec ThreeHeroSave();

class GuiTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the save, compresses it into dir_/name and returns its full name.
    QString WriteQ4s(const std::string& name, const TSaveSpec& plan = ThreeHeroSave());
    // Writes the save uncompressed.
    QString WriteTmp(const std::string& name, const TSaveSpec& plan = ThreeHeroSave());
    [[nodiscard]] QString Path(const std::string& name) const { return QString::fromStdString(dir_.File(name)); }

    std::unique_ptr<ui::TFrmMain> MakeWindow();
    // Runs Open File with the dialog answering name.
    void Open(ui::TFrmMain& window, const QString& name);
    // Runs Find Hero with the dialog's field typed as name and Search.
    void FindHero(ui::TFrmMain& window, const QString& name);

    // The uncompressed content of a ".q4s" file.
    [[nodiscard]] std::vector<unsigned char> Decompressed(const QString& name) const;

    TempDir dir_;
    TScriptedDialogs dialogs_;
};

}  // namespace q4::test
