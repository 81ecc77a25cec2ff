#include "player/foundation/ConfigReader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gc/GCHeapConfig.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/VirtualGlobals.h"
#include "player/foundation/tests/TempUserRoot.h"
#include "vm/core/VMSettings.h"

namespace player {
namespace {

using testing::TempUserRoot;

// Remembers the device-maker keys no table knows.
class RecordingPlatform : public VirtualGlobals {
public:
    RecordingPlatform() : VirtualGlobals(nullptr) {}
    void unknownConfigKey(const char* key, const char*, int32_t) override {
        keys.emplace_back(key, std::strcspn(key, "=\r\n"));
    }
    std::vector<std::string> keys;
};

// Records where standard error would be reopened instead of reopening it.
class RecordingFiles : public CTFileManager {
public:
    bool redirectStandardError(const char* path, int32_t truncate) override {
        reopened.push_back(std::string(truncate ? "w" : "a") + " " + path);
        return true;
    }
    std::vector<std::string> reopened;
};

std::string firstNode(const DomainList& list) {
    return list.head() ? list.head()->text.c_str() : "<none>";
}

enum class File { User, Admin, Oem };

void applyLines(File file, const std::string& text, ConfigTarget& target) {
    ConfigLineHandler handler = file == File::User    ? applyUserConfigLine
                                : file == File::Admin ? applyAdminConfigLine
                                                      : applyOemConfigLine;
    scanConfigLines(text.c_str(), int32_t(text.size()), handler, &target);
}

struct KeyCase {
    File file;
    const char* line;
    std::function<bool(const ConfigSettings&, const HXgc::GCHeapConfig&)> holds;
};

// One row per key of the three files, each changing the key's default.
TEST(ConfigKeys, EveryKeyTakesItsValue) {
    using S = const ConfigSettings&;
    using H = const HXgc::GCHeapConfig&;
    const KeyCase cases[] = {
        {File::User, "PolicyFileLog=1",
         [](S s, H) { return s.policyFileLog == 1 && s.policyFileLogAppend == 0; }},
        {File::User, "PolicyFileLogAppend=1",
         [](S s, H) { return s.policyFileLogAppend == 1 && s.policyFileLog == 0; }},
        {File::User, "ErrorReportingEnable=1", [](S s, H) { return s.errorReportingEnable == 1; }},
        {File::User, "SecurityDialogReportingEnable=1",
         [](S s, H) { return s.securityDialogReportingEnable == 1; }},
        {File::User, "TraceOutputFileEnable=1", [](S s, H) { return s.traceOutputFileEnable == 1; }},
        {File::User, "TraceOutputFileName=my_trace-1.txt",
         [](S s, H) {
             return s.traceOutputFileName && !std::strcmp(s.traceOutputFileName, "my_trace-1.txt");
         }},
        {File::User, "TraceOutputBuffered=1", [](S s, H) { return s.traceOutputBuffered == 1; }},
        {File::User, "MaxWarnings=7", [](S s, H) { return s.maxWarnings == 7; }},
        {File::User, "QL3Trace=2", [](S s, H) { return s.vm.traceLevel == 2; }},
        {File::User, "GCStats=1", [](S s, H h) { return s.gcStats == 1 && h.memoryStats; }},
        {File::User, "QL3Sampling=0", [](S s, H) { return s.ql3Sampling == 0; }},
        {File::User, "QL3AutoStartSampling=1", [](S s, H) { return s.ql3AutoStartSampling == 1; }},
        {File::User, "QL3AllocationTracking=1", [](S s, H) { return s.vm.allocationTracking == 1; }},
        {File::User, "EnableIncrementalValidation=1", [](S s, H) { return s.collector.validation == 1; }},
        {File::User, "DisableIncrementalGC=1", [](S s, H) { return s.collector.incremental == 0; }},
        {File::User, "DisableDRC=1", [](S s, H) { return s.collector.referenceCounting == 0; }},
        {File::User, "EnableLeakFile=1", [](S s, H) { return s.enableLeakFile == 1; }},
        {File::User, "UseBrokerProcess=5", [](S s, H) { return s.useBrokerProcess == 5; }},
        {File::User, "DisableMulticoreRenderer=0", [](S s, H) { return s.disableMulticoreRenderer == 0; }},
        {File::User, "PreloadQvf=first.qvf", [](S s, H) { return firstNode(s.preloadList) == "first.qvf"; }},
        {File::User, "SuppressDebuggerExceptionDialogs=1",
         [](S s, H) { return s.suppressDebuggerExceptionDialogs == 1; }},
        {File::User, "VTEShowFontFallbackEnable=1", [](S s, H) { return s.vteShowFontFallbackEnable == 1; }},
        {File::User, "VTEShowFontFallbackColor=00ff80",
         [](S s, H) { return s.vteShowFontFallbackColor == 0xFF80; }},

        {File::Admin, "SettingsHost=eu.vantel.example",
         [](S s, H) {
             return !std::strcmp(s.settingsBase, "https://eu.vantel.example") &&
                    !std::strcmp(s.settingsUrl, "https://eu.vantel.example/vantelplayer/");
         }},
        {File::Admin, "AVHardwareDisable=1", [](S s, H) { return s.avHardwareDisable == 1; }},
        {File::Admin, "LocalFileReadDisable=1", [](S s, H) { return s.localFileReadDisable == 1; }},
        {File::Admin, "AVHardwareEnabledDomain=",
         [](S s, H) {
             return s.avHardwareEnabledDomains.count() == 1 && firstNode(s.avHardwareEnabledDomains).empty();
         }},
        {File::Admin, "RTMFPP2PDisable=1", [](S s, H) { return s.rtmfpP2PDisable == 1; }},
        {File::Admin, "RTMFPTURNProxy=turn.example:3478",
         [](S s, H) { return s.rtmfpTurnProxy && !std::strcmp(s.rtmfpTurnProxy, "turn.example:3478"); }},
        {File::Admin, "RTMFPGroupsDisable=1", [](S s, H) { return s.rtmfpGroupsDisable == 1; }},
        {File::Admin, "RTMFPDefaultSessionKey=0123456789abcdef",
         [](S s, H) {
             return s.rtmfpDefaultSessionKey && !std::strcmp(s.rtmfpDefaultSessionKey, "0123456789abcdef");
         }},
        {File::Admin, "RTMFPServerPin=rv.example:1935 00ff",
         [](S s, H) { return firstNode(s.rtmfpServerPins) == "rv.example:1935 00ff"; }},
        {File::Admin, "RTMFPAllowUnpinnedServers=1", [](S s, H) { return s.rtmfpAllowUnpinnedServers == 1; }},
        {File::Admin, "HLSSecurityRestrictionDisable=1",
         [](S s, H) { return s.hlsSecurityRestrictionDisable == 1; }},
        {File::Admin, "ProxyDiscoveryEnable=1", [](S s, H) { return s.proxyDiscoveryEnable == 1; }},
        {File::Admin, "URLStreamDiskCacheEnable=1", [](S s, H) { return s.urlStreamDiskCacheEnable == 1; }},
        {File::Admin, "URLStreamMemoryLimitKB=64", [](S s, H) { return s.urlStreamMemoryLimitKB == 64; }},
        {File::Admin, "MuteAccelerometer=0", [](S s, H) { return s.muteAccelerometer == 0; }},
        {File::Admin, "DisableSockets=1", [](S s, H) { return s.disableSockets == 1; }},
        {File::Admin, "EnableSocketsTo=a.example",
         [](S s, H) { return firstNode(s.enableSocketsTo) == "a.example"; }},
        {File::Admin, "FileUploadDisable=1", [](S s, H) { return s.fileUploadDisable == 1; }},
        {File::Admin, "FileDownloadDisable=1", [](S s, H) { return s.fileDownloadDisable == 1; }},
        {File::Admin, "FileUploadEnabledDomain=up.example",
         [](S s, H) { return firstNode(s.fileUploadEnabledDomains) == "up.example"; }},
        {File::Admin, "FileDownloadEnabledDomain=down.example",
         [](S s, H) { return firstNode(s.fileDownloadEnabledDomains) == "down.example"; }},
        {File::Admin, "AutoUpdateDisable=1", [](S s, H) { return s.autoUpdateDisable == 1; }},
        {File::Admin, "AutoUpdateEnableForPreRelease=1",
         [](S s, H) { return s.autoUpdateEnableForPreRelease == 1; }},
        {File::Admin, "AutoUpdateEnableForInternalSAU=1",
         [](S s, H) { return s.autoUpdateEnableForInternalSAU == 1; }},
        {File::Admin, "SilentAutoUpdateServerDomain=0",
         [](S s, H) { return s.silentAutoUpdateServerDomain == 1; }},
        {File::Admin, "AutoUpdateInterval=14", [](S s, H) { return s.autoUpdateInterval == 14; }},
        {File::Admin, "AutoUpdateVersionUrl=https://u.example/v",
         [](S s, H) {
             return s.autoUpdateVersionUrl && !std::strcmp(s.autoUpdateVersionUrl, "https://u.example/v");
         }},
        {File::Admin, "ProductDisabled=Alpha\nProductDisabled=Beta",
         [](S s, H) { return s.productDisabled && !std::strcmp(s.productDisabled, "alpha,beta"); }},
        {File::Admin,
         "ProductDownloadBaseUrl=http://d.example/\nProductDownloadBaseUrl=[beta]http://b.example/",
         [](S s, H) {
             return s.productDownloadBaseUrl &&
                    !std::strcmp(s.productDownloadBaseUrl,
                                 "[default]http://d.example/[beta]http://b.example/");
         }},
        {File::Admin, "LocalStorageLimit=4\nLocalStorageLimit=6\nLocalStorageLimit=-1",
         [](S s, H) { return s.localStorageLimit == 4; }},
        {File::Admin, "LegacyDomainMatching=1\nLegacyDomainMatching=7",
         [](S s, H) { return s.legacyDomainMatching == 3; }},
        {File::Admin, "FullScreenDisable=1", [](S s, H) { return s.fullScreenDisable == 1; }},
        {File::Admin, "FullScreenInteractiveDisable=1",
         [](S s, H) { return s.fullScreenInteractiveDisable == 1; }},
        {File::Admin, "OverrideUserInvokedActions=1",
         [](S s, H) { return s.overrideUserInvokedActions == 1; }},
        {File::Admin, "LocalFileLegacyAction=0", [](S s, H) { return s.localFileLegacyAction == 2; }},
        {File::Admin, "AllowUserLocalTrust=0", [](S s, H) { return s.allowUserLocalTrust == 0; }},
        {File::Admin, "Convert8kAnd16kAudio=1", [](S s, H) { return s.convert8kAnd16kAudio == 1; }},
        {File::Admin, "FullFramerateWhenInvisible=1",
         [](S s, H) { return s.fullFramerateWhenInvisible == 1; }},
        {File::Admin, "CacheSizeBindings=65600", [](S s, H) { return s.vm.cacheSizeBindings == 64; }},
        {File::Admin, "CacheSizeMethods=48", [](S s, H) { return s.vm.cacheSizeMethods == 48; }},
        {File::Admin, "CacheSizeMetadata=4", [](S s, H) { return s.vm.cacheSizeMetadata == 4; }},
        {File::Admin, "EnableIncrementalValidation=1", [](S s, H) { return s.collector.validation == 1; }},
        {File::Admin, "DisableIncrementalGC=yes", [](S s, H) { return s.collector.incremental == 0; }},
        {File::Admin, "DisableDRC=true", [](S s, H) { return s.collector.referenceCounting == 0; }},
        {File::Admin, "ThirdPartyStorage=0", [](S s, H) { return s.thirdPartyStorage == 2; }},
        {File::Admin, "ScriptStuckTimeout=15", [](S s, H) { return s.scriptStuckTimeoutMs == 15000; }},
        {File::Admin, "DisableDeviceFontEnumeration=1",
         [](S s, H) { return s.disableDeviceFontEnumeration == 1; }},
        {File::Admin, "QL3JIT=0", [](S s, H) { return s.vm.executionMode == 2; }},
        {File::Admin, "GCOption=-memstats", [](S, H h) { return bool(h.memoryStats); }},
        {File::Admin, "QL3Verbose=parse,verify",
         [](S s, H) {
             return s.vm.verboseBits ==
                    (qvmplus::VMSettings::kVerboseParse | qvmplus::VMSettings::kVerboseVerify) &&
                    s.vm.verboseOnly.empty();
         }},
        // The words that name no output are the rules of the methods the
        // output is limited to.
        {File::Admin, "QL3Verbose=verify,12-20,%^Main%  ",
         [](S s, H) {
             return s.vm.verboseBits == qvmplus::VMSettings::kVerboseVerify && s.vm.verboseOnly == "12-20,%^Main%";
         }},
        {File::Admin, "DisableQVM1Loading=1", [](S s, H) { return s.disableQVM1Loading == 1; }},
        {File::Admin, "AssetCacheSize=7",
         [](S s, H) { return s.assetCacheSizeGiven && s.assetCacheSizeMB == 7; }},
        {File::Admin, "OverrideGPUValidation=1", [](S s, H) { return s.overrideGPUValidation == 1; }},
        {File::Admin, "DisableHardwareAcceleration=1",
         [](S s, H) { return s.disableHardwareAcceleration == 1; }},
        {File::Admin, "EnableFileLogging=511", [](S s, H) { return s.enableFileLogging == 0xFF; }},
        {File::Admin, "LimitFramerate=0", [](S s, H) { return s.limitFramerate == 0; }},
        {File::Admin, "PreloadRobotQvf=robot.qvf",
         [](S s, H) { return firstNode(s.preloadList) == "robot.qvf"; }},

        {File::Oem, "ScreenDPI=160", [](S s, H) { return s.screenDPI == 160; }},
        {File::Oem, "HeapSoftLimit=64",
         [](S s, H h) { return s.heapSoftLimitPages == 16384 && h.softLimitPages == 16384; }},
        {File::Oem, "HeapHardLimit=128",
         [](S s, H h) { return s.heapHardLimitPages == 32768 && h.hardLimitPages == 32768; }},
        {File::Oem, "AssetCacheSize=9",
         [](S s, H) { return s.assetCacheSizeGiven && s.assetCacheSizeMB == 9; }},
        {File::Oem, "AdaptRateEnable=1", [](S s, H) { return s.adaptRateEnable == 1; }},
        {File::Oem, "AdaptRateMinRender=10", [](S s, H) { return s.adaptRateMinRender == 10; }},
        {File::Oem, "AdaptRateTrigger=11", [](S s, H) { return s.adaptRateTrigger == 11; }},
        {File::Oem, "AdaptRateMax=12", [](S s, H) { return s.adaptRateMax == 12; }},
        {File::Oem, "GPUMinSizePixels=-4\nGPUMinSizePixels=3\nGPUMinSizePixels=-9",
         [](S s, H) { return s.gpuMinSizePixels == 0; }},
        {File::Oem, "FullScreenExitMessage=Press Esc   ",
         [](S s,
            H) { return s.fullScreenExitMessage && !std::strcmp(s.fullScreenExitMessage, "Press Esc"); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigSettings settings;
        HXgc::GCHeapConfig heap;
        ConfigTarget target{&settings, &heap, nullptr};
        applyLines(c.file, c.line, target);
        EXPECT_TRUE(c.holds(settings, heap));
    }
}

TEST(ConfigKeys, DefaultsBeforeAnyFile) {
    ConfigSettings s;
    EXPECT_EQ(s.maxWarnings, 100);
    EXPECT_EQ(s.ql3Sampling, 1);
    EXPECT_EQ(s.vteShowFontFallbackColor, 0xFF0000);
    EXPECT_EQ(s.muteAccelerometer, 255);
    EXPECT_EQ(s.autoUpdateInterval, -1);
    EXPECT_EQ(s.allowUserLocalTrust, 1);
    EXPECT_EQ(s.limitFramerate, 1);
    EXPECT_EQ(s.screenDPI, 72);
    EXPECT_EQ(s.adaptRateMinRender, 500);
    EXPECT_EQ(s.adaptRateTrigger, 200);
    EXPECT_EQ(s.adaptRateMax, 100);
    EXPECT_EQ(s.vm.cacheSizeBindings, 32);
    EXPECT_EQ(s.vm.cacheSizeMetadata, 1);
    EXPECT_EQ(s.vm.cacheSizeMethods, 32);
    EXPECT_EQ(s.collector.initialPages, 256u);
    EXPECT_STREQ(s.settingsUrl, "https://settings.vantel.example/vantelplayer/");
}

TEST(ConfigKeys, UnknownOemKeysGoToThePlatformAndOthersAreIgnored) {
    ConfigSettings settings;
    RecordingPlatform platform;
    ConfigTarget target{&settings, nullptr, &platform};
    applyLines(File::Oem, "VendorThing=3\nScreenDPI=90\n", target);
    applyLines(File::Admin, "NoSuchKey=1\n", target);
    EXPECT_EQ(platform.keys, std::vector<std::string>{"VendorThing"});
    EXPECT_EQ(settings.screenDPI, 90);
}

// The key matches as a prefix without case; the value follows any run of
// blanks and "=".
TEST(ConfigValues, FlagsAndSeparators) {
    struct Case {
        const char* line;
        uint8_t expected;
    } cases[] = {
        {"AVHardwareDisable=1", 1},  {"AVHardwareDisable = 1", 1},       {"AVHardwareDisable 1", 1},
        {"AVHardwareDisable==1", 1}, {"avhardwaredisable yes", 1},       {"AVHardwareDisable=True", 0},
        {"AVHardwareDisable=10", 1}, {"AVHardwareDisable=yesterday", 1}, {"AVHardwareDisable=", 0},
        {"AVHardwareDisable=0", 0},  {"   AVHardwareDisable=1", 1},      {"  # AVHardwareDisable=1", 0},
        {"AVHardwareDisableX=1", 0}, {"-AVHardwareDisable=1", 1},        {"AVHardware=1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigSettings settings;
        ConfigTarget target{&settings, nullptr, nullptr};
        applyLines(File::Admin, c.line, target);
        EXPECT_EQ(settings.avHardwareDisable, c.expected);
    }
}

TEST(ConfigValues, IntegersStringsAndVerbose) {
    auto integer = [](const char* value) {
        std::string line = std::string("K") + value;
        return parseIntValue(line.c_str() + 1, line.c_str(), int32_t(line.size()));
    };
    EXPECT_EQ(integer("= -42x"), -42);
    EXPECT_EQ(integer("=+7"), 7);
    EXPECT_EQ(integer("=\t 12"), 12);
    EXPECT_EQ(integer("=abc"), 0);
    EXPECT_EQ(integer(""), 0);

    std::string text = "K=  two words  \r\nNext=1";
    char* value = parseStringValue(text.c_str() + 1, text.c_str(), int32_t(text.size()));
    EXPECT_STREQ(value, "two words");
    HXgc::systemFree(value);
    // The length bounds the value even without a line end.
    value = parseStringValue(text.c_str() + 1, text.c_str(), 6);
    EXPECT_STREQ(value, "tw");
    HXgc::systemFree(value);

    std::string on = "QL3Verbose=yes";
    EXPECT_EQ(parseVerboseValue(on.c_str() + 10, on.c_str(), int32_t(on.size())), 0xFFFFFFFFu);
}

TEST(ConfigValues, ScannerStopsAtTheLength) {
    std::string text = "MaxWarnings=5\nScreenDPI=9\n";
    ConfigSettings settings;
    ConfigTarget target{&settings, nullptr, nullptr};
    scanConfigLines(text.c_str(), 14, applyUserConfigLine, &target);
    scanConfigLines(text.c_str(), 14, applyOemConfigLine, &target);
    EXPECT_EQ(settings.maxWarnings, 5);
    EXPECT_EQ(settings.screenDPI, 72);
}

TEST(ConfigValues, TraceFileNamesAndSettingsHosts) {
    for (const char* name : {"trace.txt", "a-b_c.9.log"})
        EXPECT_TRUE(isAcceptableTraceFileName(name)) << name;
    for (const char* name : {"", "..", "a..b", "../x", "a b", "caf\xc3\xa9", "a/b", "x\\y"})
        EXPECT_FALSE(isAcceptableTraceFileName(name)) << name;
    for (const char* host : {"vantel.example", "eu.vantel.example", "a-1.b.corvane.example"})
        EXPECT_TRUE(isAcceptableSettingsHost(host)) << host;
    for (const char* host : {"", "attacker-vantel.example", "attackervantel.example", "vantel.example.evil",
                             "x_y.vantel.example", "a b.vantel.example", "example", ".vantel.example/"})
        EXPECT_FALSE(isAcceptableSettingsHost(host)) << host;

    ConfigSettings settings;
    ConfigTarget target{&settings, nullptr, nullptr};
    applyLines(File::Admin, "SettingsHost=attacker-vantel.example", target);
    EXPECT_STREQ(settings.settingsBase, "https://settings.vantel.example");
    applyLines(File::User, "TraceOutputFileName=good.txt\nTraceOutputFileName=../bad.txt", target);
    EXPECT_STREQ(settings.traceOutputFileName, "good.txt");
}

// ---- Files

std::string utf16le(const std::string& ascii, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

class ConfigFiles : public TempUserRoot {
protected:
    void readAll(ConfigSettings& settings, HXgc::GCHeapConfig& heap) {
        ConfigTarget target{&settings, &heap, nullptr};
        VantelFileString folder;
        ASSERT_TRUE(files.configFolder(&folder));
        readAllConfig(target, &files, folder);
    }
    RecordingFiles files;
};

TEST_F(ConfigFiles, FixtureFilesGiveTheirSettings) {
    writeFile(configDir() + "/hx.cfg", utf16le("MaxWarnings=3\r\n"
                                               "# ErrorReportingEnable=1\r\n"
                                               "   PolicyFileLogAppend = 1\r\n"
                                               "TraceOutputFileName=../evil.txt\r\n"
                                               "qL3tRaCe 2\r\n"));
    writeFile(configDir() + "/hxs.cfg", "\xEF\xBB\xBF"
                                        "   AVHardwareDisable=1\n"
                                        "#FileUploadDisable=1\n"
                                        "EnableSocketsTo=first.example\n"
                                        "EnableSocketsTo=second.example\n"
                                        "ProductDisabled=Alpha\r\n"
                                        "ProductDisabled=Beta\r\n"
                                        "AssetCacheSize=100\n"
                                        "LocalStorageLimit=6\n"
                                        "LegacyDomainMatching=7\n"
                                        "MaxWarnings=9\n");
    // No mark: the native code page, whose accented bytes grow in UTF-8.
    writeFile(configDir() + "/oem.cfg", "# caf\x8e \x8e\x8e\x8e\x8e\x8e\x8e\x8e\x8e\x8e\x8e\n"
                                        "HeapHardLimit=4096\n"
                                        "AssetCacheSize 50\n"
                                        "ScreenDPI=132");
    ConfigSettings settings;
    settings.debuggerEnabled = 1;
    HXgc::GCHeapConfig heap;
    uint32_t hardLimit = heap.hardLimitPages;
    settings.heapHardLimitPages = hardLimit;
    readAll(settings, heap);

    EXPECT_EQ(settings.maxWarnings, 3); // MaxWarnings is no administrator key
    EXPECT_EQ(settings.errorReportingEnable, 0);
    EXPECT_EQ(settings.policyFileLogAppend, 1);
    EXPECT_EQ(settings.policyFileLog, 0);
    EXPECT_EQ(settings.traceOutputFileName, nullptr);
    EXPECT_EQ(settings.vm.traceLevel, 2);
    EXPECT_EQ(settings.avHardwareDisable, 1);
    EXPECT_EQ(settings.fileUploadDisable, 0);
    ASSERT_EQ(settings.enableSocketsTo.count(), 2);
    EXPECT_STREQ(settings.enableSocketsTo.head()->text.c_str(), "second.example");
    EXPECT_STREQ(settings.enableSocketsTo.head()->next->text.c_str(), "first.example");
    EXPECT_STREQ(settings.productDisabled, "alpha,beta");
    EXPECT_EQ(settings.assetCacheSizeMB, 50);
    EXPECT_EQ(settings.localStorageLimit, 0);
    EXPECT_EQ(settings.legacyDomainMatching, 0);
    EXPECT_EQ(heap.hardLimitPages, hardLimit);
    EXPECT_EQ(settings.heapHardLimitPages, hardLimit);
    EXPECT_EQ(settings.screenDPI, 132);
    EXPECT_STREQ(settings.configFolder.utf8(), configDir().c_str());
    EXPECT_TRUE(files.reopened.empty());
}

TEST_F(ConfigFiles, BigEndianUserFile) {
    writeFile(configDir() + "/hx.cfg", utf16le("MaxWarnings=3\n", true));
    ConfigSettings settings;
    settings.debuggerEnabled = 1;
    HXgc::GCHeapConfig heap;
    readAll(settings, heap);
    EXPECT_EQ(settings.maxWarnings, 3);
}

TEST_F(ConfigFiles, AssetCacheSizeTakesTheSmallerOfTwoFiles) {
    struct Case {
        const char* admin;
        const char* oem;
        int32_t expected;
    } cases[] = {{"100", "50", 50}, {"50", "100", 50}, {nullptr, "100", 100}, {"0", "30", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.admin ? c.admin : "-") + "/" + c.oem);
        std::filesystem::remove_all(configDir());
        if (c.admin) writeFile(configDir() + "/hxs.cfg", std::string("AssetCacheSize=") + c.admin);
        writeFile(configDir() + "/oem.cfg", std::string("AssetCacheSize=") + c.oem);
        ConfigSettings settings;
        HXgc::GCHeapConfig heap;
        readAll(settings, heap);
        EXPECT_EQ(settings.assetCacheSizeGiven, 1);
        EXPECT_EQ(settings.assetCacheSizeMB, c.expected);
    }
}

TEST_F(ConfigFiles, UserFileOnlyWithTheDebugger) {
    writeFile(configDir() + "/hx.cfg", "MaxWarnings=3\nTraceOutputFileEnable=1\n");
    ConfigSettings settings;
    HXgc::GCHeapConfig heap;
    readAll(settings, heap);
    EXPECT_EQ(settings.maxWarnings, 100);
    EXPECT_TRUE(files.reopened.empty());
    EXPECT_FALSE(exists(logsDir()));
}

TEST_F(ConfigFiles, EmptyFolderReadsNothing) {
    writeFile(configDir() + "/hxs.cfg", "AVHardwareDisable=1\n");
    ConfigSettings settings;
    ConfigTarget target{&settings, nullptr, nullptr};
    VantelFileString empty;
    empty.setEmpty();
    EXPECT_FALSE(readAdminConfig(target, &files, empty));
    EXPECT_EQ(settings.avHardwareDisable, 0);
}

TEST_F(ConfigFiles, TraceLogGoesToTheLogsFolderWhenAsked) {
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"TraceOutputFileEnable=1\n", "w " + logsDir() + "/vantellog.txt"},
        {"ErrorReportingEnable=1\nTraceOutputFileName=mine.log\n", "w " + logsDir() + "/mine.log"},
        {"TraceOutputFileEnable=1\nTraceOutputFileName=a b\n", "w " + logsDir() + "/vantellog.txt"},
        {"TraceOutputFileName=mine.log\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(configDir() + "/hx.cfg", c.text);
        RecordingFiles recording;
        ConfigSettings settings;
        settings.debuggerEnabled = 1;
        ConfigTarget target{&settings, nullptr, nullptr};
        VantelFileString folder;
        folder.assignUtf8(configDir().c_str());
        EXPECT_TRUE(readUserConfig(target, &recording, folder));
        EXPECT_EQ(recording.reopened.empty() ? "" : recording.reopened.front(), c.expected);
    }
}

// The real reopening, in a child so the test's own standard error stays.
TEST_F(ConfigFiles, StandardErrorIsReopenedOntoTheTraceLog) {
    writeFile(configDir() + "/hx.cfg", "TraceOutputFileEnable=1\nTraceOutputFileName=run.txt\n");
    writeFile(logsDir() + "/run.txt", "old contents\n");
    fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CTFileManager real;
        ConfigSettings settings;
        settings.debuggerEnabled = 1;
        ConfigTarget target{&settings, nullptr, nullptr};
        VantelFileString folder;
        folder.assignUtf8(configDir().c_str());
        readUserConfig(target, &real, folder);
        std::fputs("trace line\n", stderr);
        std::fflush(stderr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(readFile(logsDir() + "/run.txt"), "trace line\n");
}

TEST_F(ConfigFiles, PolicyFileLogIsEmptiedUnlessAppending) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append);
        writeFile(logsDir() + "/policyfiles.txt", "earlier line\n");
        writeFile(configDir() + "/hx.cfg",
                  append ? "PolicyFileLog=1\nPolicyFileLogAppend=1\n" : "PolicyFileLog=1\n");
        ConfigSettings settings;
        settings.debuggerEnabled = 1;
        ConfigTarget target{&settings, nullptr, nullptr};
        VantelFileString folder;
        folder.assignUtf8(configDir().c_str());
        readUserConfig(target, &files, folder);
        EXPECT_EQ(readFile(logsDir() + "/policyfiles.txt"), append ? "earlier line\n" : "");
        EXPECT_TRUE(writeLogText(&files, "policyfiles.txt", "next\n", 0));
        EXPECT_EQ(readFile(logsDir() + "/policyfiles.txt"), append ? "earlier line\nnext\n" : "next\n");
    }
}

// ---- Administrator flags per context

bool trustEveryContext(const SecurityContext*) {
    return true;
}

TEST(ConfigContexts, TrustedContextsAreExempt) {
    ConfigSettings settings;
    settings.avHardwareDisable = settings.localFileReadDisable = settings.fileUploadDisable = 1;
    settings.fileDownloadDisable = settings.fullScreenDisable = settings.fullScreenInteractiveDisable = 1;
    settings.disableDeviceFontEnumeration = 1;
    using Query = bool (*)(const ConfigSettings&, const SecurityContext*);
    const Query queries[] = {isAVHardwareDisabledFor,           isLocalFileReadDisabledFor,
                             isFileUploadDisabledFor,           isFileDownloadDisabledFor,
                             isFullScreenDisabledFor,           isFullScreenInteractiveDisabledFor,
                             isDeviceFontEnumerationDisabledFor};
    auto* someContext = reinterpret_cast<const SecurityContext*>(&settings);
    for (Query query : queries) {
        setContextTrustQuery(nullptr);
        EXPECT_TRUE(query(settings, nullptr));
        EXPECT_TRUE(query(settings, someContext));
        setContextTrustQuery(trustEveryContext);
        EXPECT_TRUE(query(settings, nullptr));
        EXPECT_FALSE(query(settings, someContext));
        ConfigSettings defaults;
        EXPECT_FALSE(query(defaults, nullptr));
    }
    setContextTrustQuery(nullptr);
}

} // namespace
} // namespace player
