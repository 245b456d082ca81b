// The module's parameter tables: the list texts the window shows and the codes on the wire.
// The inner spacing of the texts is part of them. The code of an entry is its index plus one.
#pragma once

#include <array>
#include <cstdint>

struct BandInfo {
    const char* text;
    double baseMHz;  // frequency code 0
    double minMHz;   // accepted range, inclusive
    double maxMHz;
    const char* label;  // the frequency field's label
};

extern const std::array<const char*, 8> kRfRateTexts;
extern const std::array<const char*, 8> kPowerTexts;
extern const std::array<const char*, 8> kUartRateTexts;
extern const std::array<const char*, 3> kUartFormatTexts;
extern const std::array<BandInfo, 3> kBands;

// Read-back lists hold a table's entries followed by these two.
inline constexpr const char* kErrorEntryText = "error!";
inline constexpr const char* kStandbyEntryText = "standby";

// The wire code of a list index: index + 1, modulo 256, so no selection (-1) gives 0.
uint8_t EntryCode(int index);

// Entries of a read-back list with `tableSize` table entries.
constexpr int ErrorEntry(int tableSize) { return tableSize; }
constexpr int StandbyEntry(int tableSize) { return tableSize + 1; }
