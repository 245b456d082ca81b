// Start-up's reads of the settings file, timed on a large file: the write-side set and the port
// mapping from one read and parse, against a read of the file per key.
// Usage: qv880-settings-load-bench FILE MEGABYTES [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "settings/profile.h"
#include "settings/profile_snapshot.h"
#include "settings/settings_file.h"

namespace {

// Sections of ordinary keys, the settings and the port mapping last, where a search goes furthest.
bool WriteLargeFile(const std::string& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    size_t written = 0;
    for (size_t line = 0; written < bytes; ++line) {
        std::string text = line % 1000 == 0 ? "[Log" + std::to_string(line / 1000) + "]\r\n"
                                            : "Entry" + std::to_string(line) + "=value of entry " +
                                                  std::to_string(line) + "\r\n";
        written += text.size();
        out << text;
    }
    out << "[RFWrite]\r\nFrq=434.0\r\nRFID=12345\r\nTragID=54321\r\nRFRate=2\r\nPower=3\r\n"
           "RFFreqSelect=1\r\nRFUartRate=0\r\nRFCOMMode=0\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
    return out.good();
}

template <typename Work>
double MedianMilliseconds(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE MEGABYTES [RUNS]\n", argv[0]);
        return 64;
    }
    const std::string path = argv[1];
    const size_t megabytes = std::strtoul(argv[2], nullptr, 10);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (!WriteLargeFile(path, megabytes * 1024 * 1024)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    // As many COM entries as the window's port list offers.
    constexpr int kListedPorts = 16;
    const CSettingsFile settings(path);
    // Counts what was read, so that no read can be left out as unused.
    struct {
        size_t seen = 0;
    } fields;

    const double once = MedianMilliseconds(runs, [&] {
        const ProfileSnapshot profile = ProfileSnapshot::Read(path);
        const RFSettings stored = settings.Load(profile);
        fields.seen += stored.frequencyText.size() + stored.localId + static_cast<size_t>(stored.power);
        fields.seen += MappedPorts(profile).size();
    });
    const double perKey = MedianMilliseconds(runs, [&] {
        for (const char* key :
             {"Frq", "RFID", "TragID", "RFRate", "Power", "RFFreqSelect", "RFUartRate", "RFCOMMode"})
            fields.seen += GetPrivateProfileString(kSettingsSection, key, "", 10, path).size();
        for (int port = 1; port <= kListedPorts; ++port)
            fields.seen += GetPrivateProfileString(kPortsSection, "COM" + std::to_string(port), "",
                                                   kPortDeviceBufferSize, path)
                               .size();
    });
    std::printf("settings file of %zu MB, median of %d runs\n", megabytes, runs);
    std::printf("  one read and parse (set + port mapping): %8.1f ms\n", once);
    std::printf("  one read per key (8 keys + %d COM entries): %8.1f ms\n", kListedPorts, perKey);
    return fields.seen == 0 ? 1 : 0;
}
