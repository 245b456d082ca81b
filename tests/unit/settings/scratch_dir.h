// A fresh directory per test, removed with everything in it afterwards, and whole-file helpers.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class ScratchDir {
public:
    ScratchDir() {
        // A name nobody can guess, made by us alone: creating fails when it is already there.
        static unsigned counter = 0;
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::string candidate =
                testing::TempDir() + "settings-" + std::to_string(random()) + "-" + std::to_string(counter++);
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
        if (path_.empty()) ADD_FAILURE() << "cannot create a directory under " << testing::TempDir();
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // The names in the directory, to show that no temporary file was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a read-only mark stops us writing: root passes every permission check, while on Windows
// the read-only attribute binds administrators too.
inline bool ReadOnlyBindsUs() {
#ifdef _WIN32
    return true;
#else
    return ::geteuid() != 0;
#endif
}
