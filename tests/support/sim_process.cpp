/*
 * Runs the simulator as a child process and buffers what it writes. Spawn puts its standard output
 * and standard error on pipes; ReadPipes alone empties them, into outText_ and logText_, which the
 * other methods search. Waiting methods loop over ReadPipes against a deadline of their own.
 * WaitExit reaps the child and resets pid_, after which Stop does nothing and WaitExit repeats the
 * stored status.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#ifndef QV880_SIM_EXECUTABLE
#error "QV880_SIM_EXECUTABLE must name the simulator"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever". Less than a whole
// millisecond left counts as expired.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// QV880_SIM names a copy of the simulator when a test runs from outside the build tree.
std::string Program() {
    const char* copy = std::getenv("QV880_SIM");
    return copy && *copy ? copy : QV880_SIM_EXECUTABLE;
}

// Reads what a non-blocking pipe holds; false once it is at its end or broken.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means empty for now with a writer still there; a read of 0 bytes means every
            // write end is closed.
            return n < 0 && errno == EAGAIN;
        }
    }
}

}  // namespace

SimProcess::~SimProcess() {
    // Must come before the closing: Stop still reads the pipes through WaitExit.
    Stop();
    for (const int fd : {out_, err_, exited_}) {
        if (fd >= 0) ::close(fd);
    }
}

bool SimProcess::Start(const std::string& link, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--link", link};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Spawn(arguments) && WaitReady(link);
}

bool SimProcess::Spawn(const std::vector<std::string>& arguments) {
    const auto it = std::find(arguments.begin(), arguments.end(), "--link");
    if (it != arguments.end() && it + 1 != arguments.end()) link_ = *(it + 1);

    int outPipe[2], errPipe[2];
    // With O_CLOEXEC the child keeps only the dup2 copies made below. A stray write end inherited
    // by another child would hold back the end of file that Drain looks for.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    const std::string program = Program();
    // argv only points into program and arguments, so both must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno. The read ends
    // stay in out_ and err_ for the destructor to close.
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    // Readable once the process has ended (Linux 5.3 and later; else the pipes' end stands in).
    exited_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    return true;
}

bool SimProcess::WaitReady(const std::string& link) {
    const std::string expected = "ready " + link + "\n";
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    // Ends at the first complete line, whatever it says, or when the pipe closes or time runs out.
    while (outText_.find('\n') == std::string::npos && out_ >= 0 && RemainingMs(deadline) > 0)
        ReadPipes(RemainingMs(deadline));
    // The line break in expected makes the match exact: "ready /tmp/a" does not pass for
    // "/tmp/ab".
    if (outText_.compare(0, expected.size(), expected) == 0) return true;
    // Fetches any complaint still waiting on standard error, so that error_ can quote it.
    ReadPipes(0);
    error_ = "the simulator did not report ready: " + outText_ + logText_;
    return false;
}

std::string SimProcess::Device() const {
    // Given nullptr, realpath allocates the result, which has to be freed here.
    char* real = ::realpath(link_.c_str(), nullptr);
    if (!real) return {};
    std::string device = real;
    std::free(real);
    return device;
}

void SimProcess::ReadPipes(int milliseconds) {
    // poll() passes over the negative descriptors of what is closed or missing.
    pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {pid_ > 0 ? exited_ : -1, POLLIN, 0}};
    // The process descriptor is left out once pid_ is reset: it stays readable after the end and
    // would make each poll return at once.
    if (fds[0].fd < 0 && fds[1].fd < 0 && fds[2].fd < 0) return;
    if (::poll(fds, 3, milliseconds) < 0) return;
    // Drained without a look at revents, since a non-blocking read of an empty pipe returns
    // immediately.
    if (out_ >= 0 && !Drain(out_, outText_)) {
        ::close(out_);
        out_ = -1;
    }
    if (err_ >= 0 && !Drain(err_, logText_)) {
        ::close(err_);
        err_ = -1;
    }
}

std::string SimProcess::NextLogLine(int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Only nextLine_ moves on; logText_ keeps its whole content, so Log() still sees lines
        // already taken here.
        const std::size_t end = logText_.find('\n', nextLine_);
        if (end != std::string::npos) {
            std::string line = logText_.substr(nextLine_, end - nextLine_);
            nextLine_ = end + 1;
            return line;
        }
        if (err_ < 0 || RemainingMs(deadline) == 0) return {};
        ReadPipes(RemainingMs(deadline));
    }
}

std::vector<SimLogLine> SimProcess::Log() {
    ReadPipes(0);
    return ParseSimLog(logText_);
}

std::vector<std::string> SimProcess::ReceivedChunks() {
    std::vector<std::string> chunks;
    for (const SimLogLine& line : Log()) {
        if (line.direction == "rx") chunks.push_back(line.hex);
    }
    return chunks;
}

void SimProcess::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Exit statuses are 0 or more, so a negative result means it is still running after kWaitMs.
    if (WaitExit() < 0) {
        ::kill(pid_, SIGKILL);
        WaitExit();
    }
}

int SimProcess::WaitExit(int milliseconds) {
    if (pid_ <= 0) return exitStatus_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            // Once reaped, the number may be given to another process, which a later kill() would
            // hit.
            pid_ = -1;
            cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            // A process ended by SIGTERM (15) gives 143.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // What it wrote just before ending can still be in the pipes.
            ReadPipes(0);
            return exitStatus_;
        }
        // Checked after wait4, so even a timeout of 0 reaps a process that has already ended.
        if (RemainingMs(deadline) == 0) return -1;
        // Wakes when the process ends or writes. Without a process descriptor, the closed pipes
        // say it is all but gone, and a short bounded poll waits for it to be reaped.
        if (exited_ >= 0) {
            ReadPipes(RemainingMs(deadline));
        } else if (out_ >= 0 || err_ >= 0) {
            ReadPipes(std::min(RemainingMs(deadline), 50));
        } else {
            ::poll(nullptr, 0, 1);
        }
    }
}

std::string SimProcess::StandardOutput() {
    // Bounded by kWaitMs: if the process is still running then, the text so far is returned.
    WaitExit();
    ReadPipes(0);
    return outText_;
}
