// Sessions of application content one after another in one process: each
// launches its own runtime (registered while it lives, gone with the
// session) with the one native application; content of another sandbox
// gets a core of its own and no runtime.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/services/NimbraRuntime.h"
#include "player/core/PlayerQvmCore.h"
#include "qlplay_queued_block.h"
#include "runner/ContentRunner.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyContent = R"({"version": 13, "frameRate": 24, "frameSize": [0, 800, 0, 600],
  "tags": [{"type": "fileAttributes", "ql3": true}, {"type": "showFrame"}, {"type": "showFrame"}]})";

class ApplicationSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("application-session-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        path = (directory / "empty.qvf").string();
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(kEmptyContent, directory);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out = std::tmpfile();
        err = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(out);
        std::fclose(err);
        fs::remove_all(directory);
    }

    fs::path directory;
    std::string path;
    FILE* out = nullptr;
    FILE* err = nullptr;
};

TEST_F(ApplicationSessionTest, EachApplicationSessionLaunchesARuntimeOfItsOwn) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        ContentRunOptions options;
        options.sandbox = "application";
        {
            ContentSession session(qvmplus::aot::qlplay_queued_block::blockInfo, options, out, err);
            ASSERT_TRUE(session.open(path, err));
            NimbraRuntime* runtime = NimbraRuntime::instance();
            ASSERT_NE(nullptr, runtime);
            EXPECT_EQ(runtime->core(), session.core());
            ASSERT_NE(nullptr, session.core()->nativeApplication());
            EXPECT_EQ("dev.nimbra.testapp",
                      std::string(qvmplus::UTF8StringCopy(session.core()->applicationId()).c_str()));
            EXPECT_TRUE(session.playFrame());
        }
        EXPECT_EQ(nullptr, NimbraRuntime::instance());
        EXPECT_FALSE(NimbraRuntime::isStarted());
    }
}

TEST_F(ApplicationSessionTest, ContentOfAnotherSandboxHasNoRuntime) {
    ContentRunOptions options;
    options.sandbox = "remote";
    ContentSession session(qvmplus::aot::qlplay_queued_block::blockInfo, options, out, err);
    ASSERT_TRUE(session.open(path, err));
    EXPECT_EQ(nullptr, NimbraRuntime::instance());
    EXPECT_EQ(nullptr, session.core()->nativeApplication());
    EXPECT_TRUE(session.playFrame());
}

} // namespace
} // namespace player
