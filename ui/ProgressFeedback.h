#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "storage/WorkingCopy.h"

class QProgressDialog;
class QWidget;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// Feedback while a command works on a save: a wait cursor at once, and for
// work that reports its progress (decompressing on Open, compressing on
// Save and Save As) a window-modal progress dialog with Cancel once the work
// has taken longer than Delay(). Both of those cancel without losing
// anything: the session deletes the working copy it was making, or the
// temporary file it was compressing into.
//
// The window keeps repainting meanwhile: events are processed from the
// progress callback. Until the dialog shows, user input waits in the queue;
// once it shows, its modality keeps input away from the window. Busy() is
// the window's guard against a command started in between.
//
// One per main window, as its child named "ProgressFeedback"; a command
// creates a TScope for its duration.
class TProgressFeedback final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDelay{500};

    TProgressFeedback(TEditingSession& session, QWidget& window);

    [[nodiscard]] bool Busy() const { return busy_; }
    [[nodiscard]] std::chrono::milliseconds Delay() const { return delay_; }
    // How long work runs before the progress dialog shows (tests show it at once).
    void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    // What a command is doing. Opening and Saving report their progress;
    // the hero search and scan read the file without reporting a position,
    // so Searching shows the wait cursor only.
    enum class TWork { Opening, Saving, Searching };

    // The feedback for one piece of work on the file fileName (in the file
    // system's encoding; shown without its folder).
    class TScope {
    public:
        TScope(TProgressFeedback& owner, TWork work, const std::string& fileName = {});
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        // The session's OnProgress: false cancels.
        bool Progress(std::uint64_t done, std::uint64_t total);
        void ShowDialog();

        TProgressFeedback& owner_;
        QString label_;  // empty: no dialog
        const bool wasBusy_;
        TProgress previous_;
        QElapsedTimer started_, lastEvents_;
        std::unique_ptr<QProgressDialog> dialog_;
    };

private:
    TEditingSession& session_;
    QWidget& window_;
    std::chrono::milliseconds delay_ = kDefaultDelay;
    bool busy_ = false;
};

// A question or message asked in the middle of long work (a working copy
// found on Open, a failure while saving) gets the normal pointer back for as
// long as it shows.
class TNormalCursor {
public:
    TNormalCursor();
    ~TNormalCursor();
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;

private:
    bool overridden_ = false;
};

}  // namespace q4::ui
