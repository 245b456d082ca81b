// The line grammar of profile files and the shaping of looked-up values, shared by the per-key
// functions and the one-pass parse so that both read a file alike.
#pragma once

#include <cstddef>
#include <string>

namespace profile_text {

// A range of offsets [begin, end) in a profile text.
struct Span {
    size_t begin;
    size_t end;
};

enum class LineKind {
    kBlank,
    kSection,  // "[name]"; text after the closing bracket is ignored
    kComment,  // starts with ';'
    kKey,      // "name=value"
    kOther,    // anything else: ends no section, holds no key
};

struct Line {
    LineKind kind = LineKind::kBlank;
    Span name{0, 0};        // a section's or a key's name, blanks trimmed
    Span value{0, 0};       // a key's value, blanks trimmed
    size_t contentEnd = 0;  // the end of the line before its line break
    size_t next = 0;        // where the next line starts
};

// Where the first line starts: after a UTF-8 byte-order mark, which many editors write and which
// is kept as it is when the file is rewritten.
size_t BodyStart(const std::string& text);

// The line starting at `pos`. Lines end at LF; a CR before it belongs to the line break.
Line LineAt(const std::string& text, size_t pos);
// The same as far as telling section headers and blank lines from the rest, which is all kOther
// here: less work for a pass that only looks for sections.
Line HeaderLineAt(const std::string& text, size_t pos);

Span Trim(const std::string& text, size_t begin, size_t end);
std::string Trimmed(const std::string& s);

// Names compare without regard to ASCII case; other bytes (CP936 among them) compare exactly.
bool NameMatches(const std::string& text, Span span, const std::string& name);

// A name with ASCII letters in lower case: equal for names that NameMatches takes as the same.
std::string FoldedName(const std::string& text, Span span);

// What a string lookup gives: the value found, unquoted when a matching pair of quotes encloses
// it, or else the default without its trailing blanks; at most bufferSize - 1 bytes.
std::string LookupResult(const std::string* found, const std::string& defaultValue, size_t bufferSize);

// A looked-up value read as an integer, as GetPrivateProfileInt reads it.
int IntFromValue(const std::string& value, int defaultValue);

}  // namespace profile_text
