// Code page 936 conversion: any bytes give valid UTF-8; what UTF-8 becomes in CP936 comes back
// unchanged through UTF-8; and the CP936 length is the converted text's length.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "protocol/text_encoding.h"

namespace {

// Decodes by hand, so the check does not lean on the conversion under test. Lead bytes C0, C1 and
// F5 to FF fail at once; an empty string is valid.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
        } else {
            return false;
        }
        // Comes before the continuation bytes are read: a sequence cut off by the end of the text
        // fails here, and s[i + k] stays in range.
        if (i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by length, 2 to 4 here. E0 80 80 decodes to 0, below 0x800, and fails as
        // overlong; ED A0 80 gives 0xD800, a surrogate.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    FUZZ_CHECK(IsValidUtf8(Cp936ToUtf8(bytes)));

    const std::string cp936 = Utf8ToCp936(bytes);
    // Starts from the converted text, because arbitrary bytes need not survive the first
    // conversion unchanged.
    FUZZ_CHECK(Utf8ToCp936(Cp936ToUtf8(cp936)) == cp936);
    FUZZ_CHECK(Cp936Length(bytes) == cp936.size());
    if (IsValidUtf8(bytes)) {
        bool ascii = true;
        for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) FUZZ_CHECK(cp936 == bytes);
    }
    return 0;
}
