#include "tools/module-sim/pty_link.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string ReadLink(const std::string& path) {
    std::vector<char> buffer(4096);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::unique_ptr<PtyLink> PtyLink::Create(const std::string& linkPath, std::string& error) {
    std::unique_ptr<PtyLink> link(new PtyLink());
    link->linkPath_ = linkPath;

    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return nullptr;
    }

    link->master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (link->master_ < 0) {
        error = ErrnoText("posix_openpt");
        return nullptr;
    }
    fcntl(link->master_, F_SETFD, FD_CLOEXEC);
    if (fcntl(link->master_, F_SETFL, fcntl(link->master_, F_GETFL) | O_NONBLOCK) < 0 ||
        grantpt(link->master_) != 0 || unlockpt(link->master_) != 0) {
        error = ErrnoText("preparing the pseudo-terminal");
        return nullptr;
    }
    // ptsname rather than the reentrant ptsname_r, which not every system has; this program has one
    // thread.
    const char* name = ptsname(link->master_);
    if (name == nullptr) {
        error = ErrnoText("ptsname");
        return nullptr;
    }
    link->slaveName_ = name;
    if (!link->OpenSlave(error)) {
        return nullptr;
    }

    // Raw 9600 8N1 from the start: with the default cooked mode the line would echo our replies back
    // to us and rewrite bytes until the PC program sets its own mode. Set through our own slave
    // descriptor, which every system allows.
    termios tio{};
    if (tcgetattr(link->slave_, &tio) != 0) {
        error = ErrnoText("tcgetattr");
        return nullptr;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(link->slave_, TCSANOW, &tio) != 0) {
        error = ErrnoText("tcsetattr");
        return nullptr;
    }

    // Link under a temporary name first, then rename over the path: an old link is replaced in one
    // step and nobody sees the path missing. The temporary name is hidden, as the system's device
    // manager hides its own, so that whoever watches the folder for "mod*" never takes it for a module.
    const std::size_t slash = linkPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary =
        linkPath.substr(0, nameStart) + "." + linkPath.substr(nameStart) + ".new-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(link->slaveName_.c_str(), temporary.c_str()) != 0) {
        error = ErrnoText("linking " + linkPath);
        return nullptr;
    }
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        unlink(temporary.c_str());
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return nullptr;
    }
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = ErrnoText("linking " + linkPath);
        unlink(temporary.c_str());
        return nullptr;
    }
    link->linked_ = true;
    return link;
}

PtyLink::~PtyLink() { Close(); }

// The simulator holds the slave open itself: while any slave descriptor is open, the master neither
// reports a hang-up nor fails reads with EIO when the PC program closes its port, so the PC can
// close and reopen as often as it likes without the simulator spinning on a hung-up master.
bool PtyLink::OpenSlave(std::string& error) {
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = ErrnoText("opening " + slaveName_);
        return false;
    }
    return true;
}

bool PtyLink::ReopenSlave() {
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    std::string ignored;
    return OpenSlave(ignored);
}

// A PC program (Qt's serial port) puts the port in exclusive mode. On a real adapter the mode ends
// with the last close; here the simulator's own descriptor keeps the port open, so a program killed
// while holding it would leave the port refusing every other user but root. Its lock file says
// whether it is taken; the mode is let go after each reply, the moment a killed program's can matter.
void PtyLink::ReleaseExclusive() const {
    if (slave_ >= 0) ioctl(slave_, TIOCNXCL);
}

int PtyLink::UnreadByPc() const {
    int count = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

void PtyLink::Close() {
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    RemoveLink();
}

void PtyLink::RemoveLink() {
    // Only our own link: another simulator may have replaced it meanwhile.
    if (linked_ && ReadLink(linkPath_) == slaveName_) {
        unlink(linkPath_.c_str());
    }
    linked_ = false;
}
