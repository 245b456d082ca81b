// The atomic save and whole-file read on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "settings/atomic_file.h"

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A symbolic link is followed, so that replacing the file does not replace the link.
std::string ResolveTarget(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string target = real;
    std::free(real);
    return target;
}

// The error for a path that names something other than a regular file.
int NotARegularFile(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, exclusively created file beside `target`; hidden, so that one left by a crash stays out of
// the way. Created 0666 so that a new target gets the usual permissions under the umask.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath =
            dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? FileRead::kMissing : FileRead::kFailed;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return FileRead::kFailed;
    if (!S_ISREG(st.st_mode)) {
        errno = NotARegularFile(st.st_mode);
        return FileRead::kFailed;
    }
    content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return FileRead::kOk;
        if (n < 0) {
            if (errno == EINTR) continue;
            content.clear();
            return FileRead::kFailed;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveTarget(path);

    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = NotARegularFile(st.st_mode);
            return false;
        }
        // Renaming needs only the directory's permission; a read-only file must still refuse.
        Descriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (probe.get() < 0) return false;
    }

    std::string tempPath;
    Descriptor temp(CreateTemporaryBeside(target, tempPath));
    if (temp.get() < 0) return false;
    bool ok = WriteAll(temp.get(), content);
    if (ok && exists) {
        ok = ::fchmod(temp.get(), st.st_mode & 07777) == 0;
        // Running as root, a file another user owns stays theirs. Elsewhere this is not permitted,
        // and the file becomes ours as any rewrite would make it: not a reason to fail.
        if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            if (::fchown(temp.get(), st.st_uid, st.st_gid) != 0) errno = 0;
        }
    }
    ok = ok && ::fsync(temp.get()) == 0;
    ok = temp.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }

    // Makes the rename itself durable; the new file is complete either way.
    Descriptor dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}
