// qv880-sim: plays a QV880-232 module on a pseudo-terminal for tests, demos and benchmarks.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv880_version.h"
#include "tools/module-sim/pty_link.h"
#include "tools/module-sim/sim_loop.h"
#include "tools/module-sim/sim_options.h"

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

    // Signals end the loop through a descriptor, so they are seen between two steps and the link is
    // always removed. A shell starts background jobs with SIGINT ignored, and an ignored signal never
    // reaches a signalfd: restore the default first (it stays blocked, so it cannot kill us).
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        signal(s, SIG_DFL);
        sigaddset(&endSignals, s);
    }
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    int signalFd = signalfd(-1, &endSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::fprintf(stderr, "%s: signalfd: %s\n", program.c_str(), std::strerror(errno));
        return 1;
    }

    // Byte pacing wants its deadlines met to the microsecond, not within the default 50 us slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    std::string error;
    auto link = PtyLink::Create(options.linkPath, error);
    if (!link) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    std::printf("ready %s\n", options.linkPath.c_str());
    std::fflush(stdout);

    return SimLoop(options, *link, signalFd).Run();
}
