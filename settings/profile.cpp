#include "settings/profile.h"

#include <cerrno>
#include <cstdint>

#include "settings/atomic_file.h"
#include "settings/profile_lines.h"

namespace {

using profile_text::Line;
using profile_text::LineKind;
using profile_text::Span;
using profile_text::Trimmed;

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

// One pass over the lines. Lines before the first section belong to none.
KeyLocation Locate(const std::string& text, const std::string& section, const std::string& key) {
    KeyLocation loc;
    bool inSection = false;
    for (size_t pos = profile_text::BodyStart(text); pos < text.size();) {
        const Line line = profile_text::LineAt(text, pos);
        if (line.kind == LineKind::kSection) {
            if (inSection) return loc;
            inSection = profile_text::NameMatches(text, line.name, section);
            if (inSection) {
                loc.sectionFound = true;
                loc.insertAt = line.next;
            }
        } else if (inSection && (line.kind == LineKind::kKey || line.kind == LineKind::kOther)) {
            loc.insertAt = line.next;
            if (line.kind == LineKind::kKey && profile_text::NameMatches(text, line.name, key)) {
                loc.keyFound = true;
                loc.name = line.name;
                loc.value = line.value;
                loc.lineEnd = line.contentEnd;
                return loc;
            }
        }
        pos = line.next;
    }
    return loc;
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
        if (text.size() > profile_text::BodyStart(text) && text.back() != '\n') text += lineBreak;
        text.append("[").append(sectionName).append("]").append(lineBreak);
        text.append(keyName).append("=").append(value).append(lineBreak);
    }
}

}  // namespace

std::string ProfileStringInText(const std::string& text, const std::string& section, const std::string& key,
                                const std::string& defaultValue, size_t bufferSize) {
    const KeyLocation loc = Locate(text, Trimmed(section), Trimmed(key));
    if (!loc.keyFound) return profile_text::LookupResult(nullptr, defaultValue, bufferSize);
    const std::string value = text.substr(loc.value.begin, loc.value.end - loc.value.begin);
    return profile_text::LookupResult(&value, defaultValue, bufferSize);
}

KeysSet SetKeysInText(std::string& text, const std::string& section,
                      const std::vector<ProfileKeyValue>& keyValues) {
    const std::string sectionName = Trimmed(section);
    if (!IsWritableSectionName(section, sectionName)) return KeysSet::kNone;
    size_t set = 0;
    for (const ProfileKeyValue& kv : keyValues) {
        const std::string keyName = Trimmed(kv.first);
        if (!IsWritableKeyAndValue(kv.first, keyName, kv.second)) continue;
        SetKey(text, sectionName, keyName, kv.second);
        ++set;
    }
    if (set == 0) return KeysSet::kNone;
    return set == keyValues.size() ? KeysSet::kAll : KeysSet::kSome;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize,
                                    const std::string& path) {
    std::string text;
    if (ReadWholeFile(path, text) != FileRead::kOk) text.clear();
    return ProfileStringInText(text, section, key, defaultValue, bufferSize);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    return profile_text::IntFromValue(GetPrivateProfileString(section, key, "", SIZE_MAX, path),
                                      defaultValue);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
    return WritePrivateProfileKeys(section, {{key, value}}, path);
}

bool WritePrivateProfileKeys(const std::string& section, const std::vector<ProfileKeyValue>& keyValues,
                             const std::string& path) {
    if (!IsWritableSectionName(section, Trimmed(section))) {
        errno = EINVAL;
        return false;
    }
    std::string text;
    if (ReadWholeFile(path, text) == FileRead::kFailed) return false;
    const KeysSet set = SetKeysInText(text, section, keyValues);
    if (set == KeysSet::kNone) {
        errno = EINVAL;
        return false;
    }
    if (!ReplaceFileAtomically(path, text)) return false;
    if (set != KeysSet::kAll) errno = EINVAL;
    return set == KeysSet::kAll;
}
