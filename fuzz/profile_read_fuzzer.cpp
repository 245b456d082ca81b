// Any text reads without fault, and the one-pass parse answers every lookup exactly as the per-key
// reader does: for names the text itself holds, in other case and with blanks, and for others.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "settings/profile.h"
#include "settings/profile_snapshot.h"

namespace {

// Up to `limit` names: what lines hold between brackets (sections) or before "=" (keys).
void NamesIn(const std::string& text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
    constexpr size_t kLimit = 6;
    size_t pos = 0;
    while (pos < text.size() && (sections.size() < kLimit || keys.size() < kLimit)) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t open = line.find('[');
        const size_t close = open == std::string::npos ? open : line.find(']', open);
        if (close != std::string::npos && sections.size() < kLimit)
            sections.push_back(line.substr(open + 1, close - open - 1));
        const size_t eq = line.find('=');
        if (eq != std::string::npos && keys.size() < kLimit) keys.push_back(line.substr(0, eq));
        pos = end + 1;
    }
}

std::string Upper(std::string s) {
    for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> sections = {input.ConsumeRandomLengthString(8)};
    std::vector<std::string> keys = {input.ConsumeRandomLengthString(8)};
    const std::string text = input.ConsumeRemainingBytesAsString();
    NamesIn(text, sections, keys);
    for (size_t i = 0, n = sections.size(); i < n; ++i) sections.push_back(" " + Upper(sections[i]) + "\t");
    for (size_t i = 0, n = keys.size(); i < n; ++i) keys.push_back(" " + Upper(keys[i]) + "\t");

    const ProfileSnapshot snapshot(text);
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            // No value holds a line break, so this default tells a missing key.
            const std::string expected = ProfileStringInText(text, section, key, "\n", SIZE_MAX);
            FUZZ_CHECK(snapshot.String(section, key, "\n", SIZE_MAX) == expected);
            FUZZ_CHECK(snapshot.String(section, key, "dflt ", 3) ==
                       ProfileStringInText(text, section, key, "dflt ", 3));
        }
        for (const std::string& name : snapshot.KeyNames(section))
            FUZZ_CHECK(ProfileStringInText(text, section, name, "\n", SIZE_MAX) != "\n");
    }
    return 0;
}
