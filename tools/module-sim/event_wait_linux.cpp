// Linux: ppoll, which waits to the nanosecond, with the timer slack taken down to match.
#include <poll.h>
#include <sys/prctl.h>

#include "tools/module-sim/event_wait.h"

void PrepareForPreciseWaits() {
    // The default slack lets a wake-up come 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int WaitForEvents(int signalFd, int masterFd, bool wantWrite, const timespec* timeout, Readiness& ready) {
    pollfd fds[2] = {
        {signalFd, POLLIN, 0},
        {masterFd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
    };
    const int result = ppoll(fds, 2, timeout, nullptr);
    ready = Readiness{};
    if (result <= 0) return result;
    ready.signalled = (fds[0].revents & POLLIN) != 0;
    ready.readable = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ready.hungUp = (fds[1].revents & (POLLHUP | POLLERR)) != 0;
    return result;
}
