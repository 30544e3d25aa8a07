// Takes the README's screenshots: starts the editor's main window with a save
// (as the command-line argument would), finds a hero as the search dialog
// would, and saves the Heroes and the Hero Magic page, with the heroes panel
// beside them, as PNG files, in the light palette and in a dark one; then
// edits three heroes at once (Edit Selected Heroes) and saves the Changes
// view beside the pages, in both palettes; then undoes that, closes the save
// and saves the Saved Games view, listing it and the saves that it writes
// into the game's saved-games folder first (synthetic ones, from the fixture
// builder). Nothing
// is asked: any message the editor shows is printed and counts as a failure,
// so the program doubles as a smoke test that the editor starts and works on
// a real display server (scripts/screenshots.sh runs it under Xvfb).
//
//   q4editor_screenshots <save> <hero name> <output folder>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "Version.h"
#include "fixtures/SaveBuilder.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/MemoryStream.h"
#include "tests/gui/DarkPalette.h"
#include "ui/EditHeroesDialog.h"
#include "ui/EditorDialogs.h"
#include "ui/MainUnit.h"
#include "ui/QtEditorDialogs.h"
#include "ui/SavedGamesFolder.h"
#include "ui/TextConversion.h"
#include "ui/USearchForHero.h"

namespace {

// Answers without a user: the search dialog gets the hero's name, every
// message is printed and answered with its first button.
class TBatchDialogs final : public q4::ui::TEditorDialogs {
public:
    explicit TBatchDialogs(QString hero) : hero_(std::move(hero)) {}

    q4::TMsgButton Message(const std::string& text, q4::TMsgKind kind,
                           const std::vector<q4::TMsgButton>& buttons) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(q4::ui::MessageTitle(kind)),
                     qPrintable(q4::ui::MessageText(text)));
        ++messages_;
        return buttons.empty() ? q4::TMsgButton::Ok : buttons.front();
    }
    std::optional<QString> OpenFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    int RunModal(QDialog& dialog) override {
        if (auto* search = qobject_cast<q4::ui::TFrmSearchForHero*>(&dialog)) {
            search->findChild<QComboBox*>(QStringLiteral("SearchForHeroED"))->setEditText(hero_);
            return QDialog::Accepted;
        }
        if (qobject_cast<q4::ui::TEditHeroesDialog*>(&dialog) != nullptr) {
            // Level 30, Crusaders, Wizardry at Expert, Fireball and Heal.
            dialog.findChild<QLineEdit*>(QStringLiteral("EditLevel"))->setText(QStringLiteral("30"));
            dialog.findChild<QComboBox*>(QStringLiteral("EditClass"))->setCurrentIndex(11 + 1);
            dialog.findChild<QComboBox*>(QStringLiteral("EditSkill26"))->setCurrentIndex(3 + 1);
            auto* spells = dialog.findChild<QListWidget*>(QStringLiteral("EditSpells"));
            for (int row = 0; row < spells->count(); ++row) {
                const int number = spells->item(row)->data(Qt::UserRole).toInt();
                if (number == 43 || number == 56) spells->item(row)->setCheckState(Qt::Checked);
            }
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
    void OpenUrl(const QUrl&) override {}

    [[nodiscard]] int Messages() const { return messages_; }

private:
    QString hero_;
    int messages_ = 0;
};


// A few saves of other games in the saved-games folder, for the Saved Games
// view to list.
void WriteSampleSaves(const QString& folder) {
    struct TSample {
        const char* File;
        const char* Map;
        std::uint8_t Difficulty;
        int Heroes;
    };
    const TSample samples[] = {{"frozen-isles.q4s", "Frozen Isles", 4, 12},
                               {"sunken-vale.q4s", "Sunken Vale", 1, 3},
                               {"the-long-march.q4s", "The Long March", 2, 27}};
    QDir().mkpath(folder);
    for (const TSample& sample : samples) {
        q4::fixture::TSaveSpec plan;
        plan.Header.MapName = sample.Map;
        plan.Header.Difficulty = sample.Difficulty;
        for (int i = 0; i < sample.Heroes; ++i) {
            q4::fixture::THeroSpec hero;
            hero.Name = "Hero " + std::to_string(i + 1);
            plan.Heroes.push_back(hero);
        }
        q4::TMemoryStream in(q4::fixture::BuildSave(plan).Bytes);
        q4::TFileStream out(q4::ui::ToFileSystem(QDir(folder).filePath(QString::fromLatin1(sample.File))), q4::fmCreate);
        q4::TgZip codec;
        q4::RunCodec(codec, q4::TCodecOperation::Compress, in, out);
    }
}

bool ShootWindow(q4::ui::TFrmMain& window, const QString& file) {
    QTest::qWait(200);
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

bool Shoot(q4::ui::TFrmMain& window, int page, const QString& file) {
    window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(page);
    return ShootWindow(window, file);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationVersion(QStringLiteral(Q4_VERSION_STRING));
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: q4editor_screenshots <save> <hero name> <output folder>\n");
        return 2;
    }
    const QString save = QFileInfo(args.at(1)).absoluteFilePath();
    const QDir out(args.at(3));

    if (const QString folder = q4::ui::SavedGamesFolder(); !folder.isEmpty()) WriteSampleSaves(folder);
    TBatchDialogs dialogs(args.at(2));
    q4::ui::TFrmMain window(dialogs);
    window.OpenStartupArgument(save);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    window.AHeroSearchExecute();
    if (!window.Session().HeroLoaded() || dialogs.Messages() > 0) {
        std::fprintf(stderr, "the hero was not loaded\n");
        return 1;
    }
    // The size the window opens at: fitted to the pages and the heroes panel.
    bool shot = Shoot(window, 2, out.filePath(QStringLiteral("heroes-page.png"))) &&
                Shoot(window, 3, out.filePath(QStringLiteral("hero-magic-page.png")));
    const QPalette light = QApplication::palette();
    QApplication::setPalette(q4::test::DarkPalette());
    shot = shot && Shoot(window, 2, out.filePath(QStringLiteral("heroes-page-dark.png"))) &&
           Shoot(window, 3, out.filePath(QStringLiteral("hero-magic-page-dark.png")));

    // Three heroes at once, then the Changes view (View > Changes).
    auto* heroes = window.findChild<QTreeWidget*>(QStringLiteral("HeroesList"));
    for (int row = 0; row < 3 && row < heroes->topLevelItemCount(); ++row) heroes->topLevelItem(row)->setSelected(true);
    window.AHeroEditSelectedExecute();
    window.findChild<QAction*>(QStringLiteral("AViewChanges"))->trigger();
    // Most of the column for the changes: the heroes are seen above.
    window.resizeDocks({window.findChild<QDockWidget*>(QStringLiteral("HeroesPanel")),
                        window.findChild<QDockWidget*>(QStringLiteral("ChangesPanel"))},
                       {1, 3}, Qt::Vertical);
    shot = shot && Shoot(window, 2, out.filePath(QStringLiteral("changes-view-dark.png")));
    QApplication::setPalette(light);
    shot = shot && Shoot(window, 2, out.filePath(QStringLiteral("changes-view.png")));
    // Undone, the save is as saved again and closes without a question;
    // closed, it heads the Saved Games view.
    window.findChild<QAction*>(QStringLiteral("AEditUndo"))->trigger();
    window.findChild<QAction*>(QStringLiteral("AViewChanges"))->trigger();
    window.AFileCloseExecute();
    shot = shot && ShootWindow(window, out.filePath(QStringLiteral("saved-games.png")));
    QApplication::setPalette(q4::test::DarkPalette());
    shot = shot && ShootWindow(window, out.filePath(QStringLiteral("saved-games-dark.png")));
    return shot && dialogs.Messages() == 0 ? 0 : 1;
}
