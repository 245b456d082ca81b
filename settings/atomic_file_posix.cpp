// The atomic save and whole-file read on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

// Temporary files are named ".<name>.<pid>-<n>.tmp" beside the file they replace: hidden, and
// telling which process wrote them, so that one whose writer was killed can be removed later.
struct TemporaryNames {
    std::string dir;   // the folder, "" or ending in '/'
    std::string base;  // the file's own name
    std::string prefix() const { return "." + base + "."; }
    std::string Next() const {
        static unsigned counter = 0;
        return dir + prefix() + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    }
};

TemporaryNames TemporaryNamesFor(const std::string& target) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {"", target};
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

bool AllDigits(const std::string& s, size_t begin, size_t end) {
    if (begin >= end) return false;
    for (size_t i = begin; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// The process that wrote a temporary file of our naming, or 0 when `name` is not one.
pid_t WriterOf(const std::string& name, const std::string& prefix) {
    constexpr size_t kSuffix = 4;  // ".tmp"
    if (name.size() <= prefix.size() + kSuffix || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kSuffix, kSuffix, ".tmp") != 0)
        return 0;
    const size_t end = name.size() - kSuffix;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash >= end || !AllDigits(name, prefix.size(), dash) ||
        !AllDigits(name, dash + 1, end) || dash - prefix.size() > 9)
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(prefix.size(), dash - prefix.size())));
}

// Removes what savers killed before they finished left beside the file: temporary files of our
// naming whose process is gone. A live writer's file (ours, or one of another user, which kill()
// may not signal) is left alone.
void RemoveStaleTemporaries(const TemporaryNames& names) {
    DIR* dir = ::opendir(names.dir.empty() ? "." : names.dir.c_str());
    if (dir == nullptr) return;
    const std::string prefix = names.prefix();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = WriterOf(name, prefix);
        if (writer <= 0 || writer == ::getpid()) continue;
        if (::kill(writer, 0) != 0 && errno == ESRCH) ::unlink((names.dir + name).c_str());
    }
    ::closedir(dir);
}

// Writes the new content and what the old file's permissions and owner were, then flushes it.
bool FillReplacement(int fd, const std::string& content, const struct stat* old) {
    if (!WriteAll(fd, content)) return false;
    if (old != nullptr) {
        if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
        // Running as root, a file another user owns stays theirs. Elsewhere this is not permitted,
        // and the file becomes ours as any rewrite would make it: not a reason to fail.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            if (::fchown(fd, old->st_uid, old->st_gid) != 0) errno = 0;
        }
    }
    return ::fsync(fd) == 0;
}

// Makes a rename or link in the folder itself durable; the new file is complete either way.
void SyncDirectoryOf(const std::string& target) {
    Descriptor dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Through a temporary file with a name: what a kill leaves behind until the next save.
bool ReplaceThroughNamedFile(const std::string& target, const std::string& content, const struct stat* old) {
    const TemporaryNames names = TemporaryNamesFor(target);
    std::string tempPath;
    int created = -1;
    for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
        tempPath = names.Next();
        // 0666, so that a new file gets the usual permissions under the umask.
        created = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) return false;
    }
    Descriptor temp(created);
    if (temp.get() < 0) return false;
    bool ok = FillReplacement(temp.get(), content, old);
    ok = temp.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

#ifdef O_TMPFILE
enum class Unnamed { kDone, kFailed, kUnsupported };

// Gives the unnamed file `fd` the name `path`; false with errno EEXIST when the name is taken.
bool LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: naming the descriptor itself works where the process may (root may).
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Through a file that has no name until it is complete, which the system removes itself when the
// process dies first. A new file is linked in place directly, so a kill leaves nothing behind at any
// moment. An existing one cannot be replaced by a link: the file gets a temporary name and is
// renamed over it at once, and only a kill between those two calls leaves that name behind, for the
// next save to remove.
Unnamed ReplaceThroughUnnamedFile(const std::string& target, const std::string& content,
                                  const struct stat* old) {
    Descriptor temp(::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (temp.get() < 0) {
        // Kernels and file systems without unnamed files say so in one of these ways.
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Unnamed::kUnsupported
                                                                         : Unnamed::kFailed;
    }
    if (!FillReplacement(temp.get(), content, old)) return Unnamed::kFailed;

    if (old == nullptr) {
        if (LinkUnnamed(temp.get(), target)) {
            SyncDirectoryOf(target);
            return Unnamed::kDone;
        }
        // Another saver created the file meanwhile: replace it as any existing file.
        if (errno != EEXIST) return errno == ENOENT ? Unnamed::kUnsupported : Unnamed::kFailed;
    }
    const TemporaryNames names = TemporaryNamesFor(target);
    std::string tempPath;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        tempPath = names.Next();
        linked = LinkUnnamed(temp.get(), tempPath);
        if (!linked && errno != EEXIST) return errno == ENOENT ? Unnamed::kUnsupported : Unnamed::kFailed;
    }
    if (!linked) return Unnamed::kFailed;
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return Unnamed::kFailed;
    }
    SyncDirectoryOf(target);
    return Unnamed::kDone;
}
#endif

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
    // Read straight into the string, with room for the read that finds the end: a large file is
    // copied once.
    content.resize(static_cast<size_t>(st.st_size) + 1);
    size_t size = 0;
    for (;;) {
        if (size == content.size()) content.resize(size + 65536);  // the file grew while being read
        const ssize_t n = ::read(fd.get(), &content[size], content.size() - size);
        if (n == 0) {
            content.resize(size);
            return FileRead::kOk;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            content.clear();
            return FileRead::kFailed;
        }
        size += static_cast<size_t>(n);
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

    RemoveStaleTemporaries(TemporaryNamesFor(target));
    const struct stat* old = exists ? &st : nullptr;
#ifdef O_TMPFILE
    switch (ReplaceThroughUnnamedFile(target, content, old)) {
        case Unnamed::kDone:
            return true;
        case Unnamed::kFailed:
            return false;
        case Unnamed::kUnsupported:
            break;
    }
#endif
    return ReplaceThroughNamedFile(target, content, old);
}
