// The atomic save and whole-file read on Windows. Paths are UTF-8 and go to the wide functions, so
// any name the file system allows works whatever the system's code page.
#include <windows.h>

#include <cerrno>
#include <string>

#include "settings/atomic_file.h"

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (!valid()) return true;
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    return wide;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Callers learn why from errno, as on every other system: the last Windows error as its errno.
void SetErrnoFromLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            errno = EACCES;
            break;
        case ERROR_WRITE_PROTECT:
            errno = EROFS;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        default:
            errno = EIO;
            break;
    }
}

// What a name stands for when it is not a regular file, as errno.
int NotARegularFile(DWORD attributes) { return attributes & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : EINVAL; }

bool WriteAll(HANDLE file, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        left -= written;
    }
    return true;
}

// A symbolic link is followed, so that replacing the file does not replace the link.
std::wstring ResolveTarget(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return path;
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(file.get(), buffer, sizeof buffer / sizeof buffer[0],
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return path;
    return std::wstring(buffer, length);
}

// A new, exclusively created file beside `target`, named so that one left by a crash is plainly a
// leftover.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& tempPath) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring dir = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + L"." + base + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(counter++) + L".tmp";
        const HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool MoveOver(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Puts the finished temporary file in the target's place. An existing target is replaced with
// ReplaceFileW, which keeps its attributes, security and creation time; a new one is moved into
// place, the move written through before it returns. ReplaceFileW is given a backup name: without
// one, a failure after it has moved the old file aside leaves that file gone. With one, the old
// file is either still at the target or under the backup name, from where it is put back when the
// new one cannot be moved in. So on failure the target holds the old set.
bool MoveIntoPlace(const std::wstring& tempPath, const std::wstring& target, bool exists) {
    if (exists) {
        const std::wstring backup = tempPath + L".old";
        if (ReplaceFileW(target.c_str(), tempPath.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
            DeleteFileW(backup.c_str());
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file is at `backup`, the new one still at `tempPath`.
            if (MoveOver(tempPath, target)) {
                DeleteFileW(backup.c_str());
                return true;
            }
            MoveOver(backup, target);
            SetLastError(error);
            return false;
        }
        // Gone since we looked: then it is a new file after all.
        if (error != ERROR_FILE_NOT_FOUND) return false;
    }
    return MoveOver(tempPath, target);
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file at all; say so rather than "access denied".
        const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
            return FileRead::kFailed;
        }
        SetLastError(error);
        SetErrnoFromLastError();
        return IsMissing(error) ? FileRead::kMissing : FileRead::kFailed;
    }
    // A device ("CON", "COM1") or a pipe is not a file to read to its end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        errno = EINVAL;
        return FileRead::kFailed;
    }
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
            SetErrnoFromLastError();
            content.clear();
            return FileRead::kFailed;
        }
        if (n == 0) return FileRead::kOk;
        content.append(buffer, n);
    }
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::wstring target = ResolveTarget(Wide(path));

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !IsMissing(GetLastError())) {
        SetErrnoFromLastError();
        return false;
    }
    if (exists) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
            errno = NotARegularFile(attributes);
            return false;
        }
        // A read-only file is refused, as the profile functions refuse it.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return false;
        }
        // The file's own security, or another program holding it, must stop us as a write would.
        Handle probe(CreateFileW(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid()) {
            SetErrnoFromLastError();
            return false;
        }
    }

    std::wstring tempPath;
    Handle temp(CreateTemporaryBeside(target, tempPath));
    if (!temp.valid()) {
        SetErrnoFromLastError();
        return false;
    }
    bool ok = WriteAll(temp.get(), content);
    ok = ok && FlushFileBuffers(temp.get()) != 0;
    ok = ok && temp.Close();
    ok = ok && MoveIntoPlace(tempPath, target, exists);
    if (!ok) {
        SetErrnoFromLastError();
        temp.Close();
        DeleteFileW(tempPath.c_str());
    }
    return ok;
}
