// Feedback on long work: Open, Save and Save As of a large save show a
// progress dialog whose Cancel loses nothing, and no command starts while
// the work runs.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/gui/GuiFixture.h"
#include "tests/support/GzipFiles.h"
#include "ui/ProgressFeedback.h"
#include "ui/QtEditorDialogs.h"

namespace q4::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::TFrmMain;

constexpr std::size_t kBigSize = 16u << 20;

// The three heroes behind 16 MiB of filler.
TSaveSpec BigSave() {
    TSaveSpec plan = ThreeHeroSave();
    plan.Size = kBigSize;
    return plan;
}

// Compressing 16 MiB takes a while: once for the whole program.
const std::string& BigCompressed() {
    static const TempDir dir;
    static const std::string name = [] {
        const std::string file = dir.File("big.q4s");
        WriteCompressed(file, BuildSave(BigSave()).Bytes);
        return file;
    }();
    return name;
}

ui::TProgressFeedback& Feedback(TFrmMain& window) {
    return *window.findChild<ui::TProgressFeedback*>(QStringLiteral("ProgressFeedback"));
}

// Controls by their object names, as the user knows them.
QAction* Action(TFrmMain& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

QProgressDialog* ProgressDialog(TFrmMain& window) {
    return window.findChild<QProgressDialog*>(QStringLiteral("ProgressDialog"));
}

// Watches the progress dialog while a command runs (a zero timer fires
// whenever the work lets events through), tries to start other commands,
// and clicks Cancel once the dialog has reached atStep (of 1000; never when
// larger).
class TWatcher {
public:
    TWatcher(TFrmMain& window, int atStep) : window_(window), atStep_(atStep) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(0);
    }

    [[nodiscard]] bool DialogSeen() const { return dialogSeen_; }
    [[nodiscard]] bool Cancelled() const { return cancelled_; }
    [[nodiscard]] bool WaitCursorSeen() const { return waitCursorSeen_; }
    // The dialog's title as it showed, and whether the dialog was wide enough
    // for it beside a title bar's buttons.
    [[nodiscard]] const QString& Title() const { return title_; }
    [[nodiscard]] bool TitleFits() const { return titleFits_; }

    // Every command that would touch the session in the middle of the work.
    void TryCommandsWhenSeen() { tryCommands_ = true; }

private:
    void Look() {
        QProgressDialog* dialog = ProgressDialog(window_);
        if (dialog == nullptr || !dialog->isVisible()) return;
        if (!dialogSeen_) {
            dialogSeen_ = true;
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursorSeen_ = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            title_ = dialog->windowTitle();
            titleFits_ = dialog->width() >= dialog->fontMetrics().horizontalAdvance(title_) + 100;
            if (tryCommands_)
                for (const char* name :
                     {"AFileOpen", "AFileSave", "AFileSaveAs", "AFileClose", "AHeroSearch", "AHeroClose"})
                    Action(window_, name)->trigger();
        }
        if (!cancelled_ && dialog->value() >= atStep_) {
            cancelled_ = true;
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        }
    }

    TFrmMain& window_;
    const int atStep_;
    QTimer timer_;
    bool tryCommands_ = false;
    bool dialogSeen_ = false, cancelled_ = false, waitCursorSeen_ = false, titleFits_ = false;
    QString title_;
};

constexpr int kNever = 1001;

class Progress : public GuiTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        Feedback(*window_).SetDelay(0ms);  // the dialog at once
    }

    QString CopyBig(const std::string& name) {
        fs::copy_file(BigCompressed(), dir_.File(name));
        return Path(name);
    }
    // A random step between the first and the last.
    [[nodiscard]] int RandomStep() const {
        std::mt19937 random(GetParam());
        return std::uniform_int_distribution<int>(1, 999)(random);
    }
    [[nodiscard]] std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) names.insert(entry.path().filename().string());
        return names;
    }
    // After the work: the dialog and the wait cursor are gone.
    void ExpectFeedbackGone() {
        EXPECT_EQ(ProgressDialog(*window_), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Feedback(*window_).Busy());
    }

    std::unique_ptr<TFrmMain> window_;
};

TEST_P(Progress, CancelledOpenReturnsToTheSaveThatWasOpen) {
    TFrmMain& w = *window_;
    Open(w, WriteQ4s("small.q4s"));
    ASSERT_TRUE(w.Session().IsOpen());
    const QString big = CopyBig("big.q4s");
    const std::vector<unsigned char> before = ReadFileBytes(big.toStdString());
    {
        TWatcher watcher(w, RandomStep());
        watcher.TryCommandsWhenSeen();
        Open(w, big);
        EXPECT_TRUE(watcher.DialogSeen());
        EXPECT_TRUE(watcher.TitleFits()) << watcher.Title().toStdString();
        EXPECT_FALSE(watcher.Title().contains(QStringLiteral("[*]")));
        EXPECT_TRUE(watcher.WaitCursorSeen());
        EXPECT_TRUE(watcher.Cancelled());
    }
    // The commands tried meanwhile did nothing: no second file dialog.
    EXPECT_EQ(dialogs_.OpenAsked().size(), 2u);
    EXPECT_TRUE(dialogs_.ScriptUsedUp());
    EXPECT_TRUE(dialogs_.Asked().empty());  // a cancel is no failure
    // The big save is made fully before the small one is left: the player
    // is back where they were, and the big one left nothing behind.
    EXPECT_EQ(w.OpenName(), Path("small.q4s"));
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("InFile"))->text(), QDir::toNativeSeparators(Path("small.q4s")));
    EXPECT_TRUE(Action(w, "AFileSaveAs")->isEnabled());
    EXPECT_EQ(Files(), (std::set<std::string>{"small.q4s", "small.tmp", "small.tmp.from", "big.q4s"}));
    EXPECT_EQ(ReadFileBytes(big.toStdString()), before);
    ExpectFeedbackGone();

    // Opened again without a cancel, the save is all there.
    {
        TWatcher watcher(w, kNever);
        Open(w, big);
        EXPECT_TRUE(watcher.DialogSeen());
    }
    ASSERT_TRUE(w.Session().IsOpen());
    EXPECT_EQ(ReadFileBytes(dir_.File("big.tmp")), BuildSave(BigSave()).Bytes);
    ExpectFeedbackGone();
}

TEST_P(Progress, CancelledSaveAndSaveAsKeepTheOldSaveAndTheEdits) {
    TFrmMain& w = *window_;
    const QString big = CopyBig("big.q4s");
    Open(w, big);
    FindHero(w, QStringLiteral("Gorlag"));
    ASSERT_TRUE(w.Session().HeroLoaded());
    Type(w.findChild<QLineEdit*>(QStringLiteral("Hero1Level")), QStringLiteral("12"));
    TSaveSpec edited = BigSave();
    edited.Heroes[0].Level = 12;
    const std::vector<unsigned char> editedBytes = BuildSave(edited).Bytes;
    const std::vector<unsigned char> before = ReadFileBytes(big.toStdString());
    const std::string working = dir_.File("big.tmp");

    {
        TWatcher watcher(w, RandomStep());
        watcher.TryCommandsWhenSeen();
        Action(w, "AFileSave")->trigger();
        EXPECT_TRUE(watcher.Cancelled());
    }
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_TRUE(dialogs_.SaveAsked().empty());  // Save As, tried meanwhile, did nothing
    EXPECT_EQ(ReadFileBytes(big.toStdString()), before);
    EXPECT_EQ(ReadFileBytes(working), editedBytes);  // the hero was stored before compressing
    EXPECT_TRUE(Action(w, "AFileSave")->isEnabled());
    EXPECT_TRUE(w.Session().HeroLoaded());
    // A save that does not complete changes neither the save nor its
    // backup: there is none yet.
    EXPECT_EQ(Files(), (std::set<std::string>{"big.q4s", "big.tmp", "big.tmp.from"}));
    ExpectFeedbackGone();

    {
        TWatcher watcher(w, RandomStep());
        dialogs_.AnswerSave(Path("other.q4s"));
        Action(w, "AFileSaveAs")->trigger();
        EXPECT_TRUE(watcher.Cancelled());
    }
    EXPECT_TRUE(dialogs_.Asked().empty());
    EXPECT_EQ(w.OpenName(), big);
    EXPECT_TRUE(Action(w, "AFileSave")->isEnabled());
    EXPECT_EQ(ReadFileBytes(working), editedBytes);
    EXPECT_EQ(Files(), (std::set<std::string>{"big.q4s", "big.tmp", "big.tmp.from"}));
    ExpectFeedbackGone();

    // Nothing was lost: a save that runs to its end holds the edit.
    {
        TWatcher watcher(w, kNever);
        Action(w, "AFileSave")->trigger();
        EXPECT_TRUE(watcher.DialogSeen());
    }
    EXPECT_FALSE(Action(w, "AFileSave")->isEnabled());
    EXPECT_EQ(Decompressed(big), editedBytes);
    EXPECT_EQ(ReadFileBytes(dir_.File("big.q4s.bak")), before);  // the completed save kept the original
    ExpectFeedbackGone();
}

INSTANTIATE_TEST_SUITE_P(RandomPoints, Progress, ::testing::Values(1u, 2u, 3u));

using QuickWork = GuiTest;

TEST_F(QuickWork, ShowsNoProgressDialog) {
    auto w = MakeWindow();
    EXPECT_EQ(Feedback(*w).Delay(), 500ms);
    TWatcher watcher(*w, kNever);
    Open(*w, WriteQ4s("small.q4s"));
    EXPECT_TRUE(w->Session().IsOpen());
    EXPECT_FALSE(watcher.DialogSeen());
    EXPECT_EQ(ProgressDialog(*w), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A message shown in the middle of long work (a failure while saving, the
// question about a working copy found on Open) has the normal pointer; the
// wait cursor comes back once it is answered.
TEST(QtDialogsDuringWork, MessageShowsTheNormalPointer) {
    ui::TQtEditorDialogs dialogs;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape shown = Qt::WaitCursor;
    QTimer::singleShot(0, [&] {
        shown = QApplication::overrideCursor()->shape();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->buttons().constFirst()->click();
    });
    (void)dialogs.Message("Saving failed", TMsgKind::Error, {TMsgButton::Ok});
    EXPECT_EQ(shown, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

}  // namespace
}  // namespace q4::test
