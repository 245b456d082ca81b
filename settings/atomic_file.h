// Whole-file reads and atomic replacement, for small text files that must never be left half
// written.
#pragma once

#include <string>

enum class FileRead { kOk, kMissing, kFailed };

// Reads the whole of a regular file. Anything else (a directory, a pipe, a device) fails instead of
// blocking or reading forever. On failure errno says why (EISDIR for a directory, EINVAL for
// another kind of file).
FileRead ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file at `path` with `content`: written to a temporary file beside it, flushed to
// disk and renamed over it, so a crash or power loss leaves the old file or the new one. An
// existing file must be writable by us and keeps its permission bits; one that nobody may write is
// read-only even to root. A symbolic link keeps pointing at the file it names, which is created when
// it does not exist yet. False on any failure, and then the old file is untouched and errno says
// why, as ReadWholeFile does.
bool ReplaceFileAtomically(const std::string& path, const std::string& content);
