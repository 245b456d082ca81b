#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <csignal>

#include "serial/termination_signal.h"

namespace {

// A signal handler can reach nothing but globals, so the write end of every instance's pipe is
// registered here; the handler writes to each, and each instance's event loop reads its own end.
constexpr int kMaxInstances = 8;
std::atomic<int> g_writeEnds[kMaxInstances] = {-1, -1, -1, -1, -1, -1, -1, -1};
// Instances with the handlers installed; the last to go puts the defaults back.
int g_installed = 0;

extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    for (const std::atomic<int>& end : g_writeEnds) {
        const int fd = end.load();
        if (fd < 0) continue;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

}  // namespace

struct TerminationSignal::Pipe {
    int ends[2] = {-1, -1};
    int slot = -1;
};

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent), pipe_(std::make_unique<Pipe>()) {
    int* ends = pipe_->ends;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    // Set apart from socketpair: macOS has no SOCK_CLOEXEC. The write end must never block the
    // handler, whatever piles up unread.
    for (const int fd : pipe_->ends) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    for (int slot = 0; slot < kMaxInstances && pipe_->slot < 0; ++slot) {
        int free = -1;
        if (g_writeEnds[slot].compare_exchange_strong(free, ends[1])) pipe_->slot = slot;
    }
    if (pipe_->slot < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ends[0] = ends[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(pipe_->ends[0], &byte, 1);
        emit received();
    });
    if (g_installed++ == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
}

TerminationSignal::~TerminationSignal() {
    if (!notifier_) return;
    if (--g_installed == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    }
    g_writeEnds[pipe_->slot].store(-1);
    delete notifier_;
    ::close(pipe_->ends[0]);
    ::close(pipe_->ends[1]);
}
