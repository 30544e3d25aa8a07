#include "ui/MainUnit.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

#include "model/Latin1.h"
#include "storage/FileNames.h"
#include "ui/ChangesPanel.h"
#include "ui/EditHeroesDialog.h"
#include "ui/EditorDialogs.h"
#include "ui/GeneralPage.h"
#include "ui/HeroEditHistory.h"
#include "ui/HeroMagicPage.h"
#include "ui/HeroesPanel.h"
#include "ui/HeroPage.h"
#include "ui/PageScroller.h"
#include "ui/ProgressFeedback.h"
#include "ui/ResourcesPage.h"
#include "ui/SavedGamesFolder.h"
#include "ui/SavedGamesView.h"
#include "ui/TerminationSignals.h"
#include "ui/TextConversion.h"
#include "ui/ToolBarIcons.h"
#include "ui/UAbout.h"
#include "ui/USearchForHero.h"
#include "ui/UserGuide.h"

namespace q4::ui {

namespace {

constexpr auto kCaption = "Quellmark IV Editor.";
constexpr auto kOpenFilter = "Quell4 Save (*.q4s);;Uncompressed Quell4 Save (*.tmp)";
constexpr auto kSaveFilter = "Quell4 Save (*.q4s)";
constexpr auto kSaveSuffix = "q4s";
constexpr int kInFileWidth = 200;

// The questions before unsaved changes would be lost.
constexpr auto kExitQuestion = "Savegame not Saved !\rSave it on exit ?";
constexpr auto kCloseQuestion = "Savegame not Saved !\rSave it before closing it ?";
constexpr auto kOpenQuestion = "Savegame not Saved !\rSave it before opening another ?";

constexpr auto kRevertQuestion = "Drop the changes to this hero that are not stored yet ?";

// An edit reaches the working copy this long after the last keystroke: soon
// enough that a killed editor loses at most that much, late enough that
// typing a number writes once.
constexpr int kQuietStoreDelayMs = 400;
// How often an end from outside looks again whether long work has finished.
constexpr int kEndRetryMs = 50;

constexpr int kPageHero = 2;
constexpr int kPageHeroMagic = 3;  // the page shown at start

using TWork = TProgressFeedback::TWork;  // what long work is doing, for its feedback

}  // namespace

TFrmMain::TFrmMain(TEditorDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), session_(dialogs, {.Backup = true, .TrackChanges = true}) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(ApplicationIcon());
    setMinimumSize(kDesignWidth, kDesignHeight);
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks);

    // FormCreate: the saved-games folder, then (in the session) the spell
    // catalogue, then the skill boxes (in the Heroes page).
    initialFolder_ = ui::SavedGamesFolder();
    history_ = new THeroEditHistory(session_, this);
    quietStore_ = new QTimer(this);
    quietStore_->setSingleShot(true);
    quietStore_->setInterval(kQuietStoreDelayMs);
    connect(quietStore_, &QTimer::timeout, this, &TFrmMain::StoreEditsNow);
    // Undo, redo and Revert change the hero as much as the pages do.
    connect(&history_->Stack(), &QUndoStack::indexChanged, this, &TFrmMain::StoreEditsSoon);
    heroesPanel_ = new THeroesPanel(session_, this);
    changesPanel_ = new TChangesPanel(session_, this);
    progress_ = new TProgressFeedback(session_, *this);
    CreateActions();
    CreateToolbars();
    CreatePages();
    CreateHeroesPanel();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);
    status_ = std::make_unique<TStatusBarReport>(*statusBar());

    session_.OnChanged = [this] {
        discardConfirmed_ = false;  // what the logout question was about has changed
        Refresh();
    };
    session_.OnClosed = [this](const std::string& name) {
        FilesMRU.Add(FromFileSystem(name));
        RebuildRecentFilesMenu();
    };
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TFrmMain::CommitDataRequest);

    FrmSearchForHero = new TFrmSearchForHero(this);
    FrmAbout = new TFrmAbout(dialogs_, this);

    for (QLabel* field : TabGeneral->findChildren<QLabel*>())
        if (field->textInteractionFlags() & Qt::TextSelectableByMouse) LetCopyKeyCopy(field);
    LetCopyKeyCopy(heroesPanel_->findChild<QTreeWidget*>(QStringLiteral("HeroesList")));

    Refresh();
    // The designed size, or the room the pages ask for in this system's
    // fonts when that is more, within the screen.
    FitToScreen(ContentSize());
}

TFrmMain::~TFrmMain() {
    // The history is a child that goes after this window's own part: its
    // last signals must not reach a window that is no longer one.
    disconnect(&history_->Stack(), nullptr, this, nullptr);
    // FormDestroy: close the save. The view is going away, so nothing is
    // shown any more.
    session_.OnChanged = nullptr;
    session_.OnClosed = nullptr;
    try {
        session_.Close();
    } catch (...) {
        // A working copy that cannot be deleted stays on disk; nothing is lost.
    }
}

QAction* TFrmMain::MakeAction(const char* name, const char* caption, const char* shortcut, int image,
                              void (TFrmMain::*handler)()) {
    auto* action = new QAction(QString::fromLatin1(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    if (shortcut != nullptr) action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    if (image >= 0) action->setIcon(ToolBarIcon(image));
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    addAction(action);  // the shortcuts work wherever the window has the focus
    return action;
}

void TFrmMain::CreateActions() {
    AFileOpen = MakeAction("AFileOpen", "&Open File", "Ctrl+O", 0, &TFrmMain::AFileOpenExecute);
    AFileSave = MakeAction("AFileSave", "&Save File", "Ctrl+S", 1, &TFrmMain::AFileSaveExecute);
    AFileSaveAs = MakeAction("AFileSaveAs", "Save File &As", nullptr, 2, &TFrmMain::AFileSaveAsExecute);
    // Ctrl+C closes the file, except where the focus holds selectable text
    // (an edit, a field of the General page, the heroes list), which takes it
    // for copying before the shortcut sees it.
    AFileClose = MakeAction("AFileClose", "&Close File", "Ctrl+C", 3, &TFrmMain::AFileCloseExecute);
    AHeroSearch = MakeAction("AHeroSearch", "&Find Hero", "Ctrl+F", 4, &TFrmMain::AHeroSearchExecute);
    AHeroClose = MakeAction("AHeroClose", "Close &Hero", "Ctrl+H", 5, &TFrmMain::AHeroCloseExecute);
    AProgramExit = MakeAction("AProgramExit", "E&xit Program", nullptr, -1, &TFrmMain::AProgramExitExecute);
    AProgramAbout = MakeAction("AProgramAbout", "&About", nullptr, -1, &TFrmMain::AProgramAboutExecute);
    AHeroRevert_ = MakeAction("AHeroRevert", "&Revert Hero", nullptr, -1, &TFrmMain::AHeroRevertExecute);
    AHeroEditSelected_ = MakeAction("AHeroEditSelected", "&Edit Selected Heroes...", "Ctrl+E", -1,
                                    &TFrmMain::AHeroEditSelectedExecute);
    AViewFilterHeroes_ = MakeAction("AViewFilterHeroes", "&Filter Heroes", "Ctrl+L", -1, &TFrmMain::AViewFilterHeroesExecute);

    // Undo and redo of the hero's edits, with the platform's keys and both
    // usual keys for Redo; they name the step they take back or again.
    // They go through the history rather than straight to the stack: a step
    // of another hero loads that hero first, which may be refused.
    AEditUndo_ = MakeAction("AEditUndo", "&Undo", nullptr, -1, &TFrmMain::AEditUndoExecute);
    AEditUndo_->setShortcuts(QKeySequence::Undo);
    AEditRedo_ = MakeAction("AEditRedo", "&Redo", nullptr, -1, &TFrmMain::AEditRedoExecute);
    QUndoStack& stack = history_->Stack();
    const auto follow = [this, &stack] {
        AEditUndo_->setEnabled(stack.canUndo());
        AEditUndo_->setText(stack.canUndo() ? QStringLiteral("&Undo ") + stack.undoText() : QStringLiteral("&Undo"));
        AEditRedo_->setEnabled(stack.canRedo());
        AEditRedo_->setText(stack.canRedo() ? QStringLiteral("&Redo ") + stack.redoText() : QStringLiteral("&Redo"));
    };
    connect(&stack, &QUndoStack::indexChanged, this, follow);
    connect(&stack, &QUndoStack::cleanChanged, this, follow);
    connect(&stack, &QUndoStack::undoTextChanged, this, follow);
    connect(&stack, &QUndoStack::redoTextChanged, this, follow);
    follow();
    connect(history_, &THeroEditHistory::StepShown, this, [this](THeroEditHistory::TPage page) {
        PageControl1->setCurrentIndex(page == THeroEditHistory::TPage::HeroMagic ? kPageHeroMagic : kPageHero);
    });
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)})
        if (!redoKeys.contains(key)) redoKeys << key;
    AEditRedo_->setShortcuts(redoKeys);
}

void TFrmMain::CreateHeroesPanel() {
    addDockWidget(Qt::LeftDockWidgetArea, heroesPanel_);
    heroesPanel_->hide();  // shown once a save is open
    connect(heroesPanel_->toggleViewAction(), &QAction::triggered, this, [this](bool shown) { panelWanted_ = shown; });
    connect(heroesPanel_, &THeroesPanel::RecordActivated, this,
            [this](const THeroRecordInfo& record) { Guarded([this, record] { LoadHeroFromList(record); }); });
    auto edited = [this](int mergeKey, const QString& change) {
        if (session_.HeroLoaded()) heroesPanel_->MarkEdited(session_.Anchors().HeroPos);
        history_->Record(mergeKey, change);
        StoreEditsSoon();
    };
    connect(TabHero, &THeroPage::Edited, this, edited);
    connect(heroesPanel_, &THeroesPanel::SelectionChanged, this,
            [this] { AHeroEditSelected_->setEnabled(session_.IsOpen() && !heroesPanel_->SelectedRecords().empty()); });

    // The Changes view stands below the heroes, hidden until the View menu
    // shows it.
    addDockWidget(Qt::LeftDockWidgetArea, changesPanel_);
    splitDockWidget(heroesPanel_, changesPanel_, Qt::Vertical);
    changesPanel_->hide();
    changesPanel_->IsBusy = [this] { return progress_->Busy(); };
    connect(changesPanel_, &TChangesPanel::ChangeActivated, this,
            [this](const THeroRecordInfo& hero, const THeroField* field, int item) {
                Guarded([&] { ShowChange(hero, field, item); });
            });
    connect(TabHeroMagic, &THeroMagicPage::Edited, this,
            [edited](const QString& change) { edited(THeroEditHistory::kNoMerge, change); });
    connect(TabHeroMagic, &THeroMagicPage::Told, this, [this](const QString& done) { status_->Tell(done); });
}

void TFrmMain::CreateToolbars() {
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    MFile = MainMenu->addMenu(QStringLiteral("&File"));
    MFile->setObjectName(QStringLiteral("MFile"));
    MFile->setToolTipsVisible(true);  // a recent-files entry shows its full name
    MFile->addActions({AFileOpen, AFileSave, AFileSaveAs, AFileClose});
    MFile->addSeparator();
    mruEnd_ = MFile->addSeparator();  // the recent-files entries go above it
    MFile->addAction(AProgramExit);
    MEdit_ = MainMenu->addMenu(QStringLiteral("&Edit"));
    MEdit_->setObjectName(QStringLiteral("MEdit"));
    MEdit_->addActions({AEditUndo_, AEditRedo_});
    MView_ = MainMenu->addMenu(QStringLiteral("&View"));
    MView_->setObjectName(QStringLiteral("MView"));
    MView_->addAction(heroesPanel_->toggleViewAction());
    MView_->addAction(AViewFilterHeroes_);
    MView_->addAction(changesPanel_->toggleViewAction());
    MHero = MainMenu->addMenu(QStringLiteral("&Hero"));
    MHero->setObjectName(QStringLiteral("MHero"));
    MHero->addActions({AHeroSearch, AHeroClose});
    MHero->addSeparator();
    MHero->addAction(AHeroRevert_);
    MHero->addAction(AHeroEditSelected_);
    MAbout = MainMenu->addMenu(QStringLiteral("&About"));
    MAbout->setObjectName(QStringLiteral("MAbout"));
    MAbout->addActions({MakeUserGuideAction(*this), AProgramAbout});

    auto makeToolBar = [this](const char* name, const char* caption) {
        auto* bar = new QToolBar(QString::fromLatin1(caption), this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(true);
        bar->setFloatable(false);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        bar->setIconSize(QSize(16, 16));
        bar->toggleViewAction()->setEnabled(false);
        return bar;
    };
    // The top dock: "Main Menu" on the first row, "Main Toolbar" and
    // "Opened Savegame" beside each other on the second.
    TB_Menu = makeToolBar("TB_Menu", "Main Menu");
    TB_Menu->addWidget(MainMenu);
    addToolBar(Qt::TopToolBarArea, TB_Menu);
    addToolBarBreak(Qt::TopToolBarArea);

    TB_1 = makeToolBar("TB_1", "Main Toolbar");
    TB_1->addActions({AFileOpen, AFileSave, AFileClose});
    TB_1->addSeparator();
    TB_1->addActions({AHeroSearch, AHeroClose});
    addToolBar(Qt::TopToolBarArea, TB_1);

    TB_2 = makeToolBar("TB_2", "Opened Savegame");
    InFile = new QLineEdit(TB_2);
    InFile->setObjectName(QStringLiteral("InFile"));
    InFile->setFixedWidth(kInFileWidth);
    InFile->setAccessibleName(QStringLiteral("Opened Savegame"));
    InFile->setEnabled(false);
    TB_2->addWidget(InFile);
    addToolBar(Qt::TopToolBarArea, TB_2);
}

void TFrmMain::CreatePages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabGeneral = new TGeneralPage(PageControl1);
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    TabResources = new TResourcesPage(PageControl1);
    TabResources->setObjectName(QStringLiteral("TabResources"));
    TabHero = new THeroPage(session_, PageControl1);
    TabHero->setObjectName(QStringLiteral("TabHero"));
    TabHeroMagic = new THeroMagicPage(session_, PageControl1);
    TabHeroMagic->setObjectName(QStringLiteral("TabHeroMagic"));
    const std::tuple<QWidget*, const char*, const char*> pages[] = {
        {TabGeneral, "General", "General Info"},
        {TabResources, "Resources", "Resources"},
        {TabHero, "Heroes", "Hero Stats"},
        {TabHeroMagic, "Hero Magic", "Hero Magic Spells"}};
    for (const auto& [page, caption, hint] : pages) {
        const int index = PageControl1->addTab(new TPageScroller(page), QString::fromLatin1(caption));
        PageControl1->setTabToolTip(index, QString::fromLatin1(hint));
    }
    SetPageEnabled(TabResources, false);
    PageControl1->setCurrentIndex(kPageHeroMagic);

    SavedGames = new TSavedGamesView(this);
    connect(SavedGames, &TSavedGamesView::OpenRequested, this,
            [this](const QString& name) { Guarded([this, name] { FilesMRUClick(name); }); });
    CentralStack = new QStackedWidget(this);
    CentralStack->setObjectName(QStringLiteral("CentralStack"));
    CentralStack->addWidget(PageControl1);
    CentralStack->addWidget(SavedGames);
    setCentralWidget(CentralStack);
}

namespace {

// The window frame's margins; before the window system has framed the window
// they are unknown, and a title bar and thin borders are assumed.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry(), client = window.geometry();
    if (frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    const int border = 4;
    return {border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

}  // namespace

QSize TFrmMain::ContentSize() const {
    QSize wanted = QSize(kDesignWidth, kDesignHeight).expandedTo(sizeHint());
    // Once laid out, the room around the pages is known: the window is as
    // wide as the widest page wishes and as high as the highest page needs at
    // the width the screen leaves (the skills wrap on a narrow screen).
    const auto* shown = qobject_cast<const QScrollArea*>(PageControl1->currentWidget());
    const QScreen* screen = this->screen();
    if (!isVisible() || shown == nullptr || screen == nullptr) return wanted;
    // The pages may be hidden behind the Saved Games view, or shown and not
    // laid out yet: what lies around them is the window's room around the
    // central area and the tab widget's own (its tabs and frame).
    QSize pagesHint;
    for (int i = 0; i < PageControl1->count(); ++i) pagesHint = pagesHint.expandedTo(PageControl1->widget(i)->sizeHint());
    const QSize around = size() - CentralStack->size() + (PageControl1->sizeHint() - pagesHint);
    const QSize room = screen->availableGeometry().size().shrunkBy(FrameMargins(*this));
    int pageWidth = 0;
    for (int i = 0; i < PageControl1->count(); ++i)
        pageWidth = std::max(pageWidth, static_cast<const QScrollArea*>(PageControl1->widget(i))->widget()->sizeHint().width());
    pageWidth = std::min(pageWidth, room.width() - around.width());
    int pageHeight = 0;
    for (int i = 0; i < PageControl1->count(); ++i) {
        const QWidget* page = static_cast<const QScrollArea*>(PageControl1->widget(i))->widget();
        pageHeight = std::max(pageHeight, page->hasHeightForWidth() ? page->heightForWidth(pageWidth) : page->sizeHint().height());
    }
    return wanted.expandedTo(around + QSize(pageWidth, pageHeight));
}

void TFrmMain::FitToScreen(QSize wanted) {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameMargins(*this);
    const QSize room = available.size().shrunkBy(frame);
    // The designed minimum, unless the screen is smaller (high scaling).
    setMinimumSize(QSize(kDesignWidth, kDesignHeight).boundedTo(room));
    resize(wanted.expandedTo(minimumSize()).boundedTo(room));
    if (isVisible()) {
        // The pages' needs at the width just given.
        layout()->activate();
        resize(size().expandedTo(ContentSize()).boundedTo(room));
    }
    // The whole frame inside the available area: the title bar and the menus
    // can always be reached.
    const QRect client = geometry();
    QRect outer = client.marginsAdded(frame);
    outer.moveLeft(std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() - outer.height() + 1)));
    move(outer.topLeft());  // move() places the frame's top-left corner
}

void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_) return;
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry().marginsAdded(frameGeometry() == geometry() ? FrameMargins(*this) : QMargins());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        FitToScreen(size().expandedTo(ContentSize()));
    }
}

void TFrmMain::LetCopyKeyCopy(QWidget* widget) {
    if (widget != nullptr) widget->installEventFilter(this);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A field with selectable text takes Ctrl+C (the platform's copy key)
    // before the Close File shortcut sees it, and copies: the selection, or
    // the whole field; in the heroes list the current hero's name.
    const bool shortcut = event->type() == QEvent::ShortcutOverride;
    if ((shortcut || event->type() == QEvent::KeyPress) && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(watched))
            text = label->hasSelectedText() ? label->selectedText() : label->text();
        else if (const auto* list = qobject_cast<QTreeWidget*>(watched))
            text = list->currentItem() ? list->currentItem()->text(0) : QString();
        event->accept();
        if (!shortcut) QGuiApplication::clipboard()->setText(text);
        return !shortcut;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::SetPageEnabled(QWidget* page, bool enabled) {
    // A disabled page keeps its tab, so it can be looked at but not changed;
    // its caption is greyed.
    page->setEnabled(enabled);
    for (int i = 0; i < PageControl1->count(); ++i) {
        if (!PageControl1->widget(i)->isAncestorOf(page)) continue;
        PageControl1->tabBar()->setTabTextColor(
            i, enabled ? QColor() : PageControl1->palette().color(QPalette::Disabled, QPalette::WindowText));
    }
}

QString TFrmMain::OpenName() const { return FromFileSystem(session_.OpenName()); }

void TFrmMain::Guarded(const std::function<void()>& command) {
    if (progress_->Busy()) return;  // events processed during long work start no second command
    try {
        command();
    } catch (const std::exception& e) {
        dialogs_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
    }
}

void TFrmMain::Refresh() {
    const bool open = session_.IsOpen();
    const bool heroLoaded = session_.HeroLoaded();
    // With no save open the player starts from the Saved Games view, listed
    // afresh each time a save has been left (the recent files have changed);
    // not in the moment an Open leaves one save for the next.
    if (!open && !opening_) {
        if (listedFor_ != session_.OpenSerial()) {
            listedFor_ = session_.OpenSerial();
            SavedGames->List(FilesMRU.Entries(), initialFolder_);
        }
        if (CentralStack->currentWidget() != SavedGames) {
            CentralStack->setCurrentWidget(SavedGames);
            if (isActiveWindow()) SavedGames->FocusList();
        }
        // The heroes panel has nothing to list: the Saved Games view takes
        // its room until the next Open shows it again.
        if (heroesPanel_->isVisible() && !heroesPanel_->isFloating()) heroesPanel_->hide();
    } else if (open) {
        CentralStack->setCurrentWidget(PageControl1);
    }

    InFile->setText(DisplayedFileName(OpenName()));
    // The caption, then the open save's name with the modified mark, which
    // the window shows while there are unsaved changes.
    const QString caption = QString::fromLatin1(kCaption);
    setWindowTitle(open ? caption + QStringLiteral(" - ") + QFileInfo(OpenName()).fileName() + QStringLiteral("[*]")
                        : caption);
    setWindowModified(open && session_.Unsaved());
    if (heroLoaded) {
        valuesOf_ = session_.OpenName();
        valuesStale_ = false;
    } else if (!valuesOf_.empty() && valuesOf_ != session_.OpenName()) {
        valuesStale_ = true;
    }
    // The unsaved-changes flag is the Save command's enabled state.
    AFileSave->setEnabled(open && session_.Unsaved());
    AFileSaveAs->setEnabled(open);
    AFileClose->setEnabled(open);
    AHeroSearch->setEnabled(open);
    AHeroClose->setEnabled(heroLoaded);
    SetPageEnabled(TabHero, heroLoaded);
    SetPageEnabled(TabHeroMagic, heroLoaded);
    if (session_.Header())
        TabGeneral->Show(session_.Header()->Info);
    else
        TabGeneral->Clear();
    TabHero->Refresh(heroCaptionsReset_, valuesStale_);
    TabHeroMagic->Refresh(valuesStale_);
    heroesPanel_->Refresh();
    AHeroEditSelected_->setEnabled(open && !heroesPanel_->SelectedRecords().empty());
    changesPanel_->RefreshSoon();
    history_->Follow();
    AHeroRevert_->setEnabled(heroLoaded);
    AViewFilterHeroes_->setEnabled(open);
    if (open && session_.OpenSerial() != fittedFor_) {
        // Every save opened (not only the first) fits the window to it: the
        // window grows for the panel and its names rather than squeezing the
        // pages; the panel takes no more of the screen than the pages leave.
        fittedFor_ = session_.OpenSerial();
        if (panelWanted_) {
            // The pages' own width: without the panel where it is docked already.
            int pagesWidth = ContentSize().width();
            if (heroesPanel_->isVisible() && !heroesPanel_->isFloating())
                pagesWidth -= heroesPanel_->width() + style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
            if (const QScreen* screen = this->screen())
                heroesPanel_->LimitWidth(screen->availableGeometry().width() - FrameMargins(*this).left() -
                                         FrameMargins(*this).right() - pagesWidth);
            heroesPanel_->show();
        }
        // The panel's new names first take their room from the pages; what
        // the pages then lack is what the window grows by.
        if (isVisible()) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        FitToScreen(size().expandedTo(ContentSize()));
    }
}

void TFrmMain::RebuildRecentFilesMenu() {
    for (QAction* action : mruActions_) {
        MFile->removeAction(action);
        action->deleteLater();
    }
    mruActions_.clear();
    const QStringList captions = FilesMRU.Captions();
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QString name = FilesMRU.Entries()[i];
        auto* action = new QAction(captions[i], MFile);
        action->setObjectName(QStringLiteral("MFilesMRU%1").arg(i + 1));
        action->setToolTip(name);
        connect(action, &QAction::triggered, this, [this, name] { Guarded([this, name] { FilesMRUClick(name); }); });
        MFile->insertAction(mruEnd_, action);
        mruActions_.push_back(action);
    }
}

bool TFrmMain::AskBeforeDiscarding(const char* question) {
    if (!session_.IsOpen() || !session_.Unsaved()) return true;
    switch (dialogs_.Message(question, TMsgKind::Confirm, {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel})) {
        // Only a save that holds everything goes on: a refused field, a
        // cancel or a failure stops the step (and keeps the window open)
        // with the save and the hero as they were, so no edit is lost with
        // the working copy.
        case TMsgButton::Yes: {
            const TProgressFeedback::TScope feedback(*progress_, TWork::Saving, session_.CompressedName());
            return session_.Save() == TSaveOutcome::Saved;
        }
        case TMsgButton::No: return true;
        default: return false;
    }
}

void TFrmMain::OpenPreset() {
    heroCaptionsReset_ = true;
    const TProgressFeedback::TScope feedback(*progress_, TWork::Opening, ToFileSystem(inFileName_));
    TLoadResult opened = TLoadOutcome::Failed;
    {
        // Cleared however the Open ends.
        struct TOpening {
            bool& Flag;
            ~TOpening() { Flag = false; }
        } const during{opening_};
        opening_ = true;
        opened = session_.Open(ToFileSystem(inFileName_));
    }
    Refresh();
    const QString chosen = QFileInfo(inFileName_).fileName();
    if (opened) {
        const std::size_t heroes = heroesPanel_->Records().size();
        status_->Tell(QStringLiteral("Opened %1 (%2 %3)").arg(chosen).arg(heroes).arg(heroes == 1 ? "hero" : "heroes"));
    } else if (opened == TLoadOutcome::Failed) {
        status_->Tell(session_.IsOpen() ? chosen + QStringLiteral(" was not opened; ") +
                                              QFileInfo(OpenName()).fileName() + QStringLiteral(" is still open")
                                        : chosen + QStringLiteral(" was not opened"));
    }
}

void TFrmMain::OpenStartupArgument(const QString& argument) {
    if (argument.isEmpty()) return;
    inFileName_ = StartupFileName(initialFolder_, argument);
    Guarded([this] { OpenPreset(); });
}

// ---- file commands --------------------------------------------------------------

void TFrmMain::AFileOpenExecute() {
    const QString start = inFileName_.isEmpty() ? initialFolder_ : inFileName_;
    const std::optional<QString> chosen = dialogs_.OpenFileName(start, QString::fromLatin1(kOpenFilter), QString::fromLatin1(kSaveSuffix));
    if (!chosen) return;
    if (!AskBeforeDiscarding(kOpenQuestion)) return;
    inFileName_ = *chosen;
    OpenPreset();
}

namespace {

// "Saved demo.q4s; the original is kept as demo.q4s.bak".
QString SavedText(const QString& prefix, const std::string& target, const std::string& backup) {
    QString text = prefix + QFileInfo(FromFileSystem(target)).fileName();
    if (!backup.empty()) text += QStringLiteral("; the original is kept as ") + QFileInfo(FromFileSystem(backup)).fileName();
    return text;
}

}  // namespace

void TFrmMain::AFileSaveExecute() {
    const TProgressFeedback::TScope feedback(*progress_, TWork::Saving, session_.CompressedName());
    const TSaveResult saved = session_.Save();
    // A save that stored every field leaves the hero as the working copy
    // holds it: the point Revert Hero goes back to.
    if (saved && !session_.Unsaved()) history_->MarkStored();
    if (saved) status_->Tell(SavedText(QStringLiteral("Saved "), session_.CompressedName(), saved.Backup));
}

void TFrmMain::AFileSaveAsExecute() {
    const std::optional<QString> chosen = dialogs_.SaveFileName(
        FromFileSystem(session_.CompressedName()), QString::fromLatin1(kSaveFilter), QString::fromLatin1(kSaveSuffix));
    if (!chosen) return;
    heroCaptionsReset_ = true;
    const TProgressFeedback::TScope feedback(*progress_, TWork::Saving, ToFileSystem(*chosen));
    const TSaveResult saved = session_.SaveAs(ToFileSystem(*chosen));
    if (!saved) return;
    inFileName_ = *chosen;
    status_->Tell(SavedText(QStringLiteral("Saved as "), ToFileSystem(*chosen), saved.Backup));
}

void TFrmMain::AFileCloseExecute() {
    if (!AskBeforeDiscarding(kCloseQuestion)) return;
    heroCaptionsReset_ = true;
    const std::string closed = session_.Close();
    if (!closed.empty()) status_->Tell(QStringLiteral("Closed ") + QFileInfo(FromFileSystem(closed)).fileName());
}

void TFrmMain::FilesMRUClick(const QString& name) {
    // The save being edited is not opened again, however its name was
    // written when it was opened (on Windows "C:/x" and "C:\x" are one).
    if (session_.IsOpen() && SameFileName(ToFileSystem(name), ToFileSystem(OpenName()))) {
        FilesMRU.MoveToTop(name);
        RebuildRecentFilesMenu();
        return;
    }
    if (!AskBeforeDiscarding(kOpenQuestion)) return;
    inFileName_ = name;
    FilesMRU.Remove(name);
    RebuildRecentFilesMenu();
    OpenPreset();
}

// ---- hero commands --------------------------------------------------------------

QStringList TFrmMain::HeroNameCompletions() {
    // The heroes panel has scanned the open save (while it opened, under
    // that command's wait cursor).
    QStringList names;
    for (const THeroRecordInfo& hero : heroesPanel_->Records()) {
        const QString name = FromSaveText(hero.Name);
        if (!names.contains(name)) names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

void TFrmMain::AHeroSearchExecute() {
    FrmSearchForHero->SetCompletions(HeroNameCompletions());
    if (FrmSearchForHero->Execute(dialogs_) != QDialog::Accepted) return;
    const QString typed = FrmSearchForHero->Text();
    if (typed.isEmpty()) return;
    if (!ToSaveText(typed)) {
        dialogs_.Message(std::string(kNameOutsideLatin1), TMsgKind::Error, {TMsgButton::Ok});
        return;
    }
    FrmSearchForHero->UpdateHistory(typed);
    const TProgressFeedback::TScope feedback(*progress_, TWork::Searching);
    ShowHeroPage(session_.FindHero(*ToSaveText(FrmSearchForHero->Text())));
}

void TFrmMain::ShowHeroPage(bool loaded) {
    if (!loaded) return;
    PageControl1->setCurrentIndex(kPageHero);
    status_->Tell(QStringLiteral("Loaded ") + FromSaveText(session_.Anchors().CurHeroName));
}

void TFrmMain::AHeroCloseExecute() { session_.CloseHero(); }

void TFrmMain::AHeroRevertExecute() {
    if (!history_->HasUnstoredEdits()) return;
    // No comes first: the default answer keeps the edits.
    if (dialogs_.Message(kRevertQuestion, TMsgKind::Confirm, {TMsgButton::No, TMsgButton::Yes}) != TMsgButton::Yes)
        return;
    history_->Revert();
}

void TFrmMain::AViewFilterHeroesExecute() {
    panelWanted_ = true;
    heroesPanel_->FocusFilter();
}

void TFrmMain::AEditUndoExecute() {
    // A step of another hero may be refused (that hero cannot be loaded).
    const QString step = history_->Stack().undoText();
    const int before = history_->Stack().index();
    history_->Undo();
    if (history_->Stack().index() != before) status_->Tell(QStringLiteral("Undid ") + step);
}

void TFrmMain::AEditRedoExecute() {
    const QString step = history_->Stack().redoText();
    const int before = history_->Stack().index();
    history_->Redo();
    if (history_->Stack().index() != before) status_->Tell(QStringLiteral("Redid ") + step);
}

void TFrmMain::AHeroEditSelectedExecute() {
    const std::vector<THeroRecordInfo> heroes = heroesPanel_->SelectedRecords();
    if (!session_.IsOpen() || heroes.empty()) return;
    TEditHeroesDialog dialog(session_, static_cast<int>(heroes.size()), this);
    if (dialogs_.RunModal(dialog) != QDialog::Accepted) return;
    const THeroEdits edits = dialog.Edits();
    if (edits.Empty()) return;
    const auto refusal = history_->EditHeroes(heroes, edits, QStringLiteral("Edit Selected Heroes"));
    if (!refusal)
        for (const THeroRecordInfo& hero : heroes) heroesPanel_->MarkEdited(hero.Offset);
    // A number edited alone changes no state the session reports.
    Refresh();
    if (refusal) {
        (void)dialogs_.Message(*refusal, TMsgKind::Error, {TMsgButton::Ok});
        return;
    }
    ShowHeroPage(session_.HeroLoaded());
    StoreEditsSoon();
}

void TFrmMain::ShowChange(const THeroRecordInfo& hero, const THeroField* field, int item) {
    if (!session_.HeroLoaded() || session_.Anchors().HeroPos != hero.Offset) {
        LoadHeroFromList(hero);
        if (!session_.HeroLoaded() || session_.Anchors().HeroPos != hero.Offset) return;
    }
    const bool magic = field != nullptr && field->Kind == THeroFieldKind::Spells;
    PageControl1->setCurrentIndex(magic ? kPageHeroMagic : kPageHero);
    if (field != nullptr && !magic) TabHero->FocusField(*field, item);
}

void TFrmMain::LoadHeroFromList(const THeroRecordInfo& record) {
    ShowHeroPage(session_.LoadHeroAt(record));
    // A switch that was refused (a field of the loaded hero the session
    // would not store) changed nothing: the list shows the loaded hero again.
    heroesPanel_->SelectLoaded();
}

// ---- program commands -------------------------------------------------------------

void TFrmMain::AProgramExitExecute() {
    // The user closes the window: a logout answered earlier was cancelled.
    discardConfirmed_ = false;
    close();
}

void TFrmMain::AProgramAboutExecute() {
    FrmAbout->Execute(*this, QString::fromLatin1(kCaption), QCoreApplication::applicationVersion());
}

// ---- closing the window -----------------------------------------------------------

bool TFrmMain::FormCloseQuery() {
    // A logout that was answered already closes without a second question.
    return discardConfirmed_ || AskBeforeDiscarding(kExitQuestion);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // The window system's close is the user's (title bar, keyboard); the
    // application's own close after a logout is not spontaneous.
    if (event->spontaneous()) discardConfirmed_ = false;
    bool mayClose = false;
    Guarded([&] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    // FormDestroy: the window is going away; close the save (its working
    // copy is deleted) now rather than whenever the object is destroyed.
    Guarded([this] { session_.Close(); });
}

void TFrmMain::CommitDataRequest(QSessionManager& manager) {
    // Logging off or shutting down asks the same question as closing.
    discardConfirmed_ = false;
    if (!session_.IsOpen() || !session_.Unsaved()) return;
#ifdef Q_OS_WIN
    // Windows ends the program soon after this, and a question would hold
    // up the shutdown: the edits are kept for recovery instead.
    const bool mayAsk = false;
#else
    // A manager that allows no question ends the program next.
    const bool mayAsk = manager.allowsInteraction();
#endif
    if (!mayAsk) {
        EndForRecovery();
        return;
    }
    const bool mayLogout = LogoutQuery();
    manager.release();
    if (!mayLogout) manager.cancel();
}

void TFrmMain::StoreEditsSoon() {
    quietStore_->start();
    // The Changes view shows the edit at once, from the page values.
    changesPanel_->RefreshSoon();
}

void TFrmMain::StoreEditsNow() {
    // A save or a search under way is using the stream: the store waits.
    if (progress_->Busy()) {
        quietStore_->start();
        return;
    }
    // What cannot be stored yet (a number being typed, a failing disk) is
    // told by the next Save, Find Hero or Close Hero.
    (void)session_.StoreHeroQuietly();
}

void TFrmMain::EndForRecovery() {
    // A question or a file dialog is dismissed: the command that asked goes
    // on with Cancel, the answer that destroys nothing, and ends; then the
    // editor ends. Long work (its progress dialog is not dismissed) finishes
    // first: its stream cannot be closed under it.
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* question = qobject_cast<QDialog*>(modal); question != nullptr && !qobject_cast<QProgressDialog*>(modal)) {
        question->reject();
        QTimer::singleShot(0, this, &TFrmMain::EndForRecovery);
        return;
    }
    if (progress_->Busy()) {
        QTimer::singleShot(kEndRetryMs, this, &TFrmMain::EndForRecovery);
        return;
    }
    quietStore_->stop();
    discardConfirmed_ = true;  // the windows' closes ask nothing
    Guarded([this] {
        // A copy that holds nothing unsaved would only raise a question.
        if (session_.Unsaved())
            session_.CloseForRecovery();
        else
            session_.Close();
    });
    QCoreApplication::quit();
}

void TFrmMain::EndOnTerminationSignals() {
    auto* termination = new TTerminationSignals(this);
    connect(termination, &TTerminationSignals::Received, this, &TFrmMain::EndForRecovery);
}

bool TFrmMain::LogoutQuery() {
    discardConfirmed_ = false;
    bool mayClose = false;
    Guarded([&] { mayClose = FormCloseQuery(); });
    discardConfirmed_ = mayClose;  // the windows are closed next: no second question
    return mayClose;
}

// ---- a save dropped onto the window ---------------------------------------------

void TFrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) event->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return;
    event->acceptProposedAction();
    // Shown as the system writes names ("\" on Windows), as the dialogs' are.
    const QString name = QDir::toNativeSeparators(QFileInfo(urls.constFirst().toLocalFile()).absoluteFilePath());
    Guarded([this, name] { FilesMRUClick(name); });
}

}  // namespace q4::ui
