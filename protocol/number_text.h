// Numbers as the operator types them, read the same whatever the process locale is.
#pragma once

#include <cstdint>
#include <string>

// Reads text the way the C library's atof does in the "C" locale: leading white space skipped,
// then the longest prefix of the form [sign] digits [. digits] [e [sign] digits]; 0 when there
// is no such prefix. The decimal point is always ".", even after Qt has set a comma locale.
double ReadDecimalPrefix(const std::string& text);

// Whether the text is one number and nothing else, as operators type frequencies: blanks or tabs
// around it, digits with at most one "." among them ("434", "434.", ".5", " 434.0 "); no sign, no
// exponent, no other character.
bool IsPlainDecimal(const std::string& text);

// The text without the blanks and tabs around it.
std::string TrimmedBlanks(const std::string& text);

// A plain decimal number (IsPlainDecimal) without the zeros that say nothing and the blanks around
// it: "0434.50 " gives "434.5" and ".5" gives "0.5". A point stays with one digit after it at least
// ("434.00" and "434." give "434.0"), so a number typed with tenths keeps them.
std::string WithoutNeedlessZeros(const std::string& plain);

// A plain decimal number written the shortest way, so that two texts of one number compare equal:
// "0434.50" gives "434.5", "434.0" and "434." give "434".
std::string ShortestDecimal(const std::string& plain);

// Whether ReadDecimalPrefix reads the whole text, white space around it aside: false when anything
// follows the number ("434,5", "434x5") or when there is no number at all ("abc", "").
bool IsReadWhole(const std::string& text);

// Whether the text begins with a number ReadDecimalPrefix reads (after white space): false for
// "", "abc", "-".
bool HasDecimalPrefix(const std::string& text);

// printf's "%.1f" as in the "C" locale: the decimal point is always ".", so a read-back shown
// under a comma locale still reads back the way it was typed.
std::string FormatOneDecimal(double value);

// Floating point to a 32-bit integer, truncating toward zero as the x86 conversion does. NaN and
// values outside the 32-bit range give INT32_MIN (the processor's "integer indefinite"), so every
// input has a defined result.
int32_t TruncateToInt32(double value);
