// A folder of the running test's own under the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nimbra::testing {

// The path of the running test's folder: the prefix, the process and the
// test's name, one level under the temporary folder. A parameterised test's
// name ("Case/0") has its slash made an underscore, so that the folder a
// fixture removes is the one it made and no parent of it stays behind.
inline std::filesystem::path scratchFolderPath(const std::string& prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + std::to_string(::getpid());
    if (info) name += std::string("-") + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::temp_directory_path() / name;
}

// The running test's folder, made empty with the object and removed with it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) : path_(scratchFolderPath(prefix)) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file of the folder, by its name.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace nimbra::testing
