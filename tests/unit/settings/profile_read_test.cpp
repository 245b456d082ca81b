/*
 * Writes profile files into a scratch directory and reads them through GetPrivateProfileString and
 * GetPrivateProfileInt. The string cases run over one fixture text in several line-ending styles,
 * while the integer cases write a small file for each value. The remaining tests cover paths that
 * are not readable files, which must give the caller's default, and a large file of garbage with a
 * valid section at its end.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "profile_fixtures.h"
#include "scratch_dir.h"
#include "settings/profile.h"

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    // The size includes room for a terminator: a buffer of 10 cuts "123456789012" to "123456789",
    // and sizes 1 and 0 both give an empty string.
    size_t bufferSize;
    std::string expected;
};

// The first match wins: "Dup" gives "first", and "Late" is not found because it stands only in the
// second [rfwrite]. "Empty=" is a present key with an empty value, while a line without "=" counts
// as absent and gives the default. Defaults are cut to the buffer too and lose trailing blanks.
const StringCase kStringCases[] = {
    {"RFWrite", "Frq", "000", 10, "434.0"},
    {"rfWRITE", "RFID", "", 64, "12345"},
    {"  RFWrite ", " Frq\t", "", 64, "434.0"},
    {"RFWrite", "Quoted", "", 64, "  spaced  "},
    {"RFWrite", "Single", "", 64, "x"},
    {"RFWrite", "Lone", "", 64, "\""},
    {"RFWrite", "Mismatched", "", 64, "\"abc'"},
    {"RFWrite", "Empty", "dflt", 64, ""},
    {"RFWrite", "NoEquals", "dflt", 64, "dflt"},
    {"RFWrite", "Dup", "", 64, "first"},
    {"RFWrite", "Long", "", 10, "123456789"},
    {"RFWrite", "Long", "", 1, ""},
    {"RFWrite", "Long", "", 0, ""},
    {"RFWrite", "Name", "", 64, "\xC6\xB5\xC2\xCA"},
    {"RFWrite", "Equals", "", 64, "a=b"},
    {"Ports", "com1", "", 64, "/dev/ttyUSB0"},
    {"RFWrite", "Late", "dflt", 64, "dflt"},
    {"RFWrite", "Orphan", "dflt", 64, "dflt"},
    {"", "Orphan", "dflt", 64, "dflt"},
    {"Missing", "Frq", "abcdef", 4, "abc"},
    {"RFWrite", "Missing", "000  ", 64, "000"},
};

struct IntCase {
    const char* value;  // nullptr: key absent
    int expected;
};

// An empty or blank value gives the default 99, but text without leading digits gives 0. Reading
// stops at the first non-digit, so "0x10" is 0. Large values wrap to 32 bits: 4294967295 becomes
// -1.
const IntCase kIntCases[] = {
    {"-1", -1},
    {" +42", 42},
    {"abc", 0},
    {"12abc", 12},
    {"-", 0},
    {"- 5", 0},
    {"\"7\"", 7},
    {"", 99},
    {nullptr, 99},
    {"4294967295", -1},
    {"-2147483648", INT32_MIN},
    {"0x10", 0},
    {"  \t", 99},
};

class ProfileRead : public testing::Test {
protected:
    ScratchDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string file_ = dir_.File("IDCode.ini");
};

TEST_F(ProfileRead, StringsInEveryLineEndingStyle) {
    const std::string lf = Replace(kWindowsFile, "\r\n", "\n");
    const struct {
        const char* style;
        std::string text;
    } styles[] = {
        {"CRLF", kWindowsFile},
        {"LF", lf},
        {"CRLF, no final line break", kWindowsFile.substr(0, kWindowsFile.size() - 2)},
        {"LF, no final line break", lf.substr(0, lf.size() - 1)},
    };
    for (const auto& style : styles) {
        WriteBytes(file_, style.text);
        for (const StringCase& c : kStringCases) {
            EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, c.bufferSize, file_),
                      c.expected)
                << style.style << ": [" << c.section << "] " << c.key << ", buffer " << c.bufferSize;
        }
    }
}

TEST_F(ProfileRead, Integers) {
    for (const IntCase& c : kIntCases) {
        // The absent case still writes section [N] with another key, so the default comes from the
        // missing key and not from a missing section. The lookup below asks for "KEY" to cover
        // case as well.
        WriteBytes(file_, c.value ? std::string("[N]\r\nkey=") + c.value + "\r\n" : "[N]\r\nother=5\r\n");
        EXPECT_EQ(GetPrivateProfileInt("N", "KEY", 99, file_), c.expected)
            << (c.value ? c.value : "(absent)");
    }
}

TEST_F(ProfileRead, WhatIsNotAReadableFileGivesTheDefault) {
    std::filesystem::create_directory(dir_.File("a directory"));
    // A regular file used as a directory in "plain/IDCode.ini", so that path cannot be opened.
    WriteBytes(dir_.File("plain"), "[S]\nk=v\n");
    std::vector<std::string> paths = {dir_.File("missing.ini"), dir_.File("a directory"),
                                      dir_.File("plain/IDCode.ini")};
#ifdef _WIN32
    paths.push_back("NUL");  // a device must not be read as a file
#else
    // A pipe with no writer must not block the read.
    ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
    paths.push_back(dir_.File("pipe"));
#endif
    for (const std::string& path : paths) {
        EXPECT_EQ(GetPrivateProfileString("S", "k", "000", 10, path), "000") << path;
        EXPECT_EQ(GetPrivateProfileInt("S", "k", 7, path), 7) << path;
    }
}

TEST_F(ProfileRead, GarbageNeitherCrashesNorHidesTheKeysAfterIt) {
    std::string garbage;
    uint32_t state = 12345;
    for (int i = 0; i < 256 * 1024; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run, so a
        // failure can be repeated.
        state = state * 1103515245u + 12345u;
        garbage += static_cast<char>(state >> 24);
    }
    // Many lines opening a bracket they never close, each scanned only to its own end.
    for (int i = 0; i < 200000; ++i) garbage += "[=\n";
    garbage += std::string(1024 * 1024, 'x') + "=" + std::string(1024 * 1024, '[');
    // The leading line break ends the huge line before it; without it the header would be part of
    // that line's value and the section would not be found.
    WriteBytes(file_, garbage + "\n[RFWrite]\nFrq=433.5\nRFID=-1\n");

    EXPECT_EQ(GetPrivateProfileString("RFWrite", "Frq", "000", 10, file_), "433.5");
    EXPECT_EQ(GetPrivateProfileInt("RFWrite", "RFID", 0, file_), -1);
    EXPECT_EQ(GetPrivateProfileString("RFWrite", "Missing", "000", 10, file_), "000");
}

}  // namespace
