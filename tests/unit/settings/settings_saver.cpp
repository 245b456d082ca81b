// Saves the two sets of saved_sets.h in turn through the settings file, without end, and kills
// itself with SIGKILL the given number of microseconds after its first save: at a moment somewhere
// inside a later save, which the test that starts it chooses at random.
// Usage: settings_saver FILE MICROSECONDS
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "saved_sets.h"
#include "settings/settings_file.h"

namespace {

void KillSelf(int) { ::kill(::getpid(), SIGKILL); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    CSettingsFile file(argv[1]);
    const long microseconds = std::max(1L, std::atol(argv[2]));  // 0 would not start the timer
    file.Save(kSavedSets[0]);

    ::signal(SIGALRM, KillSelf);
    itimerval timer{};
    timer.it_value.tv_sec = microseconds / 1000000;
    timer.it_value.tv_usec = microseconds % 1000000;
    if (::setitimer(ITIMER_REAL, &timer, nullptr) != 0) return 1;
    for (unsigned i = 1;; ++i) file.Save(kSavedSets[i % 2]);
}
