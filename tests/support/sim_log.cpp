/*
 * Turns the simulator's log text into records and joins their bytes as hex again. ParseSimLog cuts
 * the text at line breaks and hands each piece to ParseSimLogLine, which gives up at the first
 * mismatch. JoinedHex then strings one direction's bytes together, dropping the line boundaries.
 */
#include "tests/support/sim_log.h"

#include <cstdlib>
#include <utility>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<SimLogLine> ParseSimLogLine(const std::string& line) {
    const std::size_t dot = line.find('.');
    const std::size_t blank = line.find(' ');
    // Six decimals put the blank seven past the point: in "0.123456 rx c8" the point is at 1 and
    // the blank at 8.
    if (dot == std::string::npos || blank != dot + 7) return std::nullopt;
    if (!IsDigits(line.substr(0, dot)) || !IsDigits(line.substr(dot + 1, 6))) return std::nullopt;

    SimLogLine parsed;
    parsed.direction = line.substr(blank + 1, 2);
    if ((parsed.direction != "rx" && parsed.direction != "tx") || line.size() < blank + 6 ||
        line[blank + 3] != ' ')
        return std::nullopt;

    parsed.hex = line.substr(blank + 4);
    // n bytes take 3n - 1 characters ("f8 04" is 5), so the remainder is 2. This also keeps hex[i
    // + 1] in range below.
    if (parsed.hex.size() % 3 != 2) return std::nullopt;
    for (std::size_t i = 0; i < parsed.hex.size(); i += 3) {
        const int high = HexDigit(parsed.hex[i]);
        const int low = HexDigit(parsed.hex[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < parsed.hex.size() && parsed.hex[i + 2] != ' '))
            return std::nullopt;
        parsed.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    parsed.seconds = std::strtod(line.substr(0, blank).c_str(), nullptr);
    return parsed;
}

std::vector<SimLogLine> ParseSimLog(const std::string& text) {
    std::vector<SimLogLine> lines;
    std::size_t start = 0;
    // A last piece without a line break is skipped because the pipe may have delivered only part
    // of it.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (auto line = ParseSimLogLine(text.substr(start, end - start))) lines.push_back(std::move(*line));
    }
    return lines;
}

std::string JoinedHex(const std::vector<SimLogLine>& lines, const std::string& direction) {
    std::string joined;
    for (const SimLogLine& line : lines) {
        if (line.direction != direction) continue;
        if (!joined.empty()) joined += ' ';
        joined += line.hex;
    }
    return joined;
}
