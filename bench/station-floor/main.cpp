// The least any station can do for a module, on the same simulators as bench/station.sh: watch a
// folder for links, open each port as its link appears, and read the set, write it with a new local
// ID and the bench's profile, and read it back, for every module at once on one epoll loop. No
// journal, no database, no lock file, no framework: what is left is the line and the kernel.
//
// Prints a line for each module as it ends: the milliseconds from its link's appearance (the inotify
// event, or the first scan for a link that was there before) to the read-back that matched, and its
// link, "45.973 /tmp/x/mod1"; or "FAIL /tmp/x/mod1: what went wrong". Ends after N modules with the
// CPU they took on standard error. Exit status 1 when a module failed, 64 on a bad command line.
//
// qv880-station-floor --watch 'FOLDER/GLOB' --modules N
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kWriteHead = 0xF8;
constexpr uint8_t kReadRequest = 0xC8;
constexpr uint8_t kReadHead = 0xC9;
constexpr std::size_t kFrameLength = 13;
// How long a module may take to answer one message, as the station allows it.
constexpr double kReplyLimitMs = 1500;

// The bench's profile (433M, 433.5 MHz, target 7, 11 dBm) at its places in the 11 parameter bytes:
// power code 5 at byte 1, frequency code (433.5 - 430) * 10 = 35 at bytes 2 and 3, target 7 at 6
// and 7, band code 2 at byte 10. Bytes 4 and 5 take the local ID; the UART rate, the RF rate and the
// UART format (0, 8, 9) stay as the module holds them.
constexpr std::size_t kPower = 1, kFrequency = 2, kLocalId = 4, kTarget = 6, kBand = 10;

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

uint8_t Checksum(const uint8_t* parameters11) {
    unsigned sum = 0;
    for (int i = 0; i < 11; ++i) sum += parameters11[i];
    return static_cast<uint8_t>(sum);
}

enum class Step { kReadSet, kWrite, kReadBack };

struct Module {
    std::string link;
    int fd = -1;
    double appearedMs = 0;
    double deadlineMs = 0;
    Step step = Step::kReadSet;
    std::vector<uint8_t> received;
    std::array<uint8_t, 11> written{};
};

class Floor {
public:
    Floor(std::string folder, std::string glob, int modules)
        : folder_(std::move(folder)), glob_(std::move(glob)), wanted_(modules) {}

    int Run() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (epoll_ < 0 || inotify_ < 0 ||
            inotify_add_watch(inotify_, folder_.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            std::fprintf(stderr, "qv880-station-floor: watching %s: %s\n", folder_.c_str(),
                         std::strerror(errno));
            return 1;
        }
        Watch(inotify_, nullptr);
        // Links made before the watch began are taken as they are found.
        if (DIR* dir = opendir(folder_.c_str())) {
            const double now = NowMs();
            while (const dirent* entry = readdir(dir)) Appeared(entry->d_name, now);
            closedir(dir);
        }
        std::fprintf(stderr, "qv880-station-floor: waiting for modules\n");
        const double setUpCpuMs = CpuMs();

        while (done_ < wanted_) {
            std::array<epoll_event, 64> events;
            const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), WaitMs());
            if (n < 0 && errno != EINTR) {
                std::fprintf(stderr, "qv880-station-floor: epoll_wait: %s\n", std::strerror(errno));
                return 1;
            }
            for (int i = 0; i < n; ++i) {
                Module* module = static_cast<Module*>(events[i].data.ptr);
                if (module == nullptr) {
                    ReadEvents();
                } else {
                    Readable(*module);
                }
            }
            ExpireDeadlines();
        }

        // The CPU the modules took, without the program's start.
        std::fprintf(stderr, "qv880-station-floor: %d modules, %d failed, CPU %.3f ms\n", done_, failed_,
                     CpuMs() - setUpCpuMs);
        return failed_ == 0 ? 0 : 1;
    }

private:
    void Watch(int fd, Module* module) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = module;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }

    void ReadEvents() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = read(inotify_, buffer, sizeof buffer);
            const double now = NowMs();
            if (length <= 0) return;
            for (ssize_t at = 0; at < length;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) Appeared(event->name, now);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // A name in the folder: a module when it matches and is not in hand already.
    void Appeared(const char* name, double now) {
        if (fnmatch(glob_.c_str(), name, FNM_PERIOD) != 0) return;
        const std::string link = folder_ + "/" + name;
        for (const auto& entry : modules_) {
            if (entry.second->link == link) return;
        }
        auto module = std::make_unique<Module>();
        module->link = link;
        module->appearedMs = now;
        char device[PATH_MAX];
        if (realpath(link.c_str(), device) == nullptr) return;  // gone again before it was opened
        module->fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (module->fd < 0)
            return Fail(*module, std::string("opening ") + device + ": " + std::strerror(errno));
        termios tio{};
        if (tcgetattr(module->fd, &tio) != 0)
            return Fail(*module, std::string("tcgetattr: ") + std::strerror(errno));
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        if (tcsetattr(module->fd, TCSANOW, &tio) != 0)
            return Fail(*module, std::string("tcsetattr: ") + std::strerror(errno));
        tcflush(module->fd, TCIFLUSH);
        Module& held = *module;
        modules_[module->fd] = std::move(module);
        Watch(held.fd, &held);
        Send(held, &kReadRequest, 1);
    }

    void Send(Module& module, const uint8_t* bytes, std::size_t count) {
        module.received.clear();
        module.deadlineMs = NowMs() + kReplyLimitMs;
        const ssize_t sent = write(module.fd, bytes, count);
        if (sent != static_cast<ssize_t>(count)) {
            End(module, "the port took " + std::to_string(sent) + " of " + std::to_string(count) + " bytes");
        }
    }

    void Readable(Module& module) {
        uint8_t buffer[64];
        ssize_t length;
        while ((length = read(module.fd, buffer, sizeof buffer)) > 0) {
            module.received.insert(module.received.end(), buffer, buffer + length);
        }
        if (length < 0 && errno != EAGAIN) return End(module, std::string("read: ") + std::strerror(errno));
        if (length == 0) return End(module, "hung up");

        const std::vector<uint8_t>& in = module.received;
        if (module.step == Step::kWrite) {
            if (in.size() < 2) return;
            if (in[0] != 'O' || in[1] != 'K') return End(module, "no acknowledgement");
            module.step = Step::kReadBack;
            return Send(module, &kReadRequest, 1);
        }
        if (in.size() < kFrameLength) return;
        if (in[0] != kReadHead || Checksum(&in[1]) != in[12]) return End(module, "a bad read response");
        if (module.step == Step::kReadSet) {
            std::array<uint8_t, kFrameLength> frame{};
            frame[0] = kWriteHead;
            std::copy(in.begin() + 1, in.begin() + 12, frame.begin() + 1);
            uint8_t* p = &frame[1];
            const unsigned id = nextId_++;
            p[kPower] = 5;
            p[kFrequency] = 0;
            p[kFrequency + 1] = 35;
            p[kLocalId] = static_cast<uint8_t>(id >> 8);
            p[kLocalId + 1] = static_cast<uint8_t>(id);
            p[kTarget] = 0;
            p[kTarget + 1] = 7;
            p[kBand] = 2;
            frame[12] = Checksum(p);
            std::copy(p, p + 11, module.written.begin());
            module.step = Step::kWrite;
            return Send(module, frame.data(), frame.size());
        }
        if (!std::equal(module.written.begin(), module.written.end(), in.begin() + 1)) {
            return End(module, "the read-back differs from what was written");
        }
        End(module, "");
    }

    // A module's end, verified when `failure` is empty.
    void End(Module& module, const std::string& failure) {
        if (failure.empty()) {
            std::printf("%.3f %s\n", NowMs() - module.appearedMs, module.link.c_str());
            std::fflush(stdout);
            ++done_;
        } else {
            Fail(module, failure);
        }
        const int fd = module.fd;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        modules_.erase(fd);
    }

    void Fail(const Module& module, const std::string& what) {
        std::printf("FAIL %s: %s\n", module.link.c_str(), what.c_str());
        std::fflush(stdout);
        ++done_;
        ++failed_;
        if (module.fd >= 0 && modules_.count(module.fd) == 0) close(module.fd);
    }

    int WaitMs() const {
        if (modules_.empty()) return -1;
        double earliest = modules_.begin()->second->deadlineMs;
        for (const auto& entry : modules_) earliest = std::min(earliest, entry.second->deadlineMs);
        const double left = earliest - NowMs();
        return left <= 0 ? 0 : static_cast<int>(left) + 1;
    }

    void ExpireDeadlines() {
        const double now = NowMs();
        std::vector<Module*> late;
        for (const auto& entry : modules_) {
            if (entry.second->deadlineMs <= now) late.push_back(entry.second.get());
        }
        for (Module* module : late) End(*module, "no reply within the limit");
    }

    const std::string folder_;
    const std::string glob_;
    const int wanted_;
    int epoll_ = -1;
    int inotify_ = -1;
    int done_ = 0;
    int failed_ = 0;
    unsigned nextId_ = 1;
    std::map<int, std::unique_ptr<Module>> modules_;  // by descriptor
};

int Usage() {
    std::fprintf(stderr, "usage: qv880-station-floor --watch 'FOLDER/GLOB' --modules N\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern;
    int modules = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--watch") {
            pattern = argv[i + 1];
        } else if (option == "--modules") {
            modules = std::atoi(argv[i + 1]);
        } else {
            return Usage();
        }
    }
    const std::size_t slash = pattern.rfind('/');
    if (argc % 2 == 0 || modules <= 0 || slash == std::string::npos || slash + 1 == pattern.size())
        return Usage();
    return Floor(pattern.substr(0, slash), pattern.substr(slash + 1), modules).Run();
}
