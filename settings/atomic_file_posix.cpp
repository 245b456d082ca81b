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

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that `path` names once symbolic links are followed, so that a save replaces that file
// and not the link. A link whose target does not exist yet names that target: the save creates it,
// as writing through the link would. False with errno set for a loop or an unreadable link.
bool ResolveTarget(const std::string& path, std::string& target) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one path
    target = path;
    for (int links = 0; links < kMaxLinks; ++links) {
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there yet
        if (n == 0 || static_cast<size_t>(n) == link.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The error for a path that names something other than a regular file.
int NotARegularFile(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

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
    std::string target;
    if (!ResolveTarget(path, target)) return false;

    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = NotARegularFile(st.st_mode);
            return false;
        }
        // A file that nobody may write is read-only, as Windows' read-only attribute makes one for
        // administrators too: root, whom permission bits do not stop, must refuse it as well.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            errno = EACCES;
            return false;
        }
        // Renaming needs only the directory's permission; a file we may not write must still refuse.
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
