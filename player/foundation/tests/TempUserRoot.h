// A user folder of its own for each test: NIMBRA_USER_ROOT points the file
// service at a fresh temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace player::testing {

class TempUserRoot : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-root-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("NIMBRA_USER_ROOT", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NIMBRA_USER_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string configDir() const { return root + "/config"; }
    std::string logsDir() const { return root + "/Documents/Logs"; }

    std::string root;
};

} // namespace player::testing
