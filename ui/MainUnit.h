#pragma once

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QString>

#include "model/EditingSession.h"
#include "ui/RecentFiles.h"
#include "ui/StatusReport.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSessionManager;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;

namespace q4::ui {

class TEditorDialogs;
class TFrmAbout;
class TFrmSearchForHero;
class TChangesPanel;
class TGeneralPage;
class THeroEditHistory;
class THeroesPanel;
class THeroMagicPage;
class THeroPage;
class TProgressFeedback;
class TResourcesPage;
class TSavedGamesView;

// The editor's main window: the page control (General, Resources, Heroes,
// Hero Magic), the menu bar as a movable toolbar, the main toolbar and the
// open save's name, and the commands. It shows what the editing session
// holds and passes the user's commands to it; the session decides and
// writes. Every question, message and file dialog goes through dialogs.
class TFrmMain final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 644, kDesignHeight = 452;

    // Creates the window (FormCreate: the saved-games folder, the spell
    // catalogue, the skill boxes), then the search dialog and the About box.
    explicit TFrmMain(TEditorDialogs& dialogs, QWidget* parent = nullptr);
    // Closes the open save (deleting the working copy it made).
    ~TFrmMain() override;

    // Start-up step: opens the save that a command-line argument names,
    // without a dialog. Nothing happens for an empty argument.
    void OpenStartupArgument(const QString& argument);

    // ---- the commands ------------------------------------------------------
    void AFileOpenExecute();
    void AFileSaveExecute();
    void AFileSaveAsExecute();
    void AFileCloseExecute();
    void AHeroSearchExecute();
    void AHeroCloseExecute();
    void AProgramExitExecute();
    void AProgramAboutExecute();
    // Revert Hero: drops the loaded hero's edits that are not stored yet
    // (asking first), as one step that Undo takes back.
    void AHeroRevertExecute();
    // Undo and Redo of the open save's edit history, whichever hero it
    // concerns (that hero is loaded and the page where it changed shown).
    void AEditUndoExecute();
    // The heroes panel's filter takes the focus (the panel is shown).
    void AViewFilterHeroesExecute();
    void AEditRedoExecute();
    // Edit Selected Heroes: the dialog's edits for every hero selected in the
    // heroes panel, as one step of the history.
    void AHeroEditSelectedExecute();
    // A row of the Changes view: loads its hero and shows its field.
    void ShowChange(const THeroRecordInfo& hero, const THeroField* field, int item);
    // Loads a record of the heroes panel as Find Hero would load it.
    void LoadHeroFromList(const THeroRecordInfo& record);
    // A click on a recent-files entry, and a save dropped onto the window.
    void FilesMRUClick(const QString& name);
    // The session manager's question before a logout or shutdown (asked
    // when there are unsaved changes and the manager allows interaction):
    // true when the logout may go on.
    [[nodiscard]] bool LogoutQuery();
    // The editor is ended from outside (SIGTERM and its kin, the end of the
    // system's session): the hero's edits are stored, the working copy is
    // left for the next Open to recover when it holds unsaved changes, and
    // the program quits, asking nothing. Long work finishes first; a question
    // that is open is dismissed (its Cancel destroys nothing).
    void EndForRecovery();
    // From now on SIGTERM, SIGHUP and SIGINT end the editor through
    // EndForRecovery (Unix; one window at a time).
    void EndOnTerminationSignals();

    // ---- state, for the program and its tests --------------------------------
    [[nodiscard]] TEditingSession& Session() { return session_; }
    [[nodiscard]] const TRecentFiles& RecentFiles() const { return FilesMRU; }
    [[nodiscard]] const QString& SavedGamesFolder() const { return initialFolder_; }
    // The name Open uses when the program starts it (the open dialog's preset
    // file name).
    [[nodiscard]] const QString& PresetFileName() const { return inFileName_; }
    [[nodiscard]] QString OpenName() const;
    // The recent-files entries as the File menu shows them.
    [[nodiscard]] QList<QAction*> RecentFileActions() const { return mruActions_; }
    // Where every command tells what it did (the status bar).
    [[nodiscard]] TStatusReport& StatusReport() { return *status_; }

    // The toolbars cannot be hidden: no menu offers to hide them.
    QMenu* createPopupMenu() override { return nullptr; }

private:  // the widgets; tests find them by their object names
    QAction* AFileOpen = nullptr;
    QAction* AFileSave = nullptr;
    QAction* AFileSaveAs = nullptr;
    QAction* AFileClose = nullptr;
    QAction* AHeroSearch = nullptr;
    QAction* AHeroClose = nullptr;
    QAction* AProgramExit = nullptr;
    QAction* AProgramAbout = nullptr;

    QTabWidget* PageControl1 = nullptr;
    // While no save is open the Saved Games view stands in for the pages.
    QStackedWidget* CentralStack = nullptr;
    TSavedGamesView* SavedGames = nullptr;
    TGeneralPage* TabGeneral = nullptr;
    TResourcesPage* TabResources = nullptr;
    THeroPage* TabHero = nullptr;
    THeroMagicPage* TabHeroMagic = nullptr;
    QToolBar* TB_Menu = nullptr;
    QToolBar* TB_1 = nullptr;
    QToolBar* TB_2 = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* MFile = nullptr;
    QMenu* MHero = nullptr;
    QMenu* MAbout = nullptr;
    QLineEdit* InFile = nullptr;
    TFrmSearchForHero* FrmSearchForHero = nullptr;
    TFrmAbout* FrmAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateToolbars();
    void CreatePages();
    void CreateHeroesPanel();
    QAction* MakeAction(const char* name, const char* caption, const char* shortcut, int image,
                        void (TFrmMain::*handler)());

    // FormCloseQuery: true when the window may close.
    [[nodiscard]] bool FormCloseQuery();
    void CommitDataRequest(QSessionManager& manager);
    // The hero's edits into the working copy, quietly, once typing pauses.
    void StoreEditsSoon();
    void StoreEditsNow();
    // Before a step that would discard unsaved changes: Yes saves (and goes
    // on only when saving worked), No goes on, Cancel stops.
    [[nodiscard]] bool AskBeforeDiscarding(const char* question);
    // Open as started by the program: opens the preset file name and tells
    // how it went.
    void OpenPreset();
    void Refresh();
    void SetPageEnabled(QWidget* page, bool enabled);
    void RebuildRecentFilesMenu();
    // Sizes the window to wanted, within the screen's available area, and
    // keeps it (title bar and all) inside that area.
    void FitToScreen(QSize wanted);
    // The window's size for its content: the pages at their wished width and
    // as high as that width needs (skills wrapped on a narrow screen).
    [[nodiscard]] QSize ContentSize() const;
    // After a hero was loaded by the user: the Heroes page shows it and the
    // status bar says so.
    void ShowHeroPage(bool loaded);
    // Ctrl+C copies from the controls that show selectable text; elsewhere it
    // stays the Close File command.
    void LetCopyKeyCopy(QWidget* widget);
    // Runs a command; a failure that the session did not report is shown in
    // an error box, and the program goes on.
    void Guarded(const std::function<void()>& command);
    [[nodiscard]] QStringList HeroNameCompletions();

    TEditorDialogs& dialogs_;
    TEditingSession session_;
    TRecentFiles FilesMRU;
    TProgressFeedback* progress_ = nullptr;  // wait cursor and progress dialog of long work
    std::unique_ptr<TStatusBarReport> status_;
    std::uint64_t listedFor_ = ~std::uint64_t{0};  // the OpenSerial the Saved Games view was listed at
    bool opening_ = false;  // an Open is under way: a save left on its way is no reason to list
    QList<QAction*> mruActions_;
    QAction* mruEnd_ = nullptr;  // the separator below the recent-files entries
    QString initialFolder_;      // the open dialog's initial folder
    QString inFileName_;         // the open dialog's preset file name
    THeroEditHistory* history_ = nullptr;
    QTimer* quietStore_ = nullptr;  // single shot, restarted by every edit
    THeroesPanel* heroesPanel_ = nullptr;
    TChangesPanel* changesPanel_ = nullptr;
    QAction* AHeroEditSelected_ = nullptr;
    QAction* AEditUndo_ = nullptr;
    QAction* AEditRedo_ = nullptr;
    QAction* AHeroRevert_ = nullptr;
    QAction* AViewFilterHeroes_ = nullptr;
    QMenu* MEdit_ = nullptr;
    QMenu* MView_ = nullptr;
    bool panelWanted_ = true;  // the user has not hidden the heroes panel
    std::uint64_t fittedFor_ = 0;  // the OpenSerial of the save the window was last fitted to
    bool heroCaptionsReset_ = false;
    bool centred_ = false;
    // The pages show values of the save whose name this is (empty: none);
    // once that save is no longer open they are shown empty.
    std::string valuesOf_;
    bool valuesStale_ = false;
    // The logout question was answered: the closes of the quit that follows
    // ask nothing more. Any change, a close by the user or the Exit command
    // ends it, since the logout may have been cancelled.
    bool discardConfirmed_ = false;
};

}  // namespace q4::ui
