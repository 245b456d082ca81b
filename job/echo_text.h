// Text the user gave (option values, ports) made safe to print back: a value may hold escape
// sequences, line breaks, marks that turn the line around, bytes that are no UTF-8, or be
// enormous, and the message about it must still be one honest line.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kEchoCharacters = 64;
// A whole message line, which may quote a device path or a value from another layer.
inline constexpr std::size_t kMessageCharacters = 300;

// Control characters (C0, DEL, C1), bidirectional and invisible format marks and bytes that are not
// UTF-8 written as escapes (\n, \x1b, \u200f); cut after `maxCharacters` characters with "...".
std::string Printable(const std::string& text, std::size_t maxCharacters = kEchoCharacters);

// Printable, in double quotes, with the whole length after a cut value: "aaaa..." (100000 bytes).
std::string Quoted(const std::string& text);
