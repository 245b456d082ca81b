// Writing keys into any text: a key written reads back as written, every other line stays byte for
// byte as it was, and one write of several keys gives exactly the text of one write per key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "settings/profile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// What a reader gives for a value written: blanks around it dropped, a matching pair of quotes
// around it taken off.
std::string AsRead(const std::string& value) {
    const std::string v = Trimmed(value);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

// The lines of a text, each with its line break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string LineBreakOf(const std::string& line) {
    return EndsWith(line, "\r\n") ? "\r\n" : EndsWith(line, "\n") ? "\n" : "";
}

// `after` is `before` with one key set: outside one changed line, the only new lines are the key's
// line and its section's header, and a last line without a line break may have gained one.
void CheckOnlyTheKeyChanged(const std::string& before, const std::string& after, const std::string& section,
                            const std::string& key, const std::string& value) {
    // A byte-order mark stays in front of the first line and belongs to none.
    const std::string mark = "\xEF\xBB\xBF";
    const bool marked = before.compare(0, mark.size(), mark) == 0;
    FUZZ_CHECK(!marked || after.compare(0, mark.size(), mark) == 0);
    const std::vector<std::string> old = Lines(before.substr(marked ? mark.size() : 0));
    const std::vector<std::string> now = Lines(after.substr(marked ? mark.size() : 0));
    size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const std::vector<std::string> oldMiddle(old.begin() + prefix, old.end() - suffix);
    std::vector<std::string> newMiddle(now.begin() + prefix, now.end() - suffix);
    FUZZ_CHECK(oldMiddle.size() <= 1);

    if (oldMiddle.size() == 1) {
        const std::string& changed = oldMiddle[0];
        FUZZ_CHECK(!newMiddle.empty());
        const std::string& first = newMiddle[0];
        const std::string tail = "=" + value + LineBreakOf(changed);
        const bool gainedLineBreak =
            LineBreakOf(changed).empty() && (first == changed + "\n" || first == changed + "\r\n");
        // A key's line keeps everything up to the end of its name.
        const bool replaced = EndsWith(first, tail) && changed.compare(0, first.size() - tail.size(), first,
                                                                       0, first.size() - tail.size()) == 0;
        FUZZ_CHECK(gainedLineBreak || replaced);
        newMiddle.erase(newMiddle.begin());
    }
    for (const std::string& line : newMiddle) {
        const std::string content = line.substr(0, line.size() - LineBreakOf(line).size());
        FUZZ_CHECK(!LineBreakOf(line).empty());
        FUZZ_CHECK(content == Trimmed(key) + "=" + value || content == "[" + Trimmed(section) + "]");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(12);
    std::vector<ProfileKeyValue> keys(input.ConsumeIntegralInRange<size_t>(1, 3));
    for (ProfileKeyValue& kv : keys) {
        kv.first = input.ConsumeRandomLengthString(12);
        kv.second = input.ConsumeRandomLengthString(16);
    }
    const std::string text = input.ConsumeRemainingBytesAsString();

    std::string oneByOne = text;
    size_t set = 0;
    for (const ProfileKeyValue& kv : keys) {
        const std::string before = oneByOne;
        if (SetKeysInText(oneByOne, section, {kv}) == KeysSet::kNone) {
            FUZZ_CHECK(oneByOne == before);
            continue;
        }
        ++set;
        FUZZ_CHECK(ProfileStringInText(oneByOne, section, kv.first, "\n", SIZE_MAX) == AsRead(kv.second));
        CheckOnlyTheKeyChanged(before, oneByOne, section, kv.first, kv.second);
    }

    std::string together = text;
    const KeysSet result = SetKeysInText(together, section, keys);
    FUZZ_CHECK(together == oneByOne);
    FUZZ_CHECK(result == (set == 0 ? KeysSet::kNone : set == keys.size() ? KeysSet::kAll : KeysSet::kSome));
    return 0;
}
