/*
 * Drives WritePrivateProfileString and WritePrivateProfileKeys against real files and compares the
 * result byte for byte, so a stray change to a neighbouring line fails as surely as a wrong value.
 * Tests seed a file with WriteBytes, call the writer, then check the returned bool, the bytes on
 * disk and the directory listing, where a leftover temporary file would show up. Successful writes
 * change only the addressed key or section, while a refused or failed write leaves the old bytes.
 * Tests that take away write permission or lower the file size limit restore it before they read
 * the bytes back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "settings/profile.h"

namespace {

class ProfileWrite : public testing::Test {
protected:
    ScratchDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order. The file itself does not exist until a test writes it.
    std::string file_ = dir_.File("IDCode.ini");
};

TEST_F(ProfileWrite, WindowsFileChangesOnlyWhereWritten) {
    WriteBytes(file_,
               "; IDCode settings\r\n"
               "[RFWrite]\r\n"
               "Frq=433.0\r\n"
               "; the local ID\r\n"
               "  RFID = 1\r\n"
               "\r\n"
               "; serial devices\r\n"
               "[Ports]\r\n"
               "COM1=/dev/ttyUSB0\r\n");

    // Section and key match without regard to case, and the spelling already in the file wins: the
    // line stays "Frq", not "FRQ".
    EXPECT_TRUE(WritePrivateProfileString("rfwrite", "FRQ", "434.0", file_));
    // The indent before the key survives, but the blanks around "=" do not: "  RFID = 1" becomes "
    // RFID=12345".
    EXPECT_TRUE(WritePrivateProfileString("RFWrite", "RFID", "12345", file_));
    // A new key goes right after the section's last key, ahead of the blank line and the comment
    // that lead into [Ports].
    EXPECT_TRUE(WritePrivateProfileString("RFWrite", "Power", "3", file_));
    EXPECT_TRUE(WritePrivateProfileString("Ports", "COM2", "/dev/ttyS1", file_));
    // A missing section is added at the end of the file. The value's bytes above 0x7F must come
    // out unchanged, with no conversion of encoding.
    EXPECT_TRUE(WritePrivateProfileString("Extra", "Name", "\xC6\xB5\xC2\xCA", file_));

    EXPECT_EQ(ReadBytes(file_),
              "; IDCode settings\r\n"
              "[RFWrite]\r\n"
              "Frq=434.0\r\n"
              "; the local ID\r\n"
              "  RFID=12345\r\n"
              "Power=3\r\n"
              "\r\n"
              "; serial devices\r\n"
              "[Ports]\r\n"
              "COM1=/dev/ttyUSB0\r\n"
              "COM2=/dev/ttyS1\r\n"
              "[Extra]\r\n"
              "Name=\xC6\xB5\xC2\xCA\r\n");
    EXPECT_EQ(GetPrivateProfileString("RFWrite", "Frq", "000", 10, file_), "434.0");
    EXPECT_EQ(GetPrivateProfileInt("RFWrite", "RFID", 0, file_), 12345);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"IDCode.ini"});
}

TEST_F(ProfileWrite, Edits) {
    // Added lines copy the line break the file already uses; with none to copy, as in a new file
    // or a bare "[S]", they end in CRLF. Replacing an unterminated last line leaves it
    // unterminated, while appending first closes it: "[S]\nk=1" plus j=3 gives "[S]\nk=1\nj=3\n".
    const struct {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"new file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"no final line break, replace", "[S]\nk=1", "S", "k", "2", "[S]\nk=2"},
        {"no final line break, append", "[S]\nk=1", "S", "j", "3", "[S]\nk=1\nj=3\n"},
        {"last line ends in a lone CR", "[S]\nk=1\r", "S", "k", "2", "[S]\nk=2"},
        {"no final line break, header only", "[S]", "S", "j", "3", "[S]\r\nj=3\r\n"},
        {"no final line break, new section", "[S]\nk=1", "T", "j", "3", "[S]\nk=1\n[T]\nj=3\n"},
        {"first duplicate key", "[S]\nk=1\nk=2\n", "S", "K", "9", "[S]\nk=9\nk=2\n"},
        {"first duplicate section", "[S]\nk=1\n[T]\n[s]\nj=2\n", "S", "j", "9",
         "[S]\nk=1\nj=9\n[T]\n[s]\nj=2\n"},
        {"key before any section", "k=1\n[S]\n", "S", "k", "2", "k=1\n[S]\nk=2\n"},
        {"empty value", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
        {"line without =", "[S]\nk\n", "S", "k", "1", "[S]\nk\nk=1\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2", "\xEF\xBB\xBF[S]\r\nk=2\r\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"byte-order mark, new section", "\xEF\xBB\xBF[T]\nj=1\n", "S", "k", "v",
         "\xEF\xBB\xBF[T]\nj=1\n[S]\nk=v\n"},
    };
    for (const auto& c : cases) {
        // An empty `before` stands for a missing file, so the result of the previous case has to
        // be deleted rather than overwritten.
        if (c.before.empty()) {
            std::remove(file_.c_str());
        } else {
            WriteBytes(file_, c.before);
        }
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file_)) << c.what;
        EXPECT_EQ(ReadBytes(file_), c.after) << c.what;
    }
}

// Several keys in one rewrite give the very bytes that one write per key gives, whatever the file
// looked like: keys replaced, appended, a section created, a key named twice, a refused key skipped.
TEST_F(ProfileWrite, SeveralKeysAtOnceEqualOneWriteEach) {
    // "Frq" and "frq" name the same key, so the later value replaces the earlier one: starting
    // from no file, the line ends up as "Frq=433.5". "Bad\nKey" would split a line and is the one
    // entry that gets refused.
    const std::vector<ProfileKeyValue> keys = {
        {"Frq", "434.0"},    {"rfid", "12345"}, {" Power ", "3"}, {"Bad\nKey", "1"},
        {"New", "\xC6\xB5"}, {"frq", "433.5"},  {"Empty", ""},
    };
    const struct {
        const char* what;
        std::string before;  // empty: no file
    } cases[] = {
        {"no file", ""},
        {"Windows file with comments and another section",
         "; settings\r\n[RFWrite]\r\nFrq=1\r\n; id\r\n  RFID = 7\r\n\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n"},
        {"no final line break", "[RFWrite]\nPower=1"},
        {"section missing, no final line break", "[Ports]\nCOM1=x"},
        {"duplicates and a key before any section", "Frq=0\n[rfwrite]\nfrq=1\nFrq=2\n[RFWrite]\nNew=3\n"},
    };
    const std::string batch = dir_.File("batch.ini");
    for (const auto& c : cases) {
        // Both files start each case from the same state; without the removal, a case with no file
        // would inherit the last case's output.
        std::remove(file_.c_str());
        std::remove(batch.c_str());
        if (!c.before.empty()) {
            WriteBytes(file_, c.before);
            WriteBytes(batch, c.before);
        }
        // Results are ignored here because the refused key makes one of these calls fail; this
        // loop only produces the reference bytes.
        for (const auto& [key, value] : keys) WritePrivateProfileString("RFWrite", key, value, file_);

        // False does not mean that nothing was written: the acceptable keys are stored even though
        // one was refused, as the byte comparison below shows.
        EXPECT_FALSE(WritePrivateProfileKeys("RFWrite", keys, batch)) << c.what << ": a key was refused";
        EXPECT_EQ(ReadBytes(batch), ReadBytes(file_)) << c.what;
    }
    EXPECT_TRUE(WritePrivateProfileKeys("RFWrite", {{"Frq", "1"}, {"RFID", "2"}}, batch));
    EXPECT_EQ(GetPrivateProfileInt("RFWrite", "RFID", 0, batch), 2);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"IDCode.ini", "batch.ini"}));

    // Nothing writable at all leaves no file behind.
    std::remove(batch.c_str());
    // "=" cannot be part of a key nor "]" part of a section name. With batch.ini just removed, the
    // listing proves that a call with no acceptable key does not create the file.
    EXPECT_FALSE(WritePrivateProfileKeys("RFWrite", {{"a=b", "1"}}, batch));
    EXPECT_FALSE(WritePrivateProfileKeys("Bad]", {{"k", "1"}}, batch));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"IDCode.ini"});
}

TEST_F(ProfileWrite, KeepsPermissionBitsAndSymbolicLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits and symbolic links; Windows keeps attributes through ReplaceFileW";
#else
    WriteBytes(file_, "[S]\nk=1\n");
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    const std::string link = dir_.File("link.ini");
    // The relative target is resolved from the link's own folder, so it reaches file_ whatever the
    // working directory is.
    ASSERT_EQ(::symlink("IDCode.ini", link.c_str()), 0);

    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", link));

    struct stat st;
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-ID and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(file_), "[S]\nk=2\n");
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a regular file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"IDCode.ini", "link.ini"}));
#endif
}

// A save writes through symbolic links, also to a target that does not exist yet, and never
// replaces a link with a file of its own.
TEST_F(ProfileWrite, WritesThroughSymbolicLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows makes symbolic links only for administrators or in developer mode";
#else
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string> > links;  // name in the folder, what it points to
        std::string written;                                      // the file that gets the key; "" for none
    } cases[] = {
        {"dangling, relative", {{"IDCode.ini", "data/kept.ini"}}, "data/kept.ini"},
        {"dangling, absolute", {{"IDCode.ini", "@/data/kept.ini"}}, "data/kept.ini"},
        {"chain whose last link dangles",
         {{"IDCode.ini", "one.ini"}, {"one.ini", "data/../data/two.ini"}},
         "data/two.ini"},
        {"through a linked folder", {{"IDCode.ini", "folder/kept.ini"}, {"folder", "data"}}, "data/kept.ini"},
        {"into a missing folder", {{"IDCode.ini", "missing/kept.ini"}}, ""},
        {"loop", {{"IDCode.ini", "one.ini"}, {"one.ini", "IDCode.ini"}}, ""},
    };
    for (const auto& c : cases) {
        // The cases reuse the same link names, so each needs a folder of its own.
        ScratchDir dir;
        std::filesystem::create_directory(dir.File("data"));
        for (const auto& [name, target] : c.links) {
            // A leading "@" stands for the scratch folder, whose path is known only at run time:
            // "@/data/kept.ini" becomes that path followed by "/data/kept.ini", an absolute
            // target.
            const std::string to = target[0] == '@' ? dir.path() + target.substr(1) : target;
            ASSERT_EQ(::symlink(to.c_str(), dir.File(name).c_str()), 0) << c.what;
        }
        const std::vector<std::string> names = dir.Names();

        EXPECT_EQ(WritePrivateProfileString("S", "k", "2", dir.File("IDCode.ini")), !c.written.empty())
            << c.what;

        EXPECT_EQ(dir.Names(), names) << c.what << ": a link was replaced or something left behind";
        for (const auto& [name, target] : c.links) {
            std::error_code error;
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File(name), error)) << c.what << ": " << name;
        }
        if (c.written.empty()) {
            EXPECT_TRUE(std::filesystem::is_empty(dir.File("data"))) << c.what;
        } else {
            EXPECT_EQ(ReadBytes(dir.File(c.written)), "[S]\r\nk=2\r\n") << c.what;
            // Names() lists only the top folder, so a temporary file left beside the link's target
            // is caught by counting the entries in "data": exactly the target itself.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("data")), {}), 1) << c.what;
        }
    }
#endif
}

// A file that nobody may write is read-only, for root too, as Windows' read-only attribute is for
// an administrator.
TEST_F(ProfileWrite, FileNobodyMayWriteIsRefused) {
    const std::string old = "[S]\nk=1\n";
    // None of these modes has a write bit for owner, group or others; they differ only in the read
    // and execute bits.
    for (const mode_t mode : {0444, 0555, 0400, 0000}) {
        WriteBytes(file_, old);
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);

        EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file_)) << std::oct << mode;
        EXPECT_FALSE(WritePrivateProfileKeys("S", {{"k", "2"}, {"j", "3"}}, file_)) << std::oct << mode;

#ifndef _WIN32  // Windows has only the read-only attribute
        struct stat st;
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
#endif
        // Needed before reading, since mode 0000 would keep a non-root user from opening the file,
        // and before the next round, whose WriteBytes must overwrite it.
        ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
        EXPECT_EQ(ReadBytes(file_), old) << std::oct << mode;
        EXPECT_EQ(dir_.Names(), std::vector<std::string>{"IDCode.ini"});
    }
    // One write bit is enough for the owner of the file.
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file_));
}

// Each failure leaves every file as it was and no temporary file behind.
TEST_F(ProfileWrite, FailuresLeaveTheOldFile) {
    const std::string old = "[S]\r\nk=1\r\n";
    WriteBytes(file_, old);
    std::filesystem::create_directory(dir_.File("a directory"));
    // Taken after the folder is made, so that the final comparison expects it and reports only
    // what the failed writes add or remove.
    const std::vector<std::string> names = dir_.Names();

    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", dir_.File("a directory")));
    // Uses a regular file as if it were a folder, so the path cannot be resolved.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file_ + "/IDCode.ini"));
    // What would break the file's lines is refused.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2\r\n[T]", file_));
    EXPECT_FALSE(WritePrivateProfileString("S", "k=j", "2", file_));
    EXPECT_FALSE(WritePrivateProfileString("S]", "k", "2", file_));
    EXPECT_FALSE(WritePrivateProfileString(" ", "k", "2", file_));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "2", file_));

    EXPECT_EQ(ReadBytes(file_), old);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("a directory")));
    EXPECT_EQ(dir_.Names(), names);
}

// The disk filling up mid-write, made real with a file size limit, which binds root too.
TEST_F(ProfileWrite, FailureMidWriteLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX file size limit";
#else
    const std::string old = "[S]\nk=1\n";
    WriteBytes(file_, old);

    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit keeps its value, so an unprivileged process
    // can raise the soft one again afterwards.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error instead, which the writer can report.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 64 KiB value cannot fit under the 4096-byte limit. The result is kept and checked only
    // after limit and handler are restored, so that the test framework's own output is not subject
    // to them.
    const bool written = WritePrivateProfileString("S", "k", std::string(64 * 1024, 'v'), file_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(file_), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"IDCode.ini"});
#endif
}

TEST_F(ProfileWrite, ReadOnlyDirectoryOrFileLeavesTheOldFile) {
    if (!ReadOnlyBindsUs()) GTEST_SKIP() << "permission bits do not stop root";
    const std::string old = "[S]\nk=1\n";
    WriteBytes(file_, old);

    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file_));
    EXPECT_FALSE(WritePrivateProfileKeys("S", {{"k", "2"}, {"j", "3"}}, file_));
    // Makes the file writable again, so that the refusals below come from the folder's mode alone.
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);

    // A read-only directory does not stop creating files in it on Windows.
#ifndef _WIN32
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
    // The file itself is writable at this point; the save still has to fail because the folder
    // accepts no new entries.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file_));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", dir_.File("new.ini")));
    EXPECT_FALSE(WritePrivateProfileKeys("S", {{"k", "2"}, {"j", "3"}}, file_));
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
#endif

    EXPECT_EQ(ReadBytes(file_), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"IDCode.ini"});
}

TEST_F(ProfileWrite, GarbageAroundTheSectionIsKeptByteForByte) {
    std::string garbage(4096, '\0');
    // As 131 is odd, every run of 256 bytes holds each byte value once, NUL, line breaks and "["
    // included. Byte 2, for example, is 2 * 131 + 7 = 269, stored as 13, a carriage return.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    // Adds a single line of 1 MiB, to catch any limit on line length. The closing line break makes
    // the section header that follows start on a line of its own.
    garbage += "\n" + std::string(1024 * 1024, '=') + "\n";
    WriteBytes(file_, garbage + "[RFWrite]\nFrq=1\n" + garbage);

    ASSERT_TRUE(WritePrivateProfileString("RFWrite", "Frq", "434.0", file_));
    EXPECT_EQ(ReadBytes(file_), garbage + "[RFWrite]\nFrq=434.0\n" + garbage);
}

}  // namespace
