/*
 * Holds a profile's text and the place of each section in it, and answers lookups from those. The
 * constructor makes one pass for headers; String and KeyNames then find a section through
 * FindSection and parse its lines afresh on each call. Int goes through String, so both see the
 * same value. Sections are stored as offsets into text_, so the two members must stay in step.
 */
#include "settings/profile_snapshot.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "settings/atomic_file.h"

using profile_text::Line;
using profile_text::LineKind;

ProfileSnapshot::ProfileSnapshot(std::string text) : text_(std::move(text)) {
    for (size_t pos = profile_text::BodyStart(text_); pos < text_.size();) {
        const Line line = profile_text::HeaderLineAt(text_, pos);
        if (line.kind == LineKind::kSection) {
            // A section's end is known only when the next header turns up; until then it runs to
            // the end of the text. In "[A]\nx=1\n[B]\ny=2\n" the body of A is first [4, 16), then
            // [4, 8).
            if (!sections_.empty()) sections_.back().bodyEnd = pos;
            sections_.push_back({line.name, line.next, text_.size()});
        }
        pos = line.next;
    }
}

ProfileSnapshot ProfileSnapshot::Read(const std::string& path) {
    std::string text;
    if (ReadWholeFile(path, text) != FileRead::kOk) return ProfileSnapshot();
    return ProfileSnapshot(std::move(text));
}

// The pointer leads into sections_ and is null when no name matches. The first match wins, so keys
// under a repeated header are not found.
const ProfileSnapshot::Section* ProfileSnapshot::FindSection(const std::string& section) const {
    const std::string name = profile_text::Trimmed(section);
    for (const Section& candidate : sections_) {
        if (profile_text::NameMatches(text_, candidate.name, name)) return &candidate;
    }
    return nullptr;
}

std::string ProfileSnapshot::String(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize) const {
    if (const Section* found = FindSection(section)) {
        const std::string name = profile_text::Trimmed(key);
        for (size_t pos = found->bodyBegin; pos < found->bodyEnd;) {
            const Line line = profile_text::LineAt(text_, pos);
            if (line.kind == LineKind::kKey && profile_text::NameMatches(text_, line.name, name)) {
                const std::string value = text_.substr(line.value.begin, line.value.end - line.value.begin);
                // The first matching line settles the lookup even when its value is empty: "x="
                // gives an empty string, not the default.
                return profile_text::LookupResult(&value, defaultValue, bufferSize);
            }
            pos = line.next;
        }
    }
    return profile_text::LookupResult(nullptr, defaultValue, bufferSize);
}

int ProfileSnapshot::Int(const std::string& section, const std::string& key, int defaultValue) const {
    // The empty default lets IntFromValue tell a missing key, for which it returns defaultValue; a
    // key with an empty value gives the same. SIZE_MAX means no value is cut short.
    return profile_text::IntFromValue(String(section, key, "", SIZE_MAX), defaultValue);
}

std::vector<std::string> ProfileSnapshot::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    const Section* found = FindSection(section);
    if (found == nullptr) return names;
    // A later line of a name already listed is hidden behind the first.
    std::unordered_set<std::string> seen;
    for (size_t pos = found->bodyBegin; pos < found->bodyEnd;) {
        const Line line = profile_text::LineAt(text_, pos);
        // Folded names detect repeats as NameMatches would, while the list keeps the file's
        // spelling: "Com1" followed by "COM1" lists only "Com1".
        if (line.kind == LineKind::kKey && seen.insert(profile_text::FoldedName(text_, line.name)).second)
            names.push_back(text_.substr(line.name.begin, line.name.end - line.name.begin));
        pos = line.next;
    }
    return names;
}
