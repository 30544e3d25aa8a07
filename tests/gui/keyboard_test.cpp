// The editor driven by the keyboard alone, with the real dialogs and the demo
// save: find a hero, change a skill, undo it, redo it, Check All, save. It
// runs offscreen with the other GUI tests, and on a real display server too:
//   QT_QPA_PLATFORM=xcb xvfb-run build/tests/gui/keyboard_test
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "tests/gui/GuiFixture.h"
#include "ui/QtEditorDialogs.h"

namespace q4::test {
namespace {

// Where the application sends a key the user presses: an open popup (the
// search's completions) first, else the focus widget of a modal dialog or of
// the window.
QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->focusWidget()) return modal->focusWidget();
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), static_cast<Qt::Key>(key), modifiers);
}

void Write(const QString& text) {
    for (const QChar c : text) QTest::keyClick(KeyTarget(), c.toLatin1());
}

// Presses Tab until the focus is on the widget named name (at most limit
// times); true when it got there.
bool TabTo(const QString& name, int limit = 80) {
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == name) return true;
        Press(Qt::Key_Tab);
    }
    return false;
}

// Tabs to the page control's tabs, then the arrow keys to the page.
bool ShowPage(QTabWidget& pages, int index) {
    if (!TabTo(QStringLiteral("qt_tabwidget_tabbar"))) return false;
    for (int i = 0; i < 4 && pages.currentIndex() != index; ++i)
        Press(pages.currentIndex() < index ? Qt::Key_Right : Qt::Key_Left);
    return pages.currentIndex() == index;
}

class Keyboard : public GuiTest {};

TEST_F(Keyboard, FindAHeroChangeASkillUndoRedoCheckAllAndSave) {
    const QString save = Path("demo.q4s");
    ASSERT_TRUE(QFile::copy(QStringLiteral(Q4_SOURCE_DIR "/examples/demo.q4s"), save));
    ui::TQtEditorDialogs realDialogs;
    ui::TFrmMain window(realDialogs);
    realDialogs.SetParentWindow(&window);
    window.OpenStartupArgument(save);
    ASSERT_TRUE(ShowActive(window));

    // Find Hero: the name typed into the search dialog, one Return. Should
    // the dialog stay open, it is closed after a while so the test fails
    // rather than waits.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        Write(QStringLiteral("aldric thorne"));
        Press(Qt::Key_Return);

    });
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "still open: " << modal->objectName().toStdString() << " focus "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
            modal->close();
        }
    });
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(window.Session().Anchors().CurHeroName, "Aldric Thorne");

    // A window system gives the activation back when the dialog closes; the
    // offscreen platform needs to be told.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // To the Heroes page through the page control's tabs.
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_TRUE(ShowPage(*pages, 2));
    ASSERT_TRUE(TabTo(QStringLiteral("HeroSkill1")));
    auto* tactics = window.findChild<QComboBox*>(QStringLiteral("HeroSkill1"));
    ASSERT_EQ(tactics->currentIndex(), 3);  // Advanced
    Press(Qt::Key_Down);
    EXPECT_EQ(tactics->currentIndex(), 4);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tactics->currentIndex(), 3);
    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(tactics->currentIndex(), 4);

    // The Hero Magic page's Check All.
    ASSERT_TRUE(ShowPage(*pages, 3));
    ASSERT_TRUE(TabTo(QStringLiteral("HeroMagicBtnCheckAll")));
    Press(Qt::Key_Space);
    for (const TSpellRecord& spell : window.Session().Spells()) ASSERT_EQ(spell.Checked, 1) << spell.Number;

    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window.Session().Unsaved());

    // The saved file holds the changes.
    window.close();
    auto check = MakeWindow();
    Open(*check, save);
    FindHero(*check, QStringLiteral("Aldric Thorne"));
    EXPECT_EQ(check->Session().Values().SkillItems[0], 4);
    for (const TSpellRecord& spell : check->Session().Spells()) EXPECT_EQ(spell.Checked, 1) << spell.Number;
}

}  // namespace
}  // namespace q4::test
