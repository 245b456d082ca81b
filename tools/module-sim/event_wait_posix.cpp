// Other POSIX systems: pselect, which takes a timespec and, unlike poll on macOS, works on
// terminal devices. It cannot tell a hang-up from bytes; the read that follows does.
#include <sys/select.h>

#include <algorithm>

#include "tools/module-sim/event_wait.h"

void PrepareForPreciseWaits() {}

int WaitForEvents(int signalFd, int masterFd, bool wantWrite, const timespec* timeout, Readiness& ready) {
    fd_set readSet;
    fd_set writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_SET(signalFd, &readSet);
    FD_SET(masterFd, &readSet);
    if (wantWrite) FD_SET(masterFd, &writeSet);
    const int result =
        pselect(std::max(signalFd, masterFd) + 1, &readSet, &writeSet, nullptr, timeout, nullptr);
    ready = Readiness{};
    if (result <= 0) return result;
    ready.signalled = FD_ISSET(signalFd, &readSet);
    ready.readable = FD_ISSET(masterFd, &readSet);
    return result;
}
