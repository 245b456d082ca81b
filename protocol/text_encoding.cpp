// What every system shares; the conversions themselves are per system (text_encoding_*.cpp).
#include "protocol/text_encoding.h"

std::size_t Cp936Length(const std::string& utf8) { return Utf8ToCp936(utf8).size(); }
