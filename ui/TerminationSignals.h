#pragma once

#include <QObject>

class QSocketNotifier;

namespace q4::ui {

// SIGTERM, SIGHUP and SIGINT (a shutdown without a session manager, a closed
// terminal, Ctrl+C) as a Qt signal in the event loop, where the editor can
// still store its edits: the handler only writes the signal's number into a
// socket pair (all a handler may safely do), and a notifier reads it. One
// object at a time; it restores the handlers it replaced when it goes. On
// systems without these signals it never emits.
class TTerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

signals:
    void Received(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace q4::ui
