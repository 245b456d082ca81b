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
#include <thread>
#include <vector>

#include "saved_sets.h"
#include "scratch_dir.h"
#include "settings/settings_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A running saver: its process, and its report of each save done.
struct Saver {
    pid_t pid = -1;
    int saves = -1;

    // Waits (at most ten seconds) for the next save to end.
    bool NextSave() const {
        pollfd ready{saves, POLLIN, 0};
        char byte;
        return ::poll(&ready, 1, 10000) == 1 && ::read(saves, &byte, 1) == 1;
    }
    void Kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(saves);
    }
};

Saver StartSaver(const std::string& file) {
    Saver saver;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return saver;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* const argv[] = {const_cast<char*>(QV880_SETTINGS_SAVER), const_cast<char*>(file.c_str()), nullptr};
    const int spawned = ::posix_spawn(&saver.pid, QV880_SETTINGS_SAVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    saver.saves = pipeFds[0];
    if (spawned != 0) {
        ::close(saver.saves);
        saver.pid = -1;
    }
    return saver;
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
    std::uniform_real_distribution<double> withinASave(0.0, 1.0);
    for (int kill = 0; kill < 100; ++kill) {
        Saver saver = StartSaver(file);
        ASSERT_GT(saver.pid, 0) << "the saver did not start";
        // The kill falls at a random moment of the save after the first: writing, flushing, linking
        // or renaming. That wait is the point of the test.
        const bool saving = saver.NextSave();
        if (saving) std::this_thread::sleep_for(oneSave * withinASave(random));
        saver.Kill();
        ASSERT_TRUE(saving) << "the saver did not save";

        const std::string text = ReadBytes(file);
        ASSERT_TRUE(text == expected[0] || text == expected[1])
            << "kill " << kill << ", seed " << seed << ":\n"
            << text;
        // Only a temporary file of the saver just killed may still be there; the next save removes it.
        const std::string itsTemporary = ".IDCode.ini." + std::to_string(saver.pid) + "-";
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
