// Code page 936 through iconv, on every system but Windows.
#include <iconv.h>

#include <cerrno>

#include "protocol/text_encoding.h"

namespace {

// Converts with iconv, putting `replacement` for each input character the target cannot take or
// the source does not form. From UTF-8 a bad character is skipped whole, otherwise one byte.
std::string Convert(const char* to, const char* from, const std::string& in, const std::string& replacement) {
    const bool fromUtf8 = std::string(from) == "UTF-8";
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    char buffer[256];
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: not representable or not valid input; EINVAL: cut off at the end.
        out += replacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        ++inPtr, --inLeft;
        while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80)
            ++inPtr, --inLeft;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToCp936(const std::string& utf8) { return Convert("CP936", "UTF-8", utf8, "?"); }

std::string Cp936ToUtf8(const std::string& cp936) { return Convert("UTF-8", "CP936", cp936, "\xEF\xBF\xBD"); }
