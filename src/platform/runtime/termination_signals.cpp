#include "platform/runtime/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

#include "platform/runtime/program.h"

namespace qinglan::platform {
namespace {

// The signal handler's only work: one byte into this pipe, which a thread of
// its own watches.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char signalled = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &signalled, 1);
    errno = saved;
}

// Ends the program at each byte. The UI thread may be waiting for minutes on
// the network (a provider's reply, an engine that stopped answering), so the
// end does not wait for it; an end held back by an extraction has its cancel
// carried over to the UI thread, which the extraction keeps running.
void WatchSignalPipe() {
    for (;;) {
        pollfd watched{signalPipe[0], POLLIN, 0};
        if (::poll(&watched, 1, -1) < 0 && errno != EINTR) return;
        char signalled = 0;
        if (::read(signalPipe[0], &signalled, 1) == 1) EndProgram(0);
    }
}

}  // namespace

void EndProgramOnTerminationSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (!StartThread(WatchSignalPipe)) {
        // Without a thread, the UI thread reads the pipe when it is free.
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { EndProgram(0); });
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the program was started to ignore (nohup, a background
        // job's Ctrl+C) stays ignored.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace qinglan::platform
