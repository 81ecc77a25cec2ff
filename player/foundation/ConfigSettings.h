// The configuration settings of the process: every value the three
// configuration files ("hx.cfg", "hxs.cfg", "oem.cfg") can set, with its
// default, and the two records handed to the collector and to the VM core
// when a player makes them. The platform globals own one; the readers fill
// it at start-up and nothing changes it afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/VantelFileString.h"
#include "player/foundation/VantelString.h"

namespace player {

// A list setting: each new entry goes to the front, so the list holds its
// entries in the reverse order of the file.
struct DomainListNode {
    VantelString text;
    DomainListNode* next = nullptr;
};

class DomainList {
public:
    DomainList() = default;
    ~DomainList() { clear(); }
    DomainList(const DomainList&) = delete;
    DomainList& operator=(const DomainList&) = delete;

    void pushFront(const char* text);
    void clear();
    const DomainListNode* head() const { return head_; }
    int32_t count() const;

private:
    DomainListNode* head_ = nullptr;
};

// What the player hands to the collector it makes.
struct CollectorSettings {
    uint32_t initialPages = 256;
    uint8_t incremental = 1;
    uint8_t validation = 0;
    uint8_t thirdFlag = 0;
    uint8_t referenceCounting = 1;
};

// What the player hands to the VM core it makes.
struct VMCoreSettings {
    uint32_t verboseBits = 0;
    // The rules of the methods verbose output is limited to (empty: all).
    std::string verboseOnly;
    int32_t traceLevel = 0;
    uint8_t allocationTracking = 0;
    uint16_t cacheSizeBindings = 32;
    uint16_t cacheSizeMetadata = 1;
    uint16_t cacheSizeMethods = 32;
    int32_t executionMode = 2;
};

struct ConfigSettings {
    ConfigSettings();
    ~ConfigSettings();
    ConfigSettings(const ConfigSettings&) = delete;
    ConfigSettings& operator=(const ConfigSettings&) = delete;

    // Replaces a text setting by a heap copy of value (null clears it).
    static void setText(char** slot, const char* value);

    // Set by the owner of the globals: the runtime runs with debugging
    // support. Only then is the user file read.
    uint8_t debuggerEnabled = 0;
    // Where the three files were looked for.
    VantelFileString configFolder;

    // The settings server and the two domains a SettingsHost must belong to.
    char* settingsBase = nullptr; // "https://" + host
    char* settingsUrl = nullptr;  // the base + "/vantelplayer/"
    static const char* const kDefaultSettingsHost;
    static const char* const kSettingsDomains[2];

    CollectorSettings collector;
    VMCoreSettings vm;

    // ---- User file
    uint8_t policyFileLog = 0;
    uint8_t policyFileLogAppend = 0;
    uint8_t errorReportingEnable = 0;
    uint8_t securityDialogReportingEnable = 0;
    uint8_t traceOutputFileEnable = 0;
    char* traceOutputFileName = nullptr;
    uint8_t traceOutputBuffered = 0;
    int32_t maxWarnings = 100;
    uint8_t gcStats = 0;
    uint8_t ql3Sampling = 1;
    uint8_t ql3AutoStartSampling = 0;
    uint8_t enableLeakFile = 0;
    int32_t useBrokerProcess = 0;
    // 255: not given, the pool keeps its own.
    uint8_t disableMulticoreRenderer = 255;
    // PreloadQvf and PreloadRobotQvf.
    DomainList preloadList;
    // The user's privacy grant: content from these domains may capture
    // from cameras and microphones (content outside the application
    // sandboxes is muted otherwise).
    DomainList captureAllowedDomains;
    uint8_t suppressDebuggerExceptionDialogs = 0;
    uint8_t vteShowFontFallbackEnable = 0;
    int32_t vteShowFontFallbackColor = 0xFF0000;

    // ---- Administrator file
    uint8_t avHardwareDisable = 0;
    uint8_t localFileReadDisable = 0;
    DomainList avHardwareEnabledDomains;
    uint8_t rtmfpP2PDisable = 0;
    char* rtmfpTurnProxy = nullptr;
    uint8_t rtmfpGroupsDisable = 0;
    // The peer-to-peer default session key (16 printable ASCII characters;
    // null: the built-in one). It only obscures handshake packets and is
    // never logged.
    char* rtmfpDefaultSessionKey = nullptr;
    // RTMFPServerPin lines: "host:port" and the server's peer id in hex.
    DomainList rtmfpServerPins;
    // Servers without a pin are accepted (off: refused).
    uint8_t rtmfpAllowUnpinnedServers = 0;
    uint8_t hlsSecurityRestrictionDisable = 0;
    // Connections with a discovery zone may ask the local network for a
    // streaming proxy (ProxyDiscoveryEnable; off: they never ask).
    uint8_t proxyDiscoveryEnable = 0;
    // The most a URL stream keeps in memory of a response that gives no
    // length, in KB (256 MiB unless the file gives another above 0).
    int32_t urlStreamMemoryLimitKB = 262144;
    // What a script socket holds of received bytes not yet read, in KB
    // (16 MiB unless the file gives another above 0): past it the socket
    // stops reading from its connection until script has read.
    int32_t socketReceiveLimitKB = 16384;
    // URL streams keep what they receive in a temporary file of their own
    // instead (their diskCacheEnabled answers true); no memory limit then.
    uint8_t urlStreamDiskCacheEnable = 0;
    uint8_t muteAccelerometer = 255; // 255: not given
    uint8_t disableSockets = 0;
    DomainList enableSocketsTo;
    uint8_t fileUploadDisable = 0;
    uint8_t fileDownloadDisable = 0;
    DomainList fileUploadEnabledDomains;
    DomainList fileDownloadEnabledDomains;
    uint8_t autoUpdateDisable = 0;
    uint8_t autoUpdateEnableForPreRelease = 0;
    uint8_t autoUpdateEnableForInternalSAU = 0;
    uint8_t silentAutoUpdateServerDomain = 0;
    int32_t autoUpdateInterval = -1;
    char* autoUpdateVersionUrl = nullptr;
    char* productDisabled = nullptr;
    char* productDownloadBaseUrl = nullptr;
    int32_t localStorageLimit = 0;
    int32_t legacyDomainMatching = 0; // 3 for 1, 2 for 0
    uint8_t fullScreenDisable = 0;
    uint8_t fullScreenInteractiveDisable = 0;
    uint8_t overrideUserInvokedActions = 0;
    uint8_t localFileLegacyAction = 0; // 3 true, 2 false, 0 not given
    uint8_t allowUserLocalTrust = 1;
    uint8_t convert8kAnd16kAudio = 0;
    uint8_t fullFramerateWhenInvisible = 0;
    uint8_t thirdPartyStorage = 0; // 1 true, 2 false, 0 not given
    int32_t scriptStuckTimeoutMs = 0;
    uint8_t disableDeviceFontEnumeration = 0;
    uint8_t disableQVM1Loading = 0; // 1 true, 2 false, 0 not given
    uint8_t assetCacheSizeGiven = 0;
    int32_t assetCacheSizeMB = 0;
    uint8_t overrideGPUValidation = 0;
    uint8_t disableHardwareAcceleration = 0;
    uint32_t enableFileLogging = 0; // category mask; bit 8 never set
    uint8_t limitFramerate = 1;

    // ---- Device-maker file
    int32_t screenDPI = 72;
    // In 4 KB pages; the heap's own limits until a file gives others.
    uint32_t heapSoftLimitPages = 0;
    uint32_t heapHardLimitPages = 0xFFFFFFFFu;
    uint8_t adaptRateEnable = 0;
    int32_t adaptRateMinRender = 500;
    int32_t adaptRateTrigger = 200;
    int32_t adaptRateMax = 100;
    int32_t gpuMinSizePixels = 0;
    char* fullScreenExitMessage = nullptr;
};

} // namespace player
