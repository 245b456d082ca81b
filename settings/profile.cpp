#include "settings/profile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "settings/atomic_file.h"

namespace {

// A range of offsets [begin, end) in a profile text.
struct Span {
    size_t begin;
    size_t end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

Span Trim(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return {begin, end};
}

std::string Trimmed(const std::string& s) {
    const Span span = Trim(s, 0, s.size());
    return s.substr(span.begin, span.end - span.begin);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII case; other bytes (CP936 among them) compare exactly.
bool NameMatches(const std::string& text, Span span, const std::string& name) {
    if (span.end - span.begin != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(text[span.begin + i]) != AsciiLower(name[i])) return false;
    }
    return true;
}

// The first `c` in [begin, end), or `end`. Bounded by the line, so that a file of unclosed
// brackets is not searched to its end once per line.
size_t FindIn(const std::string& text, size_t begin, size_t end, char c) {
    const void* hit = std::memchr(text.data() + begin, c, end - begin);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

// Where a key stands in a profile text, or where a new one would go. Only the first section of a
// name counts, and in it only the first line of a key.
struct KeyLocation {
    bool sectionFound = false;
    bool keyFound = false;
    Span name{0, 0};     // the key's name as the file spells it
    Span value{0, 0};    // its value, blanks trimmed
    size_t lineEnd = 0;  // the end of the key's line, before its line break
    // Just after the section's header or its last key (or other non-comment line), line break
    // included: new keys go here, ahead of blank lines and comments that lead into the next section.
    size_t insertAt = 0;
};

// Many editors start a UTF-8 file with a byte-order mark. It is not part of the first line, and a
// rewrite keeps it where it is.
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

size_t BodyStart(const std::string& text) { return text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? 3 : 0; }

// One pass over the lines. Lines end at LF; a CR before it belongs to the line break. Lines before
// the first section belong to none; lines starting with ';' are comments.
KeyLocation Locate(const std::string& text, const std::string& section, const std::string& key) {
    KeyLocation loc;
    bool inSection = false;
    size_t pos = BodyStart(text);
    while (pos < text.size()) {
        const size_t lf = FindIn(text, pos, text.size(), '\n');
        const size_t next = lf == text.size() ? lf : lf + 1;
        const size_t contentEnd = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
        const Span line = Trim(text, pos, contentEnd);
        if (line.begin < line.end) {
            const size_t close = text[line.begin] == '[' ? FindIn(text, line.begin, line.end, ']') : line.end;
            if (close < line.end) {
                if (inSection) return loc;
                inSection = NameMatches(text, Trim(text, line.begin + 1, close), section);
                if (inSection) {
                    loc.sectionFound = true;
                    loc.insertAt = next;
                }
            } else if (inSection && text[line.begin] != ';') {
                loc.insertAt = next;
                const size_t eq = FindIn(text, line.begin, line.end, '=');
                if (eq < line.end && NameMatches(text, Trim(text, line.begin, eq), key)) {
                    loc.keyFound = true;
                    loc.name = Trim(text, line.begin, eq);
                    loc.value = Trim(text, eq + 1, line.end);
                    loc.lineEnd = contentEnd;
                    return loc;
                }
            }
        }
        pos = next;
    }
    return loc;
}

std::string Unquoted(std::string value) {
    const size_t n = value.size();
    if (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0])
        return value.substr(1, n - 2);
    return value;
}

// The line break the file already uses (the first one decides), or CRLF for a file that has none
// yet, as the Windows functions write one on every system: the same file then reads alike in
// editors on both.
std::string LineBreakOf(const std::string& text) {
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) return "\r\n";
    return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

bool HasLineBreakOrNul(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Names and values that would break the line structure are refused rather than written into a file
// that no longer reads back what was written.
bool IsWritableSectionName(const std::string& section, const std::string& trimmed) {
    return !trimmed.empty() && !HasLineBreakOrNul(section) && trimmed.find(']') == std::string::npos;
}

bool IsWritableKeyAndValue(const std::string& key, const std::string& trimmedKey, const std::string& value) {
    return !trimmedKey.empty() && !HasLineBreakOrNul(key) && !HasLineBreakOrNul(value) &&
           trimmedKey.find('=') == std::string::npos && trimmedKey[0] != '[' && trimmedKey[0] != ';';
}

// Sets one key in a profile text held in memory: replaced where it stands, else appended to its
// section, else in a new section at the end.
void SetKey(std::string& text, const std::string& sectionName, const std::string& keyName,
            const std::string& value) {
    const std::string lineBreak = LineBreakOf(text);
    const KeyLocation loc = Locate(text, sectionName, keyName);
    if (loc.keyFound) {
        text.replace(loc.name.end, loc.lineEnd - loc.name.end, "=" + value);
    } else if (loc.sectionFound) {
        std::string line;
        if (loc.insertAt > 0 && text[loc.insertAt - 1] != '\n') line += lineBreak;
        line.append(keyName).append("=").append(value).append(lineBreak);
        text.insert(loc.insertAt, line);
    } else {
        if (text.size() > BodyStart(text) && text.back() != '\n') text += lineBreak;
        text.append("[").append(sectionName).append("]").append(lineBreak);
        text.append(keyName).append("=").append(value).append(lineBreak);
    }
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize,
                                    const std::string& path) {
    std::string text;
    std::string value;
    KeyLocation loc;
    if (ReadWholeFile(path, text) == FileRead::kOk) loc = Locate(text, Trimmed(section), Trimmed(key));
    if (loc.keyFound) {
        value = Unquoted(text.substr(loc.value.begin, loc.value.end - loc.value.begin));
    } else {
        // Trailing blanks of the default are dropped, as Windows does.
        value = defaultValue.substr(0, defaultValue.find_last_not_of(' ') + 1);
    }
    if (bufferSize == 0) return {};
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    const std::string value = GetPrivateProfileString(section, key, "", SIZE_MAX, path);
    if (value.empty()) return defaultValue;
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    const bool negative = i < value.size() && value[i] == '-';
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    // Too many digits wrap around in 32 bits, as on Windows.
    uint32_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
    }
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
    return WritePrivateProfileKeys(section, {{key, value}}, path);
}

bool WritePrivateProfileKeys(const std::string& section, const std::vector<ProfileKeyValue>& keyValues,
                             const std::string& path) {
    const std::string sectionName = Trimmed(section);
    if (!IsWritableSectionName(section, sectionName)) {
        errno = EINVAL;
        return false;
    }

    std::string text;
    if (ReadWholeFile(path, text) == FileRead::kFailed) return false;
    bool allSet = true;
    bool anySet = false;
    for (const ProfileKeyValue& kv : keyValues) {
        const std::string keyName = Trimmed(kv.first);
        if (!IsWritableKeyAndValue(kv.first, keyName, kv.second)) {
            allSet = false;
            continue;
        }
        SetKey(text, sectionName, keyName, kv.second);
        anySet = true;
    }
    if (!anySet || !ReplaceFileAtomically(path, text)) {
        if (!anySet) errno = EINVAL;
        return false;
    }
    if (!allSet) errno = EINVAL;
    return allSet;
}
