// Profile files ("ini" files): sections in brackets, one key=value line per key, read and written
// with the semantics of the Windows profile functions of the same names as an ANSI program sees
// them. Bytes are passed through unchanged; encoding is the caller's business.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The value of `key` in `section`, or `defaultValue` when the file, section or key is missing; at
// most bufferSize - 1 bytes. Blanks around names and values are trimmed, and a value inside a
// matching pair of quotes is unquoted. Names match case-insensitively; the first of duplicate
// sections or keys wins.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize,
                                    const std::string& path);

// The value of `key` read as a decimal integer: leading blanks, an optional sign, digits; text
// without digits gives 0. `defaultValue` when the key is missing or its value is empty.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// Sets `key` in `section` to `value`, creating the file and the section when missing. Every other
// line is kept as it was, with the file's own line endings (CRLF in a file that has none yet). The file is
// replaced atomically; false when it cannot be written, and then the old file is untouched and errno
// says why (EINVAL for a name or value that would break the line structure).
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

using ProfileKeyValue = std::pair<std::string, std::string>;

// Sets several keys of one section, in order, with exactly the result of one
// WritePrivateProfileString per key, but through one read and one atomic replacement: a crash
// leaves all of them written or none. A key or value that WritePrivateProfileString would refuse is
// skipped as it would be, the others are still written, and the result is then false with errno
// EINVAL.
bool WritePrivateProfileKeys(const std::string& section, const std::vector<ProfileKeyValue>& keyValues,
                             const std::string& path);

// The profile functions on a text held in memory. GetPrivateProfileString once the file is read (a
// missing or unreadable file reads as an empty text):
std::string ProfileStringInText(const std::string& text, const std::string& section, const std::string& key,
                                const std::string& defaultValue, size_t bufferSize);

enum class KeysSet { kNone, kSome, kAll };
// WritePrivateProfileKeys on the text before it is written back: which of the keys were set.
KeysSet SetKeysInText(std::string& text, const std::string& section,
                      const std::vector<ProfileKeyValue>& keyValues);
