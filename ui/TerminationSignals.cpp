#include "ui/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>
#endif

namespace q4::ui {

#ifdef Q_OS_UNIX

namespace {

constexpr std::array kTerminationSignals{SIGTERM, SIGHUP, SIGINT};

// The socket pair: the handler writes into [1], the notifier reads [0].
int g_wakeUp[2] = {-1, -1};
std::array<struct sigaction, kTerminationSignals.size()> g_replaced{};

void OnTerminationSignal(int number) {
    // Only async-signal-safe calls here; the write end never blocks (a full
    // socket already holds a request to end).
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_wakeUp[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(g_wakeUp[0] == -1);  // one object at a time
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_wakeUp) != 0) {
        g_wakeUp[0] = g_wakeUp[1] = -1;
        return;  // the signals keep their default: ending at once
    }
    notifier_ = new QSocketNotifier(g_wakeUp[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::ReadPending);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i)
        ::sigaction(kTerminationSignals[i], &action, &g_replaced[i]);
}

TTerminationSignals::~TTerminationSignals() {
    if (g_wakeUp[0] == -1) return;
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i)
        ::sigaction(kTerminationSignals[i], &g_replaced[i], nullptr);
    delete notifier_;
    ::close(g_wakeUp[0]);
    ::close(g_wakeUp[1]);
    g_wakeUp[0] = g_wakeUp[1] = -1;
}

void TTerminationSignals::ReadPending() {
    unsigned char byte = 0;
    while (::read(g_wakeUp[0], &byte, 1) == 1) emit Received(byte);
}

#else

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {}
TTerminationSignals::~TTerminationSignals() = default;
void TTerminationSignals::ReadPending() {}

#endif

}  // namespace q4::ui
