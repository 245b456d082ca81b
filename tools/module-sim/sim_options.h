// The simulator's command line: what to link, how to answer and which faults to inject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A field that the simulated module keeps at a fixed value whatever a write frame says.
struct FieldOverride {
    int offset;      // first byte of the field within a 13-byte message (1 to 11)
    int width;       // 1, or 2 for the big-endian 16-bit fields
    uint32_t value;  // wire code
};

struct SimOptions {
    std::string linkPath;
    bool help = false;
    bool version = false;
    bool log = false;
    bool silent = false;
    uint32_t delayMs = 0;
    uint32_t chunkSize = 0;  // 0: each reply in one write
    uint32_t chunkGapMs = 20;
    bool badChecksum = false;
    bool badHead = false;
    uint32_t extraBytes = 0;
    int64_t hangupAfter = -1;  // -1: never
    std::vector<FieldOverride> ignoredFields;
    bool lineTiming = false;
};

// A bad command line, the status qv880 gives for one too (sysexits' EX_USAGE).
inline constexpr int kSimUsageStatus = 64;

struct ParsedOptions {
    SimOptions options;
    std::string error;  // empty when the command line is valid
};

ParsedOptions ParseSimOptions(int argc, const char* const* argv);

std::string SimUsageText(const std::string& program);
