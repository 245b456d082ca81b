/*
 * Holds the list texts and band limits as constants, and turns a list index into its wire code.
 * Reordering a list therefore changes which code a text stands for.
 */
#include "protocol/parameter_tables.h"

#include "protocol/translatable.h"

const std::array<const char*, 8> kRfRateTexts = {
    "0.5  kbps", "2.4  kbps", "10   kbps", "20   kbps", "40   kbps", "100 kbps", "150 kbps", "250 kbps",
};

const std::array<const char*, 8> kPowerTexts = {
    "1  dBm", "2  dBm", "5  dBm", "8  dBm", "11 dBm", "14   dBm", "17   dBm", "20   dBm",
};

const std::array<const char*, 8> kUartRateTexts = {
    "1.2  kbps", "2.4  kbps", "4.8  kbps", "9.6  kbps", "19.2 kbps", "38.4 kbps", "57.6 kbps", "115.2 kbps",
};

const std::array<const char*, 3> kUartFormatTexts = {"8 N 1", "8 O 1", "8 E 1"};

// The labels are the window's: marked, so that each language shows its own.
const std::array<BandInfo, 3> kBands = {{
    {"315M", 290, 290, 340, QV880_TRANSLATE_NOOP("qv880", "Freq(290-340)")},
    {"433M", 430, 430, 510, QV880_TRANSLATE_NOOP("qv880", "Freq(430-510)")},
    {"915M", 860, 860, 960, QV880_TRANSLATE_NOOP("qv880", "Freq(860-960)")},
}};

// Unsigned arithmetic keeps the wrap defined: -1 becomes the largest unsigned value and adding one
// gives 0, while index 7 gives 8.
uint8_t EntryCode(int index) { return static_cast<uint8_t>(static_cast<unsigned>(index) + 1u); }
