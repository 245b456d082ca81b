// qv880-sim: plays a QV880-232 module on a pseudo-terminal for tests, demos and benchmarks.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv880_version.h"
#include "tools/module-sim/event_wait.h"
#include "tools/module-sim/pty_link.h"
#include "tools/module-sim/sim_loop.h"
#include "tools/module-sim/sim_options.h"

namespace {

int endSignalPipe = -1;

// Async-signal-safe: one byte into the self-pipe, which the loop waits on.
extern "C" void OnEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    (void)!write(endSignalPipe, &byte, 1);
    errno = savedErrno;
}

// Signals end the loop through a pipe, so they are seen between two steps and the link is always
// removed. A handler of our own also replaces the SIG_IGN that a shell gives background jobs for
// SIGINT. SA_RESTART keeps reads and writes going; the wait itself returns, and sees the pipe.
int EndSignalDescriptor(std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    endSignalPipe = fds[1];
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    return fds[0];
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "qv880-sim";
    program = program.substr(program.find_last_of('/') + 1);
    ParsedOptions parsed = ParseSimOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(),
                     program.c_str());
        return kSimUsageStatus;
    }
    const SimOptions& options = parsed.options;
    if (options.help) {
        std::fputs(SimUsageText(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qv880-sim %s\n", kQv880Version);
        return 0;
    }

    std::string error;
    const int signalFd = EndSignalDescriptor(error);
    if (signalFd < 0) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    PrepareForPreciseWaits();

    auto link = PtyLink::Create(options.linkPath, error);
    if (!link) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    std::printf("ready %s\n", options.linkPath.c_str());
    std::fflush(stdout);

    return SimLoop(options, *link, signalFd).Run();
}
