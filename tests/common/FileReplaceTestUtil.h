// The whole-file save tests' folder: made empty for each test, listed and read as bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFolder.h"

// A folder of the test's own under the system's temporary folder, removed afterwards.
class FileReplaceTest : public ::testing::Test {
protected:
    FileReplaceTest() {
        Dir = TestFolder("kv-replace");
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    ~FileReplaceTest() override {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    // The names in the folder (UTF-8), sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> Names;
        for (const auto& E : std::filesystem::directory_iterator(Dir)) {
            const std::u8string Name = E.path().filename().u8string();
            Names.emplace_back(Name.begin(), Name.end());
        }
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    static std::string ReadAll(const std::filesystem::path& Path) {
        std::ifstream F(Path, std::ios::binary);
        std::ostringstream S;
        S << F.rdbuf();
        return S.str();
    }
    static void WriteAll(const std::filesystem::path& Path, const std::string& Bytes) {
        std::ofstream F(Path, std::ios::binary | std::ios::trunc);
        F << Bytes;
        ASSERT_TRUE(F.good()) << Path;
    }

    std::filesystem::path Dir;
};
