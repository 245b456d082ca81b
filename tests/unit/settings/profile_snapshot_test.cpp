#include "settings/profile_snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "profile_fixtures.h"
#include "scratch_dir.h"
#include "settings/profile.h"

namespace {

std::string AsciiFolded(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// Names to ask for: whatever a line holds between brackets or before an equals sign, as written,
// in another case and padded with blanks, and a name the file does not have.
std::pair<std::set<std::string>, std::set<std::string>> NamesToAsk(const std::string& text) {
    std::set<std::string> sections = {"Missing"};
    std::set<std::string> keys = {"Missing", ""};
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t open = line.find('[');
        const size_t close = line.find(']', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos)
            sections.insert(line.substr(open + 1, close - open - 1));
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys.insert(line.substr(0, eq));
        pos = end + 1;
    }
    for (std::set<std::string>* names : {&sections, &keys}) {
        for (const std::string& name : std::set<std::string>(*names)) {
            std::string upper = name;
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            names->insert(upper);
            names->insert(" " + name + "\t");
        }
    }
    return {sections, keys};
}

// One parse answers every lookup exactly as the per-key functions, which read the file again for
// each, answer it; and it lists the very keys that those find.
TEST(ProfileSnapshot, AnswersAsThePerKeyFunctions) {
    ScratchDir dir;
    const std::string file = dir.File("IDCode.ini");
    for (const ProfileFixture& fixture : kProfileFixtures) {
        WriteBytes(file, fixture.text);
        const ProfileSnapshot snapshot = ProfileSnapshot::Read(file);
        const auto [sections, keys] = NamesToAsk(fixture.text);
        for (const std::string& section : sections) {
            std::set<std::string> listed;
            for (const std::string& name : snapshot.KeyNames(section)) {
                EXPECT_TRUE(listed.insert(AsciiFolded(name)).second)
                    << fixture.what << ": " << name << " twice";
            }
            for (const std::string& key : keys) {
                // No value holds a line break, so this default shows a missing key.
                const std::string oracle = GetPrivateProfileString(section, key, "\n", SIZE_MAX, file);
                ASSERT_EQ(snapshot.String(section, key, "\n", SIZE_MAX), oracle)
                    << fixture.what << ": [" << section << "] " << key;
                const bool found = oracle != "\n";
                std::string trimmed = key;
                trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n\v\f"));
                trimmed.erase(trimmed.find_last_not_of(" \t\r\n\v\f") + 1);
                EXPECT_EQ(listed.count(AsciiFolded(trimmed)) == 1, found)
                    << fixture.what << ": [" << section << "] " << key << " listed or not";
            }
        }
    }
}

TEST(ProfileSnapshot, MissingOrUnreadableFileIsEmpty) {
    ScratchDir dir;
    for (const std::string& path : {dir.File("missing.ini"), dir.path()}) {
        const ProfileSnapshot snapshot = ProfileSnapshot::Read(path);
        EXPECT_EQ(snapshot.String("RFWrite", "Frq", "000", 10), "000") << path;
        EXPECT_EQ(snapshot.Int("RFWrite", "RFID", 5), 5) << path;
        EXPECT_TRUE(snapshot.KeyNames("RFWrite").empty()) << path;
    }
}

}  // namespace
