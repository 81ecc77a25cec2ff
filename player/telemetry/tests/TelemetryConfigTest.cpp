// The telemetry configuration over files the test writes: the line handler,
// the address and word rules, which file wins, and the companion settings'
// global used only when no file was read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "player/foundation/CTFileManager.h"
#include "player/telemetry/TelemetryConfig.h"

namespace player {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    ConfigTest() {
        folder = fs::path(::testing::TempDir()) / ("telemetry-config-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        TelemetryConfig::releaseGlobal();
    }
    ~ConfigTest() override {
        fs::remove_all(folder);
        TelemetryConfig::releaseGlobal();
    }
    void write(const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    // The configuration the folder gives.
    TelemetryConfig read(bool* fileRead = nullptr) {
        TelemetryConfig config;
        const bool read = readTelemetryConfigIn(config, &files, folder.string());
        if (fileRead) *fileRead = read;
        return config;
    }
    TelemetryConfig readText(const std::string& text) {
        write(".telemetry.cfg", text);
        return read();
    }

    fs::path folder;
    CTFileManager files{CTFileManager::kEverywhere};
};

TEST_F(ConfigTest, AddressLinesSetHostAndPortOrLeaveThem) {
    struct Case {
        const char* text;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        {"TelemetryAddress=devbox\n", "devbox", 7934},
        {"TelemetryAddress=devbox:4000\n", "devbox", 4000},
        {"telemetryADDRESS   = =  127.0.0.1:1   \r\n", "127.0.0.1", 1},
        {"TelemetryAddress=devbox:65535", "devbox", 65535},
        {"TelemetryAddress=devbox:0\n", "", 7934},
        {"TelemetryAddress=devbox:65536\n", "", 7934},
        {"TelemetryAddress=devbox:\n", "", 7934},
        {"TelemetryAddress=devbox:40x0\n", "", 7934},
        {"TelemetryAddress=:4000\n", "", 7934},
        {"TelemetryAddress=fe80::1:4000\n", "", 7934},
        {"TelemetryAddress=\n", "", 7934},
        // A rejected line leaves what an earlier one set; a later good one wins.
        {"TelemetryAddress=a:5\nTelemetryAddress=b:0\n", "a", 5},
        {"TelemetryAddress=a:5\nTelemetryAddress=b\n", "b", 5},
    };
    for (const Case& c : cases) {
        const TelemetryConfig config = readText(c.text);
        EXPECT_EQ(config.host, c.host) << c.text;
        EXPECT_EQ(config.port, c.port) << c.text;
        EXPECT_EQ(config.isEnabled(), *c.host != 0) << c.text;
    }
}

TEST_F(ConfigTest, KeysInAnyCaseWordsExactlyCommentsAndIndents) {
    TelemetryConfig config = readText("SamplerEnabled=standby\n"
                                      "   \tCPUCapture = on\n"
                                      "# DisplayObjectCapture=1\n"
                                      "ZEZIZ3ACAPTURE=yes\n"
                                      "scriptobjectallocationtraces=TRUE\n"
                                      "AllGCAllocationTraces=1 # kept in the value\n"
                                      "GCAllocationTracesThreshold=5\n"
                                      "TelemetryPassword= a b#c\t  \n");
    EXPECT_TRUE(config.samplerEnabled);
    EXPECT_TRUE(config.cpuCapture);
    EXPECT_FALSE(config.displayObjectCapture);
    EXPECT_TRUE(config.zeziz3ACapture);
    EXPECT_FALSE(config.scriptObjectAllocationTraces);
    // "1 # kept in the value" is no boolean word.
    EXPECT_FALSE(config.allGCAllocationTraces);
    EXPECT_EQ(config.gcAllocationTracesThreshold, TelemetryConfig::kDefaultAllocationThreshold);
    EXPECT_EQ(config.password, "a b#c\t");

    config = readText("SamplerEnabled=TRUE\nDisplayObjectCapture=on\n");
    EXPECT_FALSE(config.samplerEnabled);
    EXPECT_TRUE(config.displayObjectCapture);
}

TEST_F(ConfigTest, TheWordsAndTheThresholdOfSetValue) {
    EXPECT_TRUE(parseBooleanWord("1") && parseBooleanWord("true") && parseBooleanWord("yes") &&
                parseBooleanWord("on"));
    EXPECT_FALSE(parseBooleanWord("On") || parseBooleanWord("standby") || parseBooleanWord("") ||
                 parseBooleanWord(nullptr));
    EXPECT_TRUE(parseCaptureWord("standby") && parseCaptureWord("yes"));
    TelemetryConfig config;
    for (const auto& [text, value] : {std::pair{"2048", 2048}, {"-7kb", -7}, {"x", 0}, {"", 0}}) {
        config.setValue("GCAllocationTracesThreshold", text);
        EXPECT_EQ(config.gcAllocationTracesThreshold, value) << text;
    }
    config.setValue("gcallocationtracesthreshold", "9");
    config.setValue(nullptr, "9");
    config.setValue("GCAllocationTracesThreshold", nullptr);
    EXPECT_EQ(config.gcAllocationTracesThreshold, 0);
}

TEST_F(ConfigTest, TheFirstFileReadIsTheWholeConfiguration) {
    bool fileRead = false;
    // Neither file: the companion settings' global, all of it.
    TelemetryConfig& global = TelemetryConfig::global();
    global.setValue("TelemetryAddress", "companion:5000");
    global.setValue("GCAllocationTracesThreshold", "64");
    global.setValue("CPUCapture", "on");
    global.setValue("TelemetryPassword", "secret");
    TelemetryConfig config = read(&fileRead);
    EXPECT_FALSE(fileRead);
    EXPECT_EQ(config.host, "companion");
    EXPECT_EQ(config.port, 5000);
    EXPECT_EQ(config.gcAllocationTracesThreshold, 64);
    EXPECT_TRUE(config.cpuCapture);
    EXPECT_EQ(config.password, "secret");

    // The second file name alone.
    write("telemetry.cfg", "TelemetryAddress=second\n");
    config = read(&fileRead);
    EXPECT_TRUE(fileRead);
    EXPECT_EQ(config.host, "second");
    EXPECT_EQ(config.gcAllocationTracesThreshold, TelemetryConfig::kDefaultAllocationThreshold);

    // Both: only the first is read; an empty first file is a whole (empty)
    // configuration, global or not.
    write(".telemetry.cfg", "TelemetryAddress=first\n");
    EXPECT_EQ(read().host, "first");
    write(".telemetry.cfg", "");
    config = read(&fileRead);
    EXPECT_TRUE(fileRead);
    EXPECT_FALSE(config.isEnabled());

    // A file named in place of the bundle's first one.
    write("elsewhere.cfg", "TelemetryAddress=override:9\n");
    TelemetryConfig overridden;
    EXPECT_TRUE(
        readTelemetryConfigIn(overridden, &files, folder.string(), (folder / "elsewhere.cfg").string()));
    EXPECT_EQ(overridden.host, "override");
    EXPECT_EQ(overridden.port, 9);
}

} // namespace
} // namespace player
