// Serial ports on POSIX systems: COM numbers count the machine's USB serial adapters, devices are
// files whose group may use them.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "serial/port_names.h"
#include "serial/port_system.h"

std::string UnpinnedComDevice(int port, const std::function<const std::vector<std::string>&()>& adapters) {
    if (port < 1) return "";
    const std::vector<std::string>& found = adapters();
    if (static_cast<std::size_t>(port) > found.size()) return "";
    return found[static_cast<std::size_t>(port) - 1];
}

std::string RealDevicePath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool AccessDenied(const std::string& device) {
    return ::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

std::string DeviceGroup(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) == 0) {
        if (const group* g = ::getgrgid(st.st_gid)) return g->gr_name;
    }
    return "";
}

std::string NotASerialPort(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return "";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (!S_ISCHR(st.st_mode)) return "";
    // A character device may be a terminal; only one that opens and says it is none (/dev/null,
    // /dev/zero) is ruled out. Without blocking, and never as our controlling terminal.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal ? "" : "a device that is no terminal";
}
