// An unsigned number as an edit field of the window takes it, so every way of entering an
// address (the window, the command line) accepts and refuses the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/translatable.h"

// What the operator is told when a field holds no unsigned integer.
inline constexpr const char* kUnsignedFieldPrompt = QV880_TRANSLATE_NOOP("qv880", "“请填入一个正整数。”");

// Reads an unsigned decimal integer from UTF-8 text: only the first 31 characters count, then
// optional blanks or tabs, an optional "+", decimal digits, optional blanks or tabs; values beyond
// 4294967295 become 4294967295. Empty text, a "-", any other character, or a value of 0 whose
// first character is not the digit 0 ("+0") give nothing.
std::optional<uint32_t> ParseUnsignedField(std::string_view text);
