// Serial ports on POSIX systems: COM numbers count the machine's USB serial adapters, devices are
// files whose group may use them.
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
