#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "saved_sets.h"
#include "scratch_dir.h"
#include "settings/settings_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a saver that kills itself `microseconds` after its first save, and waits (at most ten
// seconds) until it is gone. Its process ID when SIGKILL ended it, else 0.
pid_t RunSaverUntilKilled(const std::string& file, long microseconds) {
    // The saver holds the pipe's writing end: the pipe reports its end when the saver is gone.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string delay = std::to_string(microseconds);
    char* const argv[] = {const_cast<char*>(QV880_SETTINGS_SAVER), const_cast<char*>(file.c_str()),
                          const_cast<char*>(delay.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, QV880_SETTINGS_SAVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return 0;
    }
    pollfd gone{pipeFds[0], POLLIN, 0};
    if (::poll(&gone, 1, 10000) != 1) ::kill(pid, SIGTERM);
    ::close(pipeFds[0]);
    int status = 0;
    const bool killed =
        ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return killed ? pid : 0;
}

// Savers killed at random moments, again and again, in the middle of writing, flushing, linking or
// renaming: the file always holds one whole set with every other byte as it was, and nothing of a
// killed saver outlives the next save.
TEST(SaveUnderKill, FileIsOldOrNewAndNothingIsLeftBehind) {
    ScratchDir dir;
    const std::string file = dir.File("IDCode.ini");
    WriteBytes(file, "; kept as it is\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[Other]\r\nkey=value\r\n");
    CSettingsFile settings(file);
    std::string expected[2];
    const Clock::time_point start = Clock::now();
    for (int set : {1, 0}) {
        settings.Save(kSavedSets[set]);
        expected[set] = ReadBytes(file);
    }
    // How long a save takes on this machine, so that a kill can fall anywhere within one.
    const Clock::duration oneSave = (Clock::now() - start) / 2;

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    const auto saveMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count();
    std::uniform_int_distribution<long> withinASave(0, std::max<long>(1, saveMicroseconds));
    for (int kill = 0; kill < 100; ++kill) {
        // The saver dies at a random moment of the save after its first: writing, flushing, linking
        // or renaming.
        const pid_t saver = RunSaverUntilKilled(file, withinASave(random));
        ASSERT_GT(saver, 0) << "the saver did not run until killed";

        const std::string text = ReadBytes(file);
        ASSERT_TRUE(text == expected[0] || text == expected[1])
            << "kill " << kill << ", seed " << seed << ":\n"
            << text;
        // Only a temporary file of the saver just killed may still be there; the next save removes it.
        const std::string itsTemporary = ".IDCode.ini." + std::to_string(saver) + "-";
        for (const std::string& name : dir.Names()) {
            if (name == "IDCode.ini") continue;
            ASSERT_EQ(name.rfind(itsTemporary, 0), 0u)
                << "kill " << kill << ", seed " << seed << ": " << name;
        }
    }
    settings.Save(kSavedSets[0]);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"IDCode.ini"});
}

// What a writer that is gone left is removed; what a live one is still writing is not, nor
// anything not of the saver's naming.
TEST(SaveUnderKill, StaleTemporariesOfDeadWritersAreRemoved) {
    ScratchDir dir;
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string live = std::to_string(::getppid());
    const std::string gone = std::to_string(dead);
    const std::vector<std::string> kept = {"." + live + "-1.tmp",
                                           ".IDCode.ini." + live + "-3.tmp",
                                           ".IDCode.ini." + gone + "-.tmp",
                                           ".IDCode.ini." + gone + "-1.tmp.bak",
                                           ".IDCode.ini.x" + gone + "-1.tmp",
                                           ".other.ini." + gone + "-1.tmp",
                                           "IDCode.ini",
                                           "IDCode.ini." + gone + "-1.tmp"};
    for (const std::string& name : kept) WriteBytes(dir.File(name), "x");
    for (const std::string& name : {".IDCode.ini." + gone + "-0.tmp", ".IDCode.ini." + gone + "-17.tmp"})
        WriteBytes(dir.File(name), "[RFWrite]\r\nFrq=1");

    CSettingsFile(dir.File("IDCode.ini")).Save(kSavedSets[0]);

    std::vector<std::string> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(dir.Names(), sorted);
}

}  // namespace
