#include "ui/ProgressFeedback.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QWidget>

#include "model/EditingSession.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

// The dialog counts in thousandths of the input: a save's size may pass the
// range of the int that QProgressBar takes.
constexpr int kSteps = 1000;
// How often the window gets to repaint while the work runs.
constexpr qint64 kEventIntervalMs = 25;

QString WorkLabel(TProgressFeedback::TWork work, const std::string& fileName) {
    const QString shown = QFileInfo(FromFileSystem(fileName)).fileName();
    switch (work) {
        case TProgressFeedback::TWork::Opening: return QStringLiteral("Opening %1 ...").arg(shown);
        case TProgressFeedback::TWork::Saving: return QStringLiteral("Saving %1 ...").arg(shown);
        case TProgressFeedback::TWork::Searching: break;
    }
    return {};
}

}  // namespace

TProgressFeedback::TProgressFeedback(TEditingSession& session, QWidget& window)
    : QObject(&window), session_(session), window_(window) {
    setObjectName(QStringLiteral("ProgressFeedback"));
}

TProgressFeedback::TScope::TScope(TProgressFeedback& owner, TWork work, const std::string& fileName)
    : owner_(owner), label_(WorkLabel(work, fileName)), wasBusy_(owner.busy_), previous_(owner.session_.OnProgress) {
    owner_.busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    started_.start();
    lastEvents_.start();
    if (!label_.isEmpty())
        owner_.session_.OnProgress = [this](std::uint64_t done, std::uint64_t total) { return Progress(done, total); };
}

TProgressFeedback::TScope::~TScope() {
    owner_.session_.OnProgress = std::move(previous_);
    dialog_.reset();
    QApplication::restoreOverrideCursor();
    owner_.busy_ = wasBusy_;
}

void TProgressFeedback::TScope::ShowDialog() {
    dialog_ = std::make_unique<QProgressDialog>(label_, QStringLiteral("Cancel"), 0, kSteps, &owner_.window_);
    dialog_->setObjectName(QStringLiteral("ProgressDialog"));
    // The window's title without the modified mark, never cut: the dialog is
    // at least as wide as its title with the title bar's buttons.
    QString title = owner_.window_.windowTitle();
    title.remove(QStringLiteral("[*]"));
    dialog_->setWindowTitle(title);
    constexpr int kTitleBarButtons = 120;
    dialog_->setMinimumWidth(dialog_->fontMetrics().horizontalAdvance(title) + kTitleBarButtons);
    // Window-modal: while it shows, the window takes no input, so no other
    // command starts in the middle of this one.
    dialog_->setWindowModality(Qt::WindowModal);
    // Reaching the end must neither hide the dialog nor forget a Cancel.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    dialog_->show();
}

bool TProgressFeedback::TScope::Progress(std::uint64_t done, std::uint64_t total) {
    if (!dialog_ && started_.elapsed() >= owner_.delay_.count()) ShowDialog();
    bool stepped = false;
    if (dialog_) {
        const int step = total == 0 ? 0 : static_cast<int>(done * kSteps / total);
        stepped = step != dialog_->value();
        dialog_->setValue(step);
    }
    if (stepped || lastEvents_.elapsed() >= kEventIntervalMs) {
        // The window repaints. Until the dialog shows, nothing blocks the
        // window yet, so the user's input waits; once it shows, its Cancel
        // is clicked here.
        QCoreApplication::processEvents(dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        lastEvents_.restart();
    }
    return dialog_ == nullptr || !dialog_->wasCanceled();
}

TNormalCursor::TNormalCursor() : overridden_(QApplication::overrideCursor() != nullptr) {
    if (overridden_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TNormalCursor::~TNormalCursor() {
    if (overridden_) QApplication::restoreOverrideCursor();
}

}  // namespace q4::ui
