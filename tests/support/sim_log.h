// The module simulator's log (its --log lines on standard error), read one way everywhere:
// "<seconds with six decimals> rx|tx <bytes as two lowercase hex digits, single blanks between>".
// rx: bytes the simulator took from the line; tx: bytes it put on the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SimLogLine {
    double seconds = 0;
    std::string direction;  // "rx" or "tx"
    std::string hex;        // the bytes as logged
    std::vector<uint8_t> bytes;
};

// A line in exactly that form (without its line break), or nothing.
std::optional<SimLogLine> ParseSimLogLine(const std::string& line);

// Every well-formed line of a log text; other lines (the simulator's own complaints) and a last
// line not yet ended are left out.
std::vector<SimLogLine> ParseSimLog(const std::string& text);

// The bytes of one direction ("rx" or "tx") in order, as hex with single blanks between.
std::string JoinedHex(const std::vector<SimLogLine>& lines, const std::string& direction);
