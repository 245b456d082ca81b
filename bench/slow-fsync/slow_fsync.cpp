// A preload library that makes every flush to disk slower by QV880_SLOW_FSYNC_MS milliseconds, as
// on an SD card or a busy disk: LD_PRELOAD=libqv880-slow-fsync.so QV880_SLOW_FSYNC_MS=50 PROGRAM.
// With QV880_SLOW_FSYNC_UNDER=FOLDER only the files under FOLDER are slow: the disk the database
// is on, while the serial ports' lock files stay on /run/lock, a memory file system everywhere.
// The benchmark and a test run a station with it; the station never sees the difference but time.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Whether `fd` is a file under `folder`.
bool Under(int fd, const char* folder) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    return std::strncmp(path, folder, std::strlen(folder)) == 0;
}

void Delay(int fd) {
    const char* text = std::getenv("QV880_SLOW_FSYNC_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    if (ms <= 0) return;
    const char* folder = std::getenv("QV880_SLOW_FSYNC_UNDER");
    if (folder && *folder && !Under(fd, folder)) return;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The flush after the delay, with the caller's errno as it was.
int Slowed(int (*next)(int), int fd) {
    const int saved = errno;
    Delay(fd);
    errno = saved;
    return next(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    return Slowed(next, fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = Next<int (*)(int)>("fdatasync");
    return Slowed(next, fd);
}
