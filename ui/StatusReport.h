#pragma once

#include <QString>

class QStatusBar;

namespace q4::ui {

// Tells the player what the last action did ("Saved demo.q4s; the original
// is kept as demo.q4s.bak", "Learned Fireball for 3 heroes"). Every command
// that changes something tells it here, once, when it has happened; the text
// stays until the next action's. Failures are not told here: their message
// box says what went wrong.
class TStatusReport {
public:
    virtual ~TStatusReport() = default;
    virtual void Tell(const QString& whatHappened) = 0;
};

// The main window's report: its status bar.
class TStatusBarReport final : public TStatusReport {
public:
    explicit TStatusBarReport(QStatusBar& bar) : bar_(bar) {}
    void Tell(const QString& whatHappened) override;

private:
    QStatusBar& bar_;
};

}  // namespace q4::ui
