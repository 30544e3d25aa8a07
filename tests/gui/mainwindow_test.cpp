// The main window: start-up with and without an argument, its layout, the
// commands' enabled states, the recent-files list, the closing question,
// Ctrl+C, a dropped save and the About box.
#include <functional>
#include <map>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "model/HeroVocabulary.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/GzipFiles.h"
#include "ui/GeneralPage.h"
#include "ui/HeroMagicPage.h"
#include "ui/HeroPage.h"
#include "ui/RecentFiles.h"
#include "ui/ResourcesPage.h"
#include "ui/SavedGamesFolder.h"
#include "ui/UAbout.h"

namespace q4::test {
namespace {

using ui::TFrmMain;

// A name as the editor shows it: with "\\" on Windows.
QString Native(const QString& name) { return QDir::toNativeSeparators(name); }
QString Native(const char* name) { return Native(QString::fromLatin1(name)); }

// Save, Save As, Close File, Find Hero, Close Hero.
struct TCommands {
    // The order matters: tests fill this struct by position. TCommands{false, true, true, true,
    // false} reads as Save off, Save As, Close and Find on, Close Hero off, the state of an opened
    // save with no change and no hero.
    bool Save, SaveAs, Close, Find, CloseHero;
    // Compares the five flags in one go, so a test states the whole command state and an
    // unexpected change in a neighbouring command fails too.
    bool operator==(const TCommands&) const = default;
};

// A snapshot of the actions' enabled flags at the moment of the call. It does not follow later
// changes, so tests call it again after each step. The initialisers stand in the order of the
// struct's fields.
TCommands CommandsOf(const TFrmMain& w) {
    return {Child<QAction>(w, "AFileSave")->isEnabled(), Child<QAction>(w, "AFileSaveAs")->isEnabled(),
            Child<QAction>(w, "AFileClose")->isEnabled(), Child<QAction>(w, "AHeroSearch")->isEnabled(),
            Child<QAction>(w, "AHeroClose")->isEnabled()};
}

// GoogleTest finds this operator through the argument's namespace and prints a failed comparison
// with the flags named, rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const TCommands& c) {
    return out << "{save " << c.Save << ", save as " << c.SaveAs << ", close " << c.Close << ", find " << c.Find
               << ", close hero " << c.CloseHero << "}";
}

// Gives these tests a suite name of their own. The scripted dialogs (dialogs_) and the test folder
// (dir_) come from the GuiTest base.
class MainWindow : public GuiTest {};

// The starting state that the other tests build on: which page is in front, which pages are
// enabled, and what the fields show before a save was ever opened.
TEST_F(MainWindow, StartsWithoutASaveInItsDesignedShape) {
    auto w = MakeWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quellmark IV Editor."));
    EXPECT_EQ(w->minimumSize(), QSize(644, 452));
    EXPECT_GE(w->width(), 644);
    // Shrunk to its minimum, every page still fits.
    const QSize fits = w->minimumSizeHint();
    // An explicit minimum size overrides the layout's hint, so a page that outgrew 644 x 452 would
    // be squeezed without any error. Comparing the hint itself with the minimum catches that.
    EXPECT_LE(fits.width(), 644) << fits.width();
    EXPECT_LE(fits.height(), 452) << fits.height();

    // Pages in order, Hero Magic shown, Resources and the hero pages disabled.
    QTabWidget* pages = Child<QTabWidget>(*w, "PageControl1");
    // Stops the test here on a wrong count, since the loop below and widget(3) index the pages by
    // position.
    ASSERT_EQ(pages->count(), 4);
    const QStringList captions{"General", "Resources", "Heroes", "Hero Magic"};
    const QStringList hints{"General Info", "Resources", "Hero Stats", "Hero Magic Spells"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->tabText(i), captions[i]);
        EXPECT_EQ(pages->tabToolTip(i), hints[i]);
    }
    EXPECT_EQ(pages->currentIndex(), 3);
    // The flags are read from the page widgets, not from the tabs. Collecting them in vectors
    // shows the state of all four in one failure message, and the outer parentheses keep the
    // commas of the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<bool>{Child<ui::TGeneralPage>(*w, "TabGeneral")->isEnabled(),
                                 Child<ui::TResourcesPage>(*w, "TabResources")->isEnabled(),
                                 Child<ui::THeroPage>(*w, "TabHero")->isEnabled(),
                                 Child<ui::THeroMagicPage>(*w, "TabHeroMagic")->isEnabled()}),
              (std::vector<bool>{true, false, false, false}));
    // Ties the position to the content: the tab at index 3 really holds the page named
    // TabHeroMagic, at whatever depth it is nested.
    EXPECT_TRUE(pages->widget(3)->isAncestorOf(Child<ui::THeroMagicPage>(*w, "TabHeroMagic")));

    // No save: the commands off, the name and the General page empty.
    EXPECT_EQ(CommandsOf(*w), (TCommands{false, false, false, false, false}));
    EXPECT_TRUE(Child<QAction>(*w, "AFileOpen")->isEnabled() && Child<QAction>(*w, "AProgramExit")->isEnabled() &&
                Child<QAction>(*w, "AProgramAbout")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(*w, "InFile")->text().isEmpty());
    EXPECT_FALSE(Child<QLineEdit>(*w, "InFile")->isEnabled());
    // The pattern picks the value labels by their object names, which begin with G (GMapName,
    // GSaveVersion and so on). The captions beside them may have text.
    for (QLabel* label :
         Child<ui::TGeneralPage>(*w, "TabGeneral")->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^G"))))
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_TRUE(w->RecentFiles().Entries().isEmpty());
    EXPECT_TRUE(w->RecentFileActions().isEmpty());
    // Before the first save is opened, these two still show their own object names. Opening a save
    // without a hero turns them into " -  " and an empty text, as
    // OpenShowsTheGeneralPageAndCloseEmptiesIt checks.
    EXPECT_EQ(Child<QGroupBox>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroName")->title(), QStringLiteral("HeroName"));
    EXPECT_EQ(Child<QLabel>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroOffset")->text(), QStringLiteral("HeroOffset"));
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainWindow, ActionsMenusAndToolbarsAreLaidOutAsDesigned) {
    auto w = MakeWindow();
    // One expected row per action. The captions include the "&" that marks the menu's access key,
    // so a changed access key fails as well.
    struct TRow {
        QAction* Action;
        const char* Caption;
        const char* Shortcut;
        bool HasIcon;
    };
    const TRow rows[] = {{Child<QAction>(*w, "AFileOpen"), "&Open File", "Ctrl+O", true},
                         {Child<QAction>(*w, "AFileSave"), "&Save File", "Ctrl+S", true},
                         {Child<QAction>(*w, "AFileSaveAs"), "Save File &As", "", true},
                         {Child<QAction>(*w, "AFileClose"), "&Close File", "Ctrl+C", true},
                         {Child<QAction>(*w, "AHeroSearch"), "&Find Hero", "Ctrl+F", true},
                         {Child<QAction>(*w, "AHeroClose"), "Close &Hero", "Ctrl+H", true},
                         {Child<QAction>(*w, "AProgramExit"), "E&xit Program", "", false},
                         {Child<QAction>(*w, "AProgramUserGuide"), "&User Guide", "F1", false},
                         {Child<QAction>(*w, "AProgramAbout"), "&About", "", false}};
    for (const TRow& row : rows) {
        // Adds the caption to every failure inside the loop; without it a message would not tell
        // which row was wrong.
        SCOPED_TRACE(row.Caption);
        EXPECT_EQ(row.Action->text(), QString::fromLatin1(row.Caption));
        // An empty string makes an empty key sequence, so the rows with "" check that the action
        // has no shortcut at all.
        EXPECT_EQ(row.Action->shortcut(), QKeySequence(QString::fromLatin1(row.Shortcut)));
        EXPECT_EQ(!row.Action->icon().isNull(), row.HasIcon);
        if (row.HasIcon) {
            // value(0) gives an invalid size when the icon offers none, so a missing size fails
            // the comparison instead of reading past the end of the list.
            EXPECT_EQ(row.Action->icon().availableSizes().value(0), QSize(16, 16));
        }
    }

    // The menu bar is the toolbar "Main Menu" alone on the first row of the
    // top dock; "Main Toolbar" and "Opened Savegame" share the second.
    EXPECT_EQ(Child<QToolBar>(*w, "TB_Menu")->windowTitle(), QStringLiteral("Main Menu"));
    EXPECT_EQ(Child<QToolBar>(*w, "TB_1")->windowTitle(), QStringLiteral("Main Toolbar"));
    EXPECT_EQ(Child<QToolBar>(*w, "TB_2")->windowTitle(), QStringLiteral("Opened Savegame"));
    for (QToolBar* bar : {Child<QToolBar>(*w, "TB_Menu"), Child<QToolBar>(*w, "TB_1"), Child<QToolBar>(*w, "TB_2")}) {
        EXPECT_EQ(w->toolBarArea(bar), Qt::TopToolBarArea);
        EXPECT_TRUE(bar->isMovable());
        EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    }
    // A break before TB_1 starts a new row. TB_2 has none and therefore continues the row of TB_1.
    EXPECT_TRUE(w->toolBarBreak(Child<QToolBar>(*w, "TB_1")));
    EXPECT_FALSE(w->toolBarBreak(Child<QToolBar>(*w, "TB_2")));
    EXPECT_EQ(w->createPopupMenu(), nullptr);  // nothing offers to hide a toolbar
    // The separator has no name to look it up by, so the expected list borrows entry 3 from the
    // toolbar itself. That position is compared with itself here, and the next check is what
    // proves it a separator.
    EXPECT_EQ(Child<QToolBar>(*w, "TB_1")->actions(),
              (QList<QAction*>{Child<QAction>(*w, "AFileOpen"), Child<QAction>(*w, "AFileSave"),
                               Child<QAction>(*w, "AFileClose"), Child<QToolBar>(*w, "TB_1")->actions().value(3),
                               Child<QAction>(*w, "AHeroSearch"), Child<QAction>(*w, "AHeroClose")}));
    EXPECT_TRUE(Child<QToolBar>(*w, "TB_1")->actions().value(3)->isSeparator());
    EXPECT_EQ(Child<QLineEdit>(*w, "InFile")->width(), 200);

    QStringList menus;
    for (QAction* menu : Child<QMenuBar>(*w, "MainMenu")->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Hero", "&About"}));
    QList<QAction*> file = Child<QMenu>(*w, "MFile")->actions();
    // With no recent files the menu has four file commands, two separators and Exit, which makes
    // 7. Recent files are put between the two separators, so this count and the indexes 4 to 6
    // hold just for an empty list.
    ASSERT_EQ(file.size(), 7);
    EXPECT_EQ(file.mid(0, 4), (QList<QAction*>{Child<QAction>(*w, "AFileOpen"), Child<QAction>(*w, "AFileSave"),
                                               Child<QAction>(*w, "AFileSaveAs"), Child<QAction>(*w, "AFileClose")}));
    EXPECT_TRUE(file[4]->isSeparator() && file[5]->isSeparator());
    EXPECT_EQ(file[6], Child<QAction>(*w, "AProgramExit"));
    // Looks at the first two entries and leaves open what follows them in the Hero menu.
    EXPECT_EQ(Child<QMenu>(*w, "MHero")->actions().mid(0, 2),
              (QList<QAction*>{Child<QAction>(*w, "AHeroSearch"), Child<QAction>(*w, "AHeroClose")}));
    EXPECT_EQ(Child<QMenu>(*w, "MAbout")->actions(),
              (QList<QAction*>{Child<QAction>(*w, "AProgramUserGuide"), Child<QAction>(*w, "AProgramAbout")}));
}

// Walks one window through opened, hero loaded, changed, hero closed and file closed. Each step
// relies on the state the former one left, so the order cannot be changed.
TEST_F(MainWindow, CommandsFollowTheState) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    // A freshly opened save has nothing to write, so Save stays off while Save As is already
    // available.
    EXPECT_EQ(CommandsOf(*w), (TCommands{false, true, true, true, false}));
    EXPECT_FALSE(Child<ui::THeroPage>(*w, "TabHero")->isEnabled());

    FindHero(*w, QStringLiteral("Gorlag"));
    EXPECT_EQ(CommandsOf(*w), (TCommands{false, true, true, true, true}));
    EXPECT_TRUE(Child<ui::THeroPage>(*w, "TabHero")->isEnabled() &&
                Child<ui::THeroMagicPage>(*w, "TabHeroMagic")->isEnabled());
    // Loading a hero enables the two hero pages and leaves Resources disabled.
    EXPECT_FALSE(Child<ui::TResourcesPage>(*w, "TabResources")->isEnabled());

    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("8"));
    EXPECT_EQ(CommandsOf(*w), (TCommands{true, true, true, true, true}));

    Child<QAction>(*w, "AHeroClose")->trigger();
    // Closing the hero does not drop the change: Save stays on, and closing the file afterwards
    // has a question to ask.
    EXPECT_EQ(CommandsOf(*w), (TCommands{true, true, true, true, false}));
    EXPECT_FALSE(Child<ui::THeroPage>(*w, "TabHero")->isEnabled() ||
                 Child<ui::THeroMagicPage>(*w, "TabHeroMagic")->isEnabled());

    dialogs_.Answer(TMsgButton::No);  // discard the change when closing
    Child<QAction>(*w, "AFileClose")->trigger();
    EXPECT_EQ(CommandsOf(*w), (TCommands{false, false, false, false, false}));
    EXPECT_TRUE(Child<QLineEdit>(*w, "InFile")->text().isEmpty());
}

// Each header field is set to a value with a distinct text on the General page, so a label wired
// to the wrong field shows up. The map path is not set here and comes from ThreeHeroSave.
TEST_F(MainWindow, OpenShowsTheGeneralPageAndCloseEmptiesIt) {
    auto w = MakeWindow();
    TSaveSpec plan = ThreeHeroSave();
    plan.Header.Version = SaveVersionOf("v 2.0");
    plan.Header.MapKind = 1;
    // The name is stored as single bytes: F6 is the o with two dots, which the label must show as
    // U+00F6. Read as UTF-8 this byte would be invalid.
    plan.Header.MapName = "Isle of M\xF6ve";
    // This number is shown as a word: 304 must come out as "Extra Large". In the same way map kind
    // 1 gives "Campaign", side value 1 "Double Sided" and difficulty 4 "Champion".
    plan.Header.MapSize = 304;
    plan.Header.Sides = 1;
    plan.Header.Difficulty = 4;
    const QString name = WriteQ4s("g.q4s", plan);
    Open(*w, name);
    EXPECT_EQ(Child<QLineEdit>(*w, "InFile")->text(), Native(name));  // shown with the system's separators
    // Each request for the open dialog is recorded as a pair: first the preset file name, second
    // the filters with the default extension after a "|".
    EXPECT_EQ(dialogs_.OpenAsked().at(0).second,
              QStringLiteral("Quell4 Save (*.q4s);;Uncompressed Quell4 Save (*.tmp)|q4s"));
    const ui::TGeneralPage& g = *Child<ui::TGeneralPage>(*w, "TabGeneral");
    EXPECT_EQ(Child<QLabel>(g, "GSaveVersion")->text(), QStringLiteral("v 2.0"));
    EXPECT_EQ(Child<QLabel>(g, "GMapType")->text(), QStringLiteral("Campaign"));
    EXPECT_EQ(Child<QLabel>(g, "GMapPath")->text(), QStringLiteral("Maps\\Builder.q4m"));
    EXPECT_EQ(Child<QLabel>(g, "GMapName")->text(), QString::fromUtf8("Isle of M\u00F6ve"));
    EXPECT_EQ(Child<QLabel>(g, "GMapSize")->text(), QStringLiteral("Extra Large"));
    EXPECT_EQ(Child<QLabel>(g, "GMapSides")->text(), QStringLiteral("Double Sided"));
    EXPECT_EQ(Child<QLabel>(g, "GGameDifficulty")->text(), QStringLiteral("Champion"));
    // With a save open but no hero loaded, the title has its blanks and a dash where the name
    // would stand. With a hero it is the name between one leading and two trailing blanks.
    EXPECT_EQ(Child<QGroupBox>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroName")->title(), QStringLiteral(" -  "));
    EXPECT_TRUE(Child<QLabel>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroOffset")->text().isEmpty());

    Child<QAction>(*w, "AFileClose")->trigger();
    EXPECT_TRUE(Child<QLabel>(g, "GSaveVersion")->text().isEmpty() && Child<QLabel>(g, "GMapName")->text().isEmpty() &&
                Child<QLabel>(g, "GGameDifficulty")->text().isEmpty());
    // The working copy lies beside the save under the same name with ".tmp", and closing the file
    // removes it.
    EXPECT_FALSE(FileExists(dir_.File("g.tmp")));
    // A save is on the list once it has been closed; the tests of the recent-files menu depend on
    // this.
    EXPECT_EQ(w->RecentFiles().Entries(), QStringList{FullName(name)});
}

TEST_F(MainWindow, ASaveNamedOutsideEveryAnsiCodePageOpensSavesAndCloses) {
    // Greek and Cyrillic letters: no single ANSI code page holds both, so on
    // Windows the name reaches the files only through wide calls.
    const std::string stem = "\xCE\xA9mega \xD0\x96";  // "Ωmega Ж"
    // The stem is given as UTF-8 bytes, CE A9 for the Greek letter and D0 96 for the Cyrillic one.
    // The same stem is used for the working copy and must come back as these letters in the
    // recent-files caption.
    const QString save = WriteQ4s(stem + ".q4s");
    auto w = MakeWindow();
    Open(*w, save);
    ASSERT_TRUE(w->Session().IsOpen());
    EXPECT_TRUE(FileExists(dir_.File(stem + ".tmp")));
    FindHero(*w, QStringLiteral("Gorlag"));
    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("9"));
    Child<QAction>(*w, "AFileSave")->trigger();
    Child<QAction>(*w, "AFileClose")->trigger();
    // The change was saved before the file was closed, so no question and no error message may
    // have appeared.
    EXPECT_TRUE(dialogs_.Asked().empty());
    TSaveSpec expected = ThreeHeroSave();
    expected.Heroes[0].Level = 9;
    // Compares the whole unpacked save with one built from the same plan at level 9. This shows
    // that the level was written and that no other byte changed.
    EXPECT_EQ(Decompressed(save), BuildSave(expected).Bytes);
    EXPECT_FALSE(FileExists(dir_.File(stem + ".tmp")));
    EXPECT_EQ(w->RecentFiles().Captions(), QStringList{QString::fromUtf8("&1 \u03A9mega \u0416.q4s")});
}

TEST_F(MainWindow, NotASaveIsReportedInPlainWordsAndOpensNothing) {
    auto w = MakeWindow();
    // The file is compressed as a save is, but its content is 14 characters of plain text, so it
    // is the content that has to be refused.
    WriteCompressed(dir_.File("junk.q4s"), {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e', '!', '!', '!', '!'});
    Open(*w, Path("junk.q4s"));
    // The message starts with the file's bare name and plain words. The technical cause follows
    // after an empty line, made by the two "\r".
    EXPECT_EQ(dialogs_.Texts(),
              std::vector<std::string>{"junk.q4s is not a saved game of Quellmark IV.\r\rInvalid file format"});
    EXPECT_EQ(CommandsOf(*w), (TCommands{false, false, false, false, false}));
    EXPECT_TRUE(Child<QLineEdit>(*w, "InFile")->text().isEmpty());
    EXPECT_TRUE(w->RecentFiles().Entries().isEmpty());
    // Cancelling the dialog leaves everything as it is.
    Child<QAction>(*w, "AFileOpen")->trigger();
    // One request came from Open and the second from the cancelled one. The message count stays at
    // 1, so cancelling reports nothing.
    EXPECT_EQ(dialogs_.OpenAsked().size(), 2u);
    EXPECT_EQ(dialogs_.Asked().size(), 1u);
}

TEST_F(MainWindow, TheDemoSaveOpensAndEveryHeroLoads) {
    // Works on a copy, because opening a save puts a working copy next to it and the examples
    // folder must stay as it is.
    WriteFileBytes(dir_.File("demo.q4s"), ReadFileBytes(Q4_SOURCE_DIR "/examples/demo.q4s"));
    auto w = MakeWindow();
    Open(*w, Path("demo.q4s"));
    EXPECT_EQ(Child<QLabel>(*Child<ui::TGeneralPage>(*w, "TabGeneral"), "GMapName")->text(),
              QStringLiteral("Shores of Ember"));
    EXPECT_EQ(Child<QLabel>(*Child<ui::TGeneralPage>(*w, "TabGeneral"), "GSaveVersion")->text(),
              QStringLiteral("v 2.0"));
    // Names to search for, each with the offset text its spells must show. They need not match the
    // stored text exactly: "Sable" finds the hero whose title shows "_Sable_".
    const std::pair<QString, const char*> heroes[] = {
        {QStringLiteral("Aldric Thorne"), "0095"},
        {QStringLiteral("mirelle of the seven towers"), "00B9"},
        {QStringLiteral("Grushnak"), "0095"},
        {QStringLiteral("Sable"), "00B9"},
        {QString::fromUtf8("Ysolde d'Arv\u00E9"), "0095"}};
    // The heroes are loaded one after the other in the same window, so each search must also
    // replace what the former hero left on the pages.
    for (const auto& [name, spellsOffset] : heroes) {
        FindHero(*w, name);
        EXPECT_TRUE(w->Session().HeroLoaded()) << name.toStdString();
        EXPECT_EQ(Child<QLabel>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroSpellsOffset")->text(),
                  QString::fromLatin1(spellsOffset));
    }
    EXPECT_EQ(Child<QGroupBox>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroName")->title(),
              QString::fromUtf8(" Ysolde d'Arv\u00E9  "));
    FindHero(*w, QStringLiteral("Sable"));
    EXPECT_EQ(Child<QGroupBox>(*Child<ui::THeroPage>(*w, "TabHero"), "HeroName")->title(),
              QStringLiteral(" _Sable_  "));  // stored wrapped
    EXPECT_TRUE(dialogs_.Asked().empty());
    // Loading heroes counts as no change, even after six searches.
    EXPECT_FALSE(Child<QAction>(*w, "AFileSave")->isEnabled());
}

// ---- start-up ---------------------------------------------------------------------

class StartUp : public GuiTest {};

TEST_F(StartUp, TheArgumentNamesASaveInTheSavedGamesFolder) {
    // The setting names the game's folder with its closing separator; the editor adds "games/" to
    // it. The folders and files must be in place before the argument is opened.
    WriteGameSettings(Path("Quellmark/"));
    ASSERT_TRUE(QDir().mkpath(Path("Quellmark/games")));
    WriteQ4s("Quellmark/games/abc.q4s");
    WriteTmp("Quellmark/games/plain.tmp");
    auto w = MakeWindow();
    EXPECT_EQ(w->SavedGamesFolder(), Native(Path("Quellmark/games/")));
    // "abc" has no extension, so ".q4s" is appended before the name is joined to the folder. The
    // folder already ends in a separator and the join adds another, hence "games//abc.q4s" as the
    // opened name.
    w->OpenStartupArgument(QStringLiteral("abc"));
    // The name opened is the folder, a separator and the argument; it is
    // shown without the doubled separator.
    EXPECT_EQ(QString::fromStdString(w->Session().OpenName()),
              Native(Path("Quellmark/games/") + QStringLiteral("/abc.q4s")));
    EXPECT_EQ(Child<QLineEdit>(*w, "InFile")->text(), Native(Path("Quellmark/games/abc.q4s")));
    EXPECT_TRUE(w->Session().IsOpen());
    EXPECT_TRUE(FileExists(dir_.File("Quellmark/games/abc.tmp")));
    // With an extension nothing is appended: the ".tmp" is opened directly.
    auto other = std::make_unique<TFrmMain>(dialogs_);
    other->OpenStartupArgument(QStringLiteral("plain.tmp"));
    EXPECT_EQ(Child<QLineEdit>(*other, "InFile")->text(), Native(Path("Quellmark/games/plain.tmp")));
    EXPECT_TRUE(dialogs_.Asked().empty());
    // The open dialog starts in that folder.
    Child<QAction>(*w, "AFileOpen")->trigger();
    EXPECT_EQ(dialogs_.OpenAsked().back().first, w->PresetFileName());
}

// The three cases build on each other: no settings, then the group without a value, then the group
// with one. The first check must run before anything is written.
TEST_F(StartUp, TheFolderComesFromTheGroupAndItsValue) {
    EXPECT_EQ(ui::SavedGamesFolder(), QString());  // no settings at all
    // nullopt writes the settings group without AppPath. The folder then is the relative "games/",
    // which differs from the empty result of having no group.
    WriteGameSettings(std::nullopt);
    EXPECT_EQ(ui::SavedGamesFolder(), Native("games/"));  // group without AppPath
    WriteGameSettings(QStringLiteral("/opt/q4/"));
    EXPECT_EQ(ui::SavedGamesFolder(), Native("/opt/q4/games/"));
}

TEST_F(StartUp, WithoutAFolderTheArgumentIsRelativeToTheCurrentFolderAndAnAbsoluteOneIsTakenAsItIs) {
    WriteQ4s("abc.q4s");
    // The current folder belongs to the whole process, so it is remembered here and put back
    // straight after the open. No check stands between the two changes, so a failure cannot leave
    // later tests in the wrong folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.Path())));
    auto w = MakeWindow();
    w->OpenStartupArgument(QStringLiteral("abc"));
    QDir::setCurrent(previous);
    // Comparing as QFileInfo ignores how the path is spelled. The former current folder is back by
    // now, so a name still shown relative to the test folder would no longer match.
    EXPECT_EQ(QFileInfo(Child<QLineEdit>(*w, "InFile")->text()), QFileInfo(Path("abc.q4s")));
    EXPECT_TRUE(w->Session().IsOpen());

    WriteGameSettings(QStringLiteral("/nowhere/"));
    // An absolute argument ignores the saved-games folder but still gets the extension: "abc"
    // becomes "abc.q4s" in the test folder.
    EXPECT_EQ(ui::StartupFileName(QStringLiteral("/nowhere/games/"), Path("abc")), Native(Path("abc.q4s")));
    // "x.sav" has an extension and keeps it. Being relative, it is joined to the folder with the
    // second separator.
    EXPECT_EQ(ui::StartupFileName(QStringLiteral("/f/games/"), QStringLiteral("x.sav")), Native("/f/games//x.sav"));
    // Repeated separators shrink to one for display, except the two that begin a network name:
    // "//server/share///x" becomes "//server/share/x". A name without repeats stays as it is.
    for (const auto& [name, shown] : {std::pair{"/f/games//x.sav", "/f/games/x.sav"}, {"//server/share///x", "//server/share/x"},
                                      {"C:/a/b.q4s", "C:/a/b.q4s"}})
        EXPECT_EQ(ui::DisplayedFileName(QString::fromLatin1(name)), Native(shown)) << name;
}

TEST_F(StartUp, AnArgumentNamingNoSaveIsReportedAndTheWindowStartsEmpty) {
    WriteGameSettings(Path(""));
    auto w = MakeWindow();
    w->OpenStartupArgument(QStringLiteral("missing.sav"));
    // Named as the player gave it; the working copy that was missing is the
    // cause's.
    const std::string chosen = Native(Path("games/") + QStringLiteral("/missing.sav")).toStdString();
    // The working copy's name is the chosen name with its extension replaced by ".tmp". The
    // expected text ends with both full names, each on its own line after the plain sentence.
    const std::string workingCopy = Native(Path("games/") + QStringLiteral("/missing.tmp")).toStdString();
    EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"The working copy of missing.sav could not be opened.\r\rCannot open File " +
                                                         chosen + "\rCannot open file " + workingCopy});
    EXPECT_FALSE(w->Session().IsOpen());
    EXPECT_TRUE(Child<QLineEdit>(*w, "InFile")->text().isEmpty());
    // No argument: nothing is opened or asked.
    auto quiet = MakeWindow();
    quiet->OpenStartupArgument(QString());
    // Both windows share the scripted dialogs, so the count of 1 is the message of the first
    // window and the second one added none.
    EXPECT_EQ(dialogs_.Asked().size(), 1u);
}

// ---- recent files -------------------------------------------------------------------

TEST(RecentFilesList, HoldsFiveNamesComparedWithoutLetterCase) {
    ui::TRecentFiles list;
    // Seven names go in and the two oldest, s1 and s2, fall out at the far end. The list therefore
    // runs from s7 down to s3.
    for (int i = 1; i <= 7; ++i) list.Add(QStringLiteral("/saves/s%1.q4s").arg(i));
    EXPECT_EQ(list.Entries(), (QStringList{FullName("/saves/s7.q4s"), FullName("/saves/s6.q4s"),
                                           FullName("/saves/s5.q4s"), FullName("/saves/s4.q4s"),
                                           FullName("/saves/s3.q4s")}));
    EXPECT_EQ(list.Captions(), (QStringList{"&1 s7.q4s", "&2 s6.q4s", "&3 s5.q4s", "&4 s4.q4s", "&5 s3.q4s"}));
    // The same file in other letter case moves to the top with the new text.
    list.Add(QStringLiteral("/SAVES/S4.Q4S"));
    // s4 stood fourth. Added again in capitals it is recognised as the same file, so it moves to
    // the top and the list still has five names.
    EXPECT_EQ(list.Entries(), (QStringList{FullName("/SAVES/S4.Q4S"), FullName("/saves/s7.q4s"),
                                           FullName("/saves/s6.q4s"), FullName("/saves/s5.q4s"),
                                           FullName("/saves/s3.q4s")}));
    // Removing ignores letter case too: "S6" takes out s6 and leaves four names. The next Add
    // brings the list back to the five checked at the end.
    list.Remove(QStringLiteral("/saves/S6.q4s"));
    list.Add(QStringLiteral("/saves/./x/../s&b.q4s"));  // expanded to a full name
    EXPECT_EQ(list.Entries().first(), FullName("/saves/s&b.q4s"));
    // A single "&" in a menu text would mark an access key and vanish, so the caption doubles it.
    // The stored entry keeps the plain name.
    EXPECT_EQ(list.Captions().first(), QStringLiteral("&1 s&&b.q4s"));
    EXPECT_EQ(list.Entries().size(), 5);
}

class RecentFilesMenu : public GuiTest {};

TEST_F(RecentFilesMenu, SevenOpensLeaveTheSecondToTheSixth) {
    auto w = MakeWindow();
    // Each open closes the save before it, and the closed one goes on the list. After seven opens
    // s7 is still open and not listed; of the six closed ones the limit of five drops s1.
    for (int i = 1; i <= 7; ++i) Open(*w, WriteQ4s("s" + std::to_string(i) + ".q4s"));
    EXPECT_EQ(w->RecentFiles().Entries(), (QStringList{FullName(Path("s6.q4s")), FullName(Path("s5.q4s")),
                                                       FullName(Path("s4.q4s")), FullName(Path("s3.q4s")),
                                                       FullName(Path("s2.q4s"))}));
    QStringList captions;
    for (QAction* action : w->RecentFileActions()) captions << action->text();
    EXPECT_EQ(captions, (QStringList{"&1 s6.q4s", "&2 s5.q4s", "&3 s4.q4s", "&4 s3.q4s", "&5 s2.q4s"}));
    // The entries stand in the File menu between the separators.
    EXPECT_EQ(Child<QMenu>(*w, "MFile")->actions().mid(5, 5), w->RecentFileActions());
}

TEST_F(RecentFilesMenu, AClickOpensTheEntryAndTheOpenSaveTakesItsPlace) {
    auto w = MakeWindow();
    const QString a = WriteQ4s("a.q4s"), b = WriteQ4s("b.q4s");
    Open(*w, a);
    Open(*w, b);
    // b is open and therefore not listed, so the single entry is a and first() below is the one to
    // click.
    ASSERT_EQ(w->RecentFileActions().size(), 1);
    w->RecentFileActions().first()->trigger();
    EXPECT_EQ(w->OpenName(), FullName(a));
    // The two change places: a leaves the list as it is opened from there, and b enters it as it
    // is closed.
    EXPECT_EQ(w->RecentFiles().Entries(), QStringList{FullName(b)});
    EXPECT_TRUE(FileExists(dir_.File("a.tmp")));
    // The working copies follow the switch. That of b is gone, so the click closed b properly
    // before opening a.
    EXPECT_FALSE(FileExists(dir_.File("b.tmp")));
}

TEST_F(RecentFilesMenu, AClickOnTheOpenSaveDoesNothing) {
    auto w = MakeWindow();
    const QString a = WriteQ4s("a.q4s");
    Open(*w, a);
    // Closing puts a on the list. Opening it through the dialog afterwards leaves it there, unlike
    // a click on its entry, which takes it off.
    Child<QAction>(*w, "AFileClose")->trigger();
    Open(*w, a);  // open again: now it is both open and in the list
    FindHero(*w, QStringLiteral("Gorlag"));
    // The unsaved level is the marker: if the click opened the save again, the 55 would be lost,
    // or the editor would ask about the change first.
    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("55"));
    ASSERT_EQ(w->RecentFiles().Entries(), QStringList{FullName(a)});
    w->RecentFileActions().first()->trigger();
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_TRUE(w->Session().HeroLoaded());
    EXPECT_TRUE(Child<QAction>(*w, "AFileSave")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("55"));
}

TEST_F(RecentFilesMenu, ADroppedSaveOpensAsAClickWould) {
    auto w = MakeWindow();
    const QString a = WriteQ4s("a.q4s"), b = WriteQ4s("b.q4s");
    Open(*w, a);
    // The events below refer to this object and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(b)});
    // The events are sent straight to the window, without a mouse. The enter event comes first, as
    // in a real drag, and accepting it is what allows a drop to follow.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    EXPECT_EQ(w->OpenName(), Native(b));
    // The save that was open is closed and listed, just as after a click on an entry.
    EXPECT_EQ(w->RecentFiles().Entries(), QStringList{FullName(a)});
}

// ---- closing the window -----------------------------------------------------------------

class ClosingQuestion : public GuiTest {
protected:
    // Opens the save, loads Gorlag and changes his level to 9.
    std::unique_ptr<TFrmMain> EditedWindow() {
        auto w = MakeWindow();
        Open(*w, WriteQ4s("s.q4s"));
        FindHero(*w, QStringLiteral("Gorlag"));
        Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("9"));
        // Forgets what was recorded while opening and searching, so that Asked() afterwards holds
        // nothing but what closing brings up.
        dialogs_.Clear();
        return w;
    }
    // The unpacked bytes of the save as written by WriteQ4s, for checking that the file was not
    // touched.
    [[nodiscard]] std::vector<unsigned char> Original() const { return BuildSave(ThreeHeroSave()).Bytes; }
    // The bytes expected after the edit: Gorlag is hero 0 of the plan, and his level is the single
    // difference from Original().
    [[nodiscard]] std::vector<unsigned char> WithLevel9() const {
        TSaveSpec plan = ThreeHeroSave();
        plan.Heroes[0].Level = 9;
        return BuildSave(plan).Bytes;
    }
    // The complete expected record: text, kind and the buttons in their order. Comparing it with
    // the whole of Asked() also proves that the question came exactly once.
    [[nodiscard]] std::vector<TScriptedDialogs::TAsked> ExitQuestion() const {
        return {{"Savegame not Saved !\rSave it on exit ?", TMsgKind::Confirm,
                 {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel}}};
    }
};

TEST_F(ClosingQuestion, NoQuestionWithoutChanges) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_FALSE(FileExists(dir_.File("s.tmp")));
}

TEST_F(ClosingQuestion, YesSavesAndCloses) {
    auto w = EditedWindow();
    // The answer has to be queued first, because close() asks its question before it returns.
    dialogs_.Answer(TMsgButton::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(dialogs_.Asked() == ExitQuestion());
    EXPECT_EQ(Decompressed(Path("s.q4s")), WithLevel9());
    EXPECT_FALSE(FileExists(dir_.File("s.tmp")));
}

TEST_F(ClosingQuestion, NoClosesWithoutSaving) {
    auto w = EditedWindow();
    dialogs_.Answer(TMsgButton::No);
    // Leaves through the menu command instead of close(), which shows that both ways ask the same
    // question.
    Child<QAction>(*w, "AProgramExit")->trigger();
    EXPECT_TRUE(dialogs_.Asked() == ExitQuestion());
    EXPECT_FALSE(w->Session().IsOpen());
    EXPECT_EQ(Decompressed(Path("s.q4s")), Original());
    EXPECT_FALSE(FileExists(dir_.File("s.tmp")));
}

TEST_F(ClosingQuestion, CancelKeepsEverything) {
    auto w = EditedWindow();
    dialogs_.Answer(TMsgButton::Cancel);
    // close() returns false when the window refuses to close, which is how Cancel must arrive at
    // the caller.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->Session().HeroLoaded());
    EXPECT_TRUE(Child<QAction>(*w, "AFileSave")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("9"));
    // The save is still open, so its working copy must remain, while the save itself has not been
    // written.
    EXPECT_TRUE(FileExists(dir_.File("s.tmp")));
    EXPECT_EQ(Decompressed(Path("s.q4s")), Original());
}

// Mend: when the save chosen with Yes fails, the window stays open with the
// save, the hero and the flag as they were.
TEST_F(ClosingQuestion, AFailedSaveKeepsTheWindowOpen) {
    auto w = MakeWindow();
    // Opens the working copy directly. Saving then has to create s.q4s beside it, and the folder
    // made under that name below stands in the way.
    Open(*w, WriteTmp("s.tmp"));
    ASSERT_TRUE(QDir().mkdir(Path("s.q4s")));  // the target cannot be written
    FindHero(*w, QStringLiteral("Gorlag"));
    Type(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level"), QStringLiteral("9"));
    dialogs_.Clear();
    dialogs_.Answer(TMsgButton::Yes);
    EXPECT_FALSE(w->close());
    // The first record is the question and the second the error about the failed save. The size is
    // checked first because the next line reads index 1, and further messages are allowed.
    ASSERT_GE(dialogs_.Asked().size(), 2u);
    EXPECT_EQ(dialogs_.Asked()[1].Kind, TMsgKind::Error);
    EXPECT_TRUE(w->Session().IsOpen());
    EXPECT_TRUE(w->Session().HeroLoaded());
    EXPECT_TRUE(Child<QAction>(*w, "AFileSave")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(*Child<ui::THeroPage>(*w, "TabHero"), "Hero1Level")->text(), QStringLiteral("9"));
    // The edit is in the working copy, which is still there.
    EXPECT_EQ(ReadFileBytes(dir_.File("s.tmp")), WithLevel9());
}

// ---- keys ------------------------------------------------------------------------------

TEST_F(MainWindow, CtrlCCopiesWhereTheFocusHoldsSelectableTextAndClosesElsewhere) {
    auto w = MakeWindow();
    w->show();
    // Keyboard focus and shortcuts need an active window, so the key presses must not start before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    auto* pages = Child<QTabWidget>(*w, "PageControl1");
    // Gives the widget the focus, presses Ctrl+C on it and returns what arrived on the clipboard.
    // The caller then checks whether the file is still open.
    const auto pressCtrlC = [](QWidget* focus) {
        focus->setFocus();
        // Without emptying the clipboard, text from the step before could pass for a fresh copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };

    // A field of the General page: the whole field without a selection.
    pages->setCurrentIndex(0);
    auto* mapName = Child<QLabel>(*w, "GMapName");
    // An empty label would equal the emptied clipboard, and the next check would pass without
    // anything being copied.
    ASSERT_FALSE(mapName->text().isEmpty());
    EXPECT_EQ(pressCtrlC(mapName), mapName->text());
    EXPECT_TRUE(w->Session().IsOpen());
    // The heroes list: the current row's name.
    auto* heroes = Child<QTreeWidget>(*w, "HeroesList");
    heroes->setCurrentItem(heroes->topLevelItem(1));
    EXPECT_EQ(pressCtrlC(heroes), QStringLiteral("Mira"));
    EXPECT_TRUE(w->Session().IsOpen());
    // An edit copies its selection.
    pages->setCurrentIndex(3);
    auto* filter = Child<QLineEdit>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "SpellFilter");
    filter->setText(QStringLiteral("Fire"));
    filter->selectAll();
    EXPECT_EQ(pressCtrlC(filter), QStringLiteral("Fire"));
    EXPECT_TRUE(w->Session().IsOpen());
    filter->clear();

    // Elsewhere Ctrl+C closes the file.
    auto* spells = Child<QListWidget>(*Child<ui::THeroMagicPage>(*w, "TabHeroMagic"), "HeroMagic");
    // The returned text does not matter here; the spell list has no text to copy, so the key must
    // reach Close File. Nothing was edited, so the file closes without a question.
    pressCtrlC(spells);
    EXPECT_FALSE(w->Session().IsOpen());
    EXPECT_TRUE(dialogs_.Asked().empty());
    // A disabled command's shortcut does nothing; an enabled one runs.
    const int modalRuns = dialogs_.ModalRuns();
    QTest::keyClick(spells, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs_.ModalRuns(), modalRuns);
    QTest::keyClick(spells, Qt::Key_O, Qt::ControlModifier);
    // The first request came from Open at the start and the second from Ctrl+O.
    EXPECT_EQ(dialogs_.OpenAsked().size(), 2u);
}

TEST_F(MainWindow, FindHeroEndsOnTheHeroesPageAndPagesOfASaveNoLongerOpenShowEmpty) {
    auto w = MakeWindow();
    auto* pages = Child<QTabWidget>(*w, "PageControl1");
    Open(*w, WriteQ4s("s.q4s"));
    // Starts once from General and once from Hero Magic. In the second round Mira is already
    // loaded, and the search must still end on the Heroes page.
    for (const int from : {0, 3}) {
        pages->setCurrentIndex(from);
        FindHero(*w, QStringLiteral("Mira"));
        EXPECT_EQ(pages->currentIndex(), 2) << from;
    }
    // A name that is not found leaves the page as it was.
    pages->setCurrentIndex(0);
    dialogs_.Answer(TMsgButton::Cancel);
    FindHero(*w, QStringLiteral("Nobody"));
    EXPECT_EQ(pages->currentIndex(), 0);

    // Gathers what the hero pages show into one list: edits, class, portrait, spell offset, the 36
    // skill boxes and the checked spells. Texts that are empty are dropped, so an empty list means
    // that nothing of a hero is left.
    const auto shownValues = [&] {
        QStringList shown;
        for (const char* edit : {"Hero1Level", "Hero1Experience", "Hero2SpellPoints"})
            shown << Child<QLineEdit>(*w, edit)->text();
        shown << Child<QComboBox>(*w, "Hero1Class")->currentText() << Child<QLabel>(*w, "HeroPortrait")->text()
              << Child<QLabel>(*w, "HeroSpellsOffset")->text();
        for (int skill = 0; skill < 36; ++skill) shown << SkillBox(*w, skill)->currentText();
        auto* spells = Child<QListWidget>(*w, "HeroMagic");
        for (int i = 0; i < spells->count(); ++i)
            if (spells->item(i)->checkState() == Qt::Checked) shown << spells->item(i)->text();
        shown.removeAll(QString());
        return shown;
    };
    // Another save, Save As and Close: nothing of the earlier hero stays.
    const std::vector<std::function<void()>> leave = {
        [&] { Open(*w, WriteQ4s("other.q4s")); },
        [&] {
            // Queued before the trigger, since the command asks for the file name while it runs.
            dialogs_.AnswerSave(Path("copy.q4s"));
            Child<QAction>(*w, "AFileSaveAs")->trigger();
        },
        [&] { Child<QAction>(*w, "AFileClose")->trigger(); },
    };
    for (std::size_t i = 0; i < leave.size(); ++i) {
        // Every round starts from the same save with Mira loaded, whatever file the round before
        // left open.
        Open(*w, Path("s.q4s"));
        FindHero(*w, QStringLiteral("Mira"));
        // Proves that the fields were filled before the step. Without it, the empty list expected
        // afterwards could come from a hero that never loaded.
        ASSERT_GT(shownValues().size(), 10) << i;
        leave[i]();
        EXPECT_EQ(shownValues(), QStringList()) << i;
    }
}

TEST_F(MainWindow, EveryEditAndBoxHasTheAccessibleNameOfItsLabel) {
    auto w = MakeWindow();
    Open(*w, WriteQ4s("s.q4s"));
    FindHero(*w, QStringLiteral("Gorlag"));
    // Every edit and drop-down list of the window and its dialogs. Screen
    // readers on Windows read the accessible name; on Linux a box's name is
    // its current text, so the name is checked as set.
    QStringList unnamed;
    std::map<QString, QString> spoken;
    QList<QWidget*> fields;
    // The search goes down through all levels, so fields in dialogs that are children of the
    // window are included.
    for (QLineEdit* edit : w->findChildren<QLineEdit*>()) fields << edit;
    for (QComboBox* box : w->findChildren<QComboBox*>()) fields << box;
    for (QWidget* field : fields) {
        const QString name = field->accessibleName();
        // A field without an object name is reported as its parent's name, a slash and its class,
        // so that a failure can still be traced to a place.
        const QString id = field->objectName().isEmpty()
                               ? field->parentWidget()->objectName() + QStringLiteral("/") + field->metaObject()->className()
                               : field->objectName();
        // A name made of blanks counts as missing, because a screen reader would have nothing to
        // say.
        if (name.trimmed().isEmpty()) unnamed << id;
        spoken[id] = name;
    }
    // Joining the names into one text lists every unnamed field in a single failure.
    EXPECT_EQ(unnamed.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(spoken[QStringLiteral("Hero1Level")], QStringLiteral("Level"));
    EXPECT_EQ(spoken[QStringLiteral("Hero2SpellPoints")], QStringLiteral("Current Spell Points"));
    EXPECT_EQ(spoken[QStringLiteral("Hero1Class")], QStringLiteral("Class"));
    EXPECT_EQ(spoken[QStringLiteral("HeroSkill1")], QStringLiteral("Tactics"));
    // The controls count from 1 and the table from 0, so HeroSkill36 belongs to SkillNames[35].
    // The length is passed along, so the conversion does not depend on a closing zero.
    EXPECT_EQ(spoken[QStringLiteral("HeroSkill36")], QString::fromLatin1(SkillNames[35].data(), SkillNames[35].size()));
}

// ---- About ---------------------------------------------------------------------------------

TEST_F(MainWindow, AboutShowsTitleAndVersionBesideTheWindowAndOpensTheReadme) {
    auto w = MakeWindow();
    w->move(120, 80);
    QString title;
    QPoint where;
    bool linkShown = false;
    // This function runs in place of the dialog's modal loop, inside the trigger below. It stores
    // what it sees in the variables outside, and these are checked after the dialog is done.
    dialogs_.AnswerModal([&](QDialog& dialog) {
        // The cast is unchecked. It holds because the command triggered below opens the About box
        // and no other dialog.
        auto& about = static_cast<ui::TFrmAbout&>(dialog);
        title = Child<QLabel>(about, "L1")->text();
        where = about.pos();
        // A label counts as visible only when the window around it is shown, so the dialog has to
        // be shown before the link is examined and clicked.
        about.show();
        auto* link = Child<QLabel>(about, "L3");
        linkShown = link->isVisible();
        QTest::mouseClick(link, Qt::LeftButton);  // as the player clicks it
        about.hide();
        // The value returned stands for the dialog's result, as if the player had accepted it.
        return int(QDialog::Accepted);
    });
    Child<QAction>(*w, "AProgramAbout")->trigger();
    EXPECT_EQ(title, QStringLiteral("Quellmark IV Editor. v.1.0.1.5"));
    // With the window at (120, 80) the box belongs at (270, 130). The check uses the window's
    // actual position, since a window system may place it elsewhere than asked.
    EXPECT_EQ(where, w->pos() + QPoint(150, 50));
    // The link is the project's README, a file that is there.
    EXPECT_TRUE(linkShown);
    // One click must ask for exactly one address. The check stops the test otherwise, because the
    // lines below read the first entry.
    ASSERT_EQ(dialogs_.Urls().size(), 1u);
    EXPECT_TRUE(dialogs_.Urls()[0].isLocalFile());
    EXPECT_EQ(QFileInfo(dialogs_.Urls()[0].toLocalFile()).fileName(), QStringLiteral("README.md"));
    EXPECT_TRUE(QFileInfo(dialogs_.Urls()[0].toLocalFile()).isFile());
    EXPECT_EQ(dialogs_.Urls()[0].toLocalFile(), ui::TFrmAbout::ProjectReadme());
    EXPECT_EQ(Child<ui::TFrmAbout>(*w, "FrmAbout")->windowTitle(), QStringLiteral("About"));

    // An "&" of the caption shows as it is; no version gives a bare " v.".
    w->setWindowTitle(QStringLiteral("Q & A"));
    EXPECT_EQ(ui::TFrmAbout::TitleText(w->windowTitle(), QString()), QStringLiteral("Q & A v."));
}

}  // namespace
}  // namespace q4::test
