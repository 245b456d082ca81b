// A profile file read and parsed once, for a start-up that looks up many keys: one read of the
// file and one pass over it, however many lookups follow; each lookup then reads only its section.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/profile_lines.h"

class ProfileSnapshot {
public:
    // An empty profile: every lookup gives its default.
    ProfileSnapshot() = default;
    explicit ProfileSnapshot(std::string text);

    // The file as it is now; a file that is missing or cannot be read gives an empty profile, as the
    // per-key functions treat it.
    static ProfileSnapshot Read(const std::string& path);

    // Exactly what GetPrivateProfileString and GetPrivateProfileInt give for the file as it was read.
    std::string String(const std::string& section, const std::string& key, const std::string& defaultValue,
                       size_t bufferSize) const;
    int Int(const std::string& section, const std::string& key, int defaultValue) const;

    // The names of the keys that lookups in `section` find, in file order, each once, spelled as in
    // the file.
    std::vector<std::string> KeyNames(const std::string& section) const;

private:
    // The lines of a section's keys are text_[bodyBegin, bodyEnd).
    struct Section {
        profile_text::Span name;
        size_t bodyBegin;
        size_t bodyEnd;
    };

    const Section* FindSection(const std::string& section) const;

    std::string text_;
    // Only the sections are indexed: lookups go to a few small sections, and an index of every key
    // would cost memory in proportion to a large file for nothing.
    std::vector<Section> sections_;  // in file order; only the first of a name counts
};
