// Code page 936 (GBK), the encoding of the settings file and of the byte counts the module's
// tools have always used. Inside the program text is UTF-8.
#pragma once

#include <cstddef>
#include <string>

// UTF-8 to CP936. A character CP936 lacks, or an invalid UTF-8 byte, becomes "?", as the
// Windows conversion does with its default character.
std::string Utf8ToCp936(const std::string& utf8);

// CP936 to UTF-8. A byte sequence that is not CP936 becomes U+FFFD.
std::string Cp936ToUtf8(const std::string& cp936);

// The length of a UTF-8 text in CP936 bytes: a Chinese character counts two.
std::size_t Cp936Length(const std::string& utf8);
