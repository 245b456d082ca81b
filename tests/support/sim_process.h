// The module simulator as a child process, for every test and benchmark that needs a module: its
// pseudo-terminal linked at a given path, its standard output and its log on pipes read without
// blocking, and every wait bounded. Plain POSIX, so tests with and without Qt use the same one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/sim_log.h"

class SimProcess {
public:
    static constexpr int kWaitMs = 5000;  // for anything that should happen at once

    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with its pty linked at `link` and the options, and waits for it to say
    // it is ready. False, with the reason in error(), when it does not come up.
    bool Start(const std::string& link, const std::vector<std::string>& options = {});
    // Starts it with exactly these arguments and does not wait.
    bool Spawn(const std::vector<std::string>& arguments);
    // Waits for "ready LINK" on standard output, by default the link of its --link argument.
    bool WaitReady(const std::string& link);
    bool WaitReady() { return WaitReady(link_); }

    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    const std::string& link() const { return link_; }
    // The device behind the link, every symbolic link resolved; empty when there is none.
    std::string Device() const;

    // The next log line not yet taken, as written, waiting for it; empty when none comes in time.
    std::string NextLogLine(int milliseconds = kWaitMs);
    // Takes in what it has written so far. A long run calls this now and then, so that the
    // simulator never blocks on a full pipe.
    void Collect() { ReadPipes(0); }
    // Every log line so far (what has arrived; nothing is waited for).
    std::vector<SimLogLine> Log();
    // Every byte received ("rx") or sent ("tx") so far, as hex with single blanks between.
    std::string Bytes(const std::string& direction) { return JoinedHex(Log(), direction); }
    // The bytes of each "rx" line so far, one entry per line.
    std::vector<std::string> ReceivedChunks();

    // Ends it with SIGTERM (SIGKILL if that does not end it in time) and waits for it.
    void Stop();
    // Waits for it to end on its own; its exit status, 128 + the signal that killed it, or -1 when
    // it did not end in time.
    int WaitExit(int milliseconds = kWaitMs);
    // The CPU time it used, once WaitExit has seen it end.
    double CpuSeconds() const { return cpuSeconds_; }
    // Everything it wrote to standard output, once it has ended.
    std::string StandardOutput();

private:
    // Moves whatever the pipes hold into the buffers; waits up to `milliseconds` for them to bring
    // something or for the process to end.
    void ReadPipes(int milliseconds);

    std::string link_;
    std::string error_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    double cpuSeconds_ = -1;
    int out_ = -1;
    int err_ = -1;
    int exited_ = -1;  // a descriptor of the process, readable once it has ended
    std::string outText_;
    std::string logText_;
    std::size_t nextLine_ = 0;  // where NextLogLine goes on in logText_
};
