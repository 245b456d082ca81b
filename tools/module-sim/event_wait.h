// How the simulator's loop waits: for an ending signal (on the self-pipe), for bytes from the PC,
// for room to write, or for the next deadline. One implementation per system (event_wait_*.cpp),
// chosen in CMake.
#pragma once

#include <ctime>

struct Readiness {
    bool signalled = false;  // the self-pipe has a byte: a signal asked us to end
    bool readable = false;   // the master has bytes, or has hung up: the next read tells which
    bool hungUp = false;     // the system said the master hung up (where it can tell)
};

// Makes timed waits as precise as the system allows: byte pacing wants its deadlines met to the
// microsecond.
void PrepareForPreciseWaits();

// Waits until `signalFd` or `masterFd` is readable, `masterFd` is writable (with `wantWrite`), or
// `timeout` (nullptr: no limit) has passed. 0 or more on success; -1 with errno on failure (EINTR
// when a signal came in).
int WaitForEvents(int signalFd, int masterFd, bool wantWrite, const timespec* timeout, Readiness& ready);
