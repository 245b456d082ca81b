#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/module_exchange.h"
#include "scratch_dir.h"
#include "settings/profile.h"
#include "tests/doubles/exchange_doubles.h"

namespace {

using WriteList = Field;

// A loaded set with its list indexes by field, so that a whole selection compares at once.
struct Loaded {
    explicit Loaded(const RFSettings& settings)
        : frequency(settings.frequencyText),
          localId(settings.localId),
          targetAddress(settings.targetAddress) {
        for (const Field field : kAllFields) {
            const ParameterField& f = ParameterFieldOf(field);
            if (f.kind == FieldKind::kList) selection[field] = settings.*f.index;
        }
    }
    std::string frequency;
    uint32_t localId;
    uint32_t targetAddress;
    std::map<WriteList, int> selection;
};

const std::map<WriteList, int> kFirstEntries = {{WriteList::kRfRate, 0},
                                                {WriteList::kPower, 0},
                                                {WriteList::kBand, 0},
                                                {WriteList::kUartRate, 0},
                                                {WriteList::kUartFormat, 0}};

class SettingsFile : public testing::Test {
protected:
    ScratchDir dir_;
    std::string file_ = dir_.File("IDCode.ini");
    CSettingsFile settings_{file_};
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
    Loaded fields(settings_.Load());
    EXPECT_EQ(fields.frequency, "000");
    EXPECT_EQ(fields.localId, 0u);
    EXPECT_EQ(fields.targetAddress, 0u);
    EXPECT_EQ(fields.selection, kFirstEntries);
}

TEST_F(SettingsFile, SaveWritesTheEightKeysInOrderAndLeavesOtherSectionsAlone) {
    const std::string ports = "[Ports]\r\nCOM1=/dev/ttyUSB0\r\nCOM10=/dev/serial/by-id/usb-adapter\r\n";
    WriteBytes(file_, ports);

    // An ID past 2^31 goes out as the signed number it has always been stored as.
    settings_.Save(RFSettings{"434.0", 1, 4294967295u, 65535, 2, -1, 3, 0});

    EXPECT_EQ(ReadBytes(file_), ports +
                                    "[RFWrite]\r\n"
                                    "Frq=434.0\r\n"
                                    "RFID=-1\r\n"
                                    "TragID=65535\r\n"
                                    "RFRate=2\r\n"
                                    "Power=-1\r\n"
                                    "RFFreqSelect=1\r\n"
                                    "RFUartRate=3\r\n"
                                    "RFCOMMode=0\r\n");

    Loaded fields(settings_.Load());
    EXPECT_EQ(fields.frequency, "434.0");
    EXPECT_EQ(fields.localId, 4294967295u);
    EXPECT_EQ(fields.targetAddress, 65535u);
    EXPECT_EQ(fields.selection, (std::map<WriteList, int>{{WriteList::kRfRate, 2},
                                                          {WriteList::kPower, -1},
                                                          {WriteList::kBand, 1},
                                                          {WriteList::kUartRate, 3},
                                                          {WriteList::kUartFormat, 0}}));

    // Saving again replaces the values where they stand.
    settings_.Save(RFSettings{"915.5", 2, 1, 2, 0, 0, 0, 0});
    EXPECT_EQ(ReadBytes(file_), ports +
                                    "[RFWrite]\r\n"
                                    "Frq=915.5\r\n"
                                    "RFID=1\r\n"
                                    "TragID=2\r\n"
                                    "RFRate=0\r\n"
                                    "Power=0\r\n"
                                    "RFFreqSelect=2\r\n"
                                    "RFUartRate=0\r\n"
                                    "RFCOMMode=0\r\n");
}

// Editors often start a file with a UTF-8 byte-order mark: the section on the first line still
// counts, and a save rewrites it in place, mark included.
TEST_F(SettingsFile, ByteOrderMarkBeforeTheSection) {
    WriteBytes(file_, "\xEF\xBB\xBF[RFWrite]\r\nFrq=434.0\r\nRFID=12345\r\nPower=3\r\n");
    Loaded fields(settings_.Load());
    EXPECT_EQ(fields.frequency, "434.0");
    EXPECT_EQ(fields.localId, 12345u);
    EXPECT_EQ(fields.selection[WriteList::kPower], 3);

    settings_.Save(RFSettings{"915.5", 2, 7, 0, 0, 0, 0, 0});
    EXPECT_EQ(ReadBytes(file_),
              "\xEF\xBB\xBF[RFWrite]\r\nFrq=915.5\r\nRFID=7\r\nPower=0\r\nTragID=0\r\nRFRate=0\r\n"
              "RFFreqSelect=2\r\nRFUartRate=0\r\nRFCOMMode=0\r\n");
}

// A set the file cannot keep is reported with the system's reason; what was there stays.
TEST_F(SettingsFile, SaveSaysWhyTheSetWasNotKept) {
    const RFSettings set{"434.0", 1, 12345, 0, 2, 7, 3, 0};
    EXPECT_TRUE(settings_.Save(set).kept);

    const struct {
        const char* name;
        std::function<void(const std::string& path)> arrange;
        int error;
    } cases[] = {
        {"a folder in its place", [](const std::string& p) { std::filesystem::create_directory(p); }, EISDIR},
#ifndef _WIN32  // Windows makes symbolic links only for administrators or in developer mode
        {"a symbolic link to itself",
         [](const std::string& p) {
             std::filesystem::create_symlink(std::filesystem::path(p).filename(), p);
         },
         ELOOP},
#endif
        {"a read-only file",
         [](const std::string& p) {
             WriteBytes(p, "[RFWrite]\nFrq=1\n");
             ::chmod(p.c_str(), 0444);
         },
         EACCES},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string path = dir.File("IDCode.ini");
        c.arrange(path);
        const std::vector<std::string> before = dir.Names();
        const SaveResult result = CSettingsFile(path).Save(set);
        EXPECT_FALSE(result.kept) << c.name;
        EXPECT_EQ(result.reason, std::strerror(c.error)) << c.name;
        EXPECT_EQ(dir.Names(), before) << c.name;
    }

    // A folder that does not exist.
    const SaveResult missing = CSettingsFile(dir_.File("gone/IDCode.ini")).Save(set);
    EXPECT_FALSE(missing.kept);
    EXPECT_EQ(missing.reason, std::strerror(ENOENT));
}

// The frequency is stored in CP936 and reaches the window as UTF-8, at most nine bytes of it.
TEST_F(SettingsFile, FrequencyText) {
    const struct {
        std::string stored;
        std::string shown;
    } cases[] = {
        {"123456789012", "123456789"},
        {"434.0", "434.0"},
        {"", ""},
        {"\xC6\xB5\xC2\xCA", "频率"},
        {"1234567\xC6\xB5xyz", "1234567频"},
        // Nine bytes would end inside "频": the whole character goes.
        {"12345678\xC6\xB5", "12345678"},
    };
    for (const auto& c : cases) {
        WriteBytes(file_, "[RFWrite]\r\nFrq=" + c.stored + "\r\n");
        const Loaded fields(settings_.Load());
        EXPECT_EQ(fields.frequency, c.shown) << c.stored;
    }

    settings_.Save(RFSettings{"频率", 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(GetPrivateProfileString("RFWrite", "Frq", "", 64, file_), "\xC6\xB5\xC2\xCA");
}

// The stored index goes to the window as it is; the window finds no such entry and selects
// nothing, and a write then carries the code of no selection.
TEST_F(SettingsFile, PowerIndexPastTheListSelectsNothing) {
    WriteBytes(file_, "[RFWrite]\nPower=12\n");
    Loaded fields(settings_.Load());
    EXPECT_EQ(fields.selection[WriteList::kPower], 12);

    const std::string frame = BuildWriteFrame(RFSettings{"434.0", 1, 1, 2, 0, -1, 0, 0});
    EXPECT_EQ(frame.substr(6, 2), "00") << frame;
}

TEST_F(SettingsFile, LivesInTheWorkingDirectory) {
    ScratchDir other;
    const std::filesystem::path previous = std::filesystem::current_path();

    std::filesystem::current_path(dir_.path());
    CSettingsFile here;
    here.Save(RFSettings{"434.0", 1, 12345, 2, 0, 0, 0, 0});
    std::filesystem::current_path(other.path());
    const Loaded fields(CSettingsFile().Load());
    std::filesystem::current_path(previous);

    EXPECT_EQ(here.path(), "IDCode.ini");
    EXPECT_EQ(fields.frequency, "000");
    EXPECT_EQ(GetPrivateProfileInt("RFWrite", "RFID", 0, file_), 12345);
    EXPECT_TRUE(other.Names().empty());
}

// The mapping the window and the command-line tool resolve COM names through: for every number,
// what the per-key lookup of "COMn" gives.
TEST_F(SettingsFile, PortMappingFromOneParse) {
    const std::string longPath = "/dev/" + std::string(5000, 'x');
    WriteBytes(file_,
               "[RFWrite]\r\nCOM9=not a port entry\r\n"
               "[ports]\r\n"
               "COM1=/dev/ttyUSB0\r\n"
               " com2 = \"/dev/serial/by-id/usb adapter \"\r\n"
               "COM01=/dev/leading-zero\r\n"
               "COM3=\r\n"
               "COM1=/dev/hidden-by-the-first\r\n"
               "Com32767=/dev/last\r\n"
               "COM32768=/dev/too-far\r\n"
               "COM0=/dev/zero\r\n"
               "COM-4=/dev/negative\r\n"
               "COM 5=/dev/inner-blank\r\n"
               "LPT1=/dev/lp0\r\n"
               "COM6=" +
                   longPath +
                   "\r\n"
                   "[Ports]\r\nCOM7=/dev/in-a-repeated-section\r\n");

    const PortMapping mapping = MappedPorts(ProfileSnapshot::Read(file_));
    EXPECT_EQ(mapping, (PortMapping{{1, "/dev/ttyUSB0"},
                                    {2, "/dev/serial/by-id/usb adapter "},
                                    {6, longPath.substr(0, kPortDeviceBufferSize - 1)},
                                    {32767, "/dev/last"}}));
    for (int port : {1, 2, 3, 4, 5, 6, 7, 9, 32767}) {
        const auto entry = mapping.find(port);
        EXPECT_EQ(entry == mapping.end() ? "" : entry->second,
                  GetPrivateProfileString(kPortsSection, "COM" + std::to_string(port), "",
                                          kPortDeviceBufferSize, file_))
            << port;
    }
    EXPECT_TRUE(MappedPorts(ProfileSnapshot::Read(dir_.File("missing.ini"))).empty());
}

// The whole road: a write the module acknowledges is what ends up in the file.
TEST_F(SettingsFile, AcknowledgedWriteIsStored) {
    RecordingDisplay window(RFSettings{"434.0", 1, 12345, 54321, 0, 0, 0, 0});
    RecordingPort port;
    ManualTimer timer;
    CModuleExchange exchange(window, port, timer, settings_);

    exchange.StartWrite();
    EXPECT_FALSE(std::filesystem::exists(file_)) << "nothing is stored before the module acknowledges";
    exchange.OnBytesReceived({'O', 'K'});
    exchange.Evaluate();

    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
    ASSERT_EQ(port.sent.size(), 2u);
    // A new file has the Windows line ends on every system.
    EXPECT_EQ(ReadBytes(file_),
              "[RFWrite]\r\nFrq=434.0\r\nRFID=12345\r\nTragID=54321\r\nRFRate=0\r\nPower=0\r\n"
              "RFFreqSelect=1\r\nRFUartRate=0\r\nRFCOMMode=0\r\n");
}

}  // namespace
