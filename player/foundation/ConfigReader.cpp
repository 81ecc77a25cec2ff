#include "player/foundation/ConfigReader.h"

#include <atomic>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/GCHeapConfig.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VirtualGlobals.h"
#include "vm/core/QvmCoreState.h"

namespace player {

// ---- Settings

const char* const ConfigSettings::kDefaultSettingsHost = "settings.vantel.example";
const char* const ConfigSettings::kSettingsDomains[2] = {"vantel.example", "corvane.example"};

void DomainList::pushFront(const char* text) {
    DomainListNode* node = new DomainListNode;
    node->text.assign(text);
    node->next = head_;
    head_ = node;
}

void DomainList::clear() {
    while (head_) {
        DomainListNode* next = head_->next;
        delete head_;
        head_ = next;
    }
}

int32_t DomainList::count() const {
    int32_t n = 0;
    for (const DomainListNode* node = head_; node; node = node->next) ++n;
    return n;
}

void ConfigSettings::setText(char** slot, const char* value) {
    if (*slot) HXgc::systemFree(*slot);
    *slot = value ? heapStrDup(value) : nullptr;
}

namespace {

void setSettingsHost(ConfigSettings& s, const char* host) {
    char* base = heapStrConcat("https://", host);
    char* url = heapStrConcat(base, "/vantelplayer/");
    ConfigSettings::setText(&s.settingsBase, nullptr);
    ConfigSettings::setText(&s.settingsUrl, nullptr);
    s.settingsBase = base;
    s.settingsUrl = url;
}

} // namespace

ConfigSettings::ConfigSettings() {
    setSettingsHost(*this, kDefaultSettingsHost);
}

ConfigSettings::~ConfigSettings() {
    for (char** text :
         {&settingsBase, &settingsUrl, &traceOutputFileName, &rtmfpTurnProxy, &rtmfpDefaultSessionKey,
          &autoUpdateVersionUrl, &productDisabled, &productDownloadBaseUrl, &fullScreenExitMessage})
        setText(text, nullptr);
}

// ---- Value readers

namespace {

const char* valueStart(const char* pos, const char* end) {
    while (pos < end && (*pos == ' ' || *pos == '=')) ++pos;
    return pos;
}

bool startsWithWithin(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

int digitValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

} // namespace

bool parseBoolValue(const char* pos, const char* text, int32_t length) {
    const char* end = text + length;
    const char* p = valueStart(pos, end);
    if (p >= end || *p == 0) return false;
    return *p == '1' || startsWithWithin(p, end, "true") || startsWithWithin(p, end, "yes");
}

int32_t parseIntValue(const char* pos, const char* text, int32_t length, int32_t radix) {
    const char* end = text + length;
    const char* p = valueStart(pos, end);
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint32_t value = 0;
    for (; p < end && *p && digitValue(*p) < radix; ++p)
        value = value * uint32_t(radix) + uint32_t(digitValue(*p));
    return int32_t(negative ? 0u - value : value);
}

char* parseStringValue(const char* pos, const char* text, int32_t length) {
    const char* end = text + length;
    const char* p = valueStart(pos, end);
    const char* q = p;
    while (q < end && *q && *q != '\n' && *q != '\r') ++q;
    while (q > p && q[-1] == ' ') --q;
    return heapStrNDup(p < end ? p : end, int(q > p ? q - p : 0));
}

uint32_t parseVerboseValue(const char* pos, const char* text, int32_t length, std::string* filterOut) {
    if (filterOut) filterOut->clear();
    if (parseBoolValue(pos, text, length)) return 0xFFFFFFFFu;
    char* value = parseStringValue(pos, text, length);
    const char* unknown = nullptr;
    uint32_t bits = qvmplus::QvmCoreState::parseVerboseOptions(value, &unknown);
    if (filterOut && unknown) *filterOut = unknown;
    HXgc::systemFree(value);
    return bits;
}

bool isAcceptableTraceFileName(const char* name) {
    if (!name || !*name || std::strstr(name, "..")) return false;
    for (const char* p = name; *p; ++p)
        if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '-' && *p != '.' && *p != '_') return false;
    return true;
}

bool isAcceptableSettingsHost(const char* host) {
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p)
        if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '-' && *p != '.') return false;
    size_t n = std::strlen(host);
    for (const char* domain : ConfigSettings::kSettingsDomains) {
        size_t d = std::strlen(domain);
        if (n < d || std::strcmp(host + n - d, domain) != 0) continue;
        // The whole name, or a name below it: never "other" + domain.
        if (n == d || host[n - d - 1] == '.') return true;
    }
    return false;
}

// ---- Key tables

namespace {

struct ConfigKey {
    const char* name;
    void (*apply)(ConfigTarget& target, const char* key, const char* value, const char* text, int32_t length);
};

HXgc::GCHeapConfig* heapSettings(ConfigTarget& t) {
    if (t.heapConfig) return t.heapConfig;
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    return heap ? &heap->config() : nullptr;
}

void addToList(DomainList& list, const char* v, const char* text, int32_t length, bool keepEmpty) {
    char* value = parseStringValue(v, text, length);
    if (keepEmpty || *value) list.pushFront(value);
    HXgc::systemFree(value);
}

void replaceText(char** slot, const char* v, const char* text, int32_t length) {
    char* value = parseStringValue(v, text, length);
    ConfigSettings::setText(slot, nullptr);
    *slot = value;
}

// Appends value to a text setting, with separator between entries.
void appendText(char** slot, const char* value, const char* separator) {
    char* joined = nullptr;
    if (*slot) {
        char* withSeparator = heapStrConcat(*slot, separator);
        joined = heapStrConcat(withSeparator, value);
        HXgc::systemFree(withSeparator);
    } else {
        joined = heapStrDup(value);
    }
    ConfigSettings::setText(slot, nullptr);
    *slot = joined;
}

uint32_t heapLimitPages(int32_t megabytes) {
    return (uint32_t(megabytes) * 256u) & 0xFFF00u;
}

void applyAssetCacheSize(ConfigSettings& s, int32_t size, bool keepSmaller) {
    if (keepSmaller && s.assetCacheSizeGiven) {
        if (size < s.assetCacheSizeMB) s.assetCacheSizeMB = size;
    } else {
        s.assetCacheSizeMB = size;
    }
    s.assetCacheSizeGiven = 1;
}

#define FLAG(field)                                                                                          \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        t.settings->field = parseBoolValue(v, x, n) ? 1 : 0;                                                 \
    }
#define INVERTED_FLAG(field)                                                                                 \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        t.settings->field = parseBoolValue(v, x, n) ? 0 : 1;                                                 \
    }
#define INTEGER(field)                                                                                       \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        t.settings->field = parseIntValue(v, x, n);                                                          \
    }
#define TEXT(field)                                                                                          \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        replaceText(&t.settings->field, v, x, n);                                                            \
    }
#define LIST(field, keepEmpty)                                                                               \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        addToList(t.settings->field, v, x, n, keepEmpty);                                                    \
    }
#define TRISTATE(field, whenTrue)                                                                            \
    [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {                              \
        t.settings->field = parseBoolValue(v, x, n) ? (whenTrue) : 2;                                        \
    }

// The collector keys, in both the user and the administrator file.
// clang-format off
#define COLLECTOR_KEYS \
    {"EnableIncrementalValidation", FLAG(collector.validation)}, \
    {"DisableIncrementalGC", INVERTED_FLAG(collector.incremental)}, \
    {"DisableDRC", INVERTED_FLAG(collector.referenceCounting)}
// clang-format on

const ConfigKey kUserKeys[] = {
    {"PolicyFileLog",
     [](ConfigTarget& t, const char* key, const char* v, const char* x, int32_t n) {
         // Its own prefix: a PolicyFileLogAppend line sets only that flag.
         if (const char* after = matchPrefixNoCase(key, "PolicyFileLogAppend"))
             t.settings->policyFileLogAppend = parseBoolValue(after, x, n) ? 1 : 0;
         else
             t.settings->policyFileLog = parseBoolValue(v, x, n) ? 1 : 0;
     }},
    {"PolicyFileLogAppend", FLAG(policyFileLogAppend)},
    {"ErrorReportingEnable", FLAG(errorReportingEnable)},
    {"SecurityDialogReportingEnable", FLAG(securityDialogReportingEnable)},
    {"TraceOutputFileEnable", FLAG(traceOutputFileEnable)},
    {"TraceOutputFileName",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         char* name = parseStringValue(v, x, n);
         if (isAcceptableTraceFileName(name)) ConfigSettings::setText(&t.settings->traceOutputFileName, name);
         HXgc::systemFree(name);
     }},
    {"TraceOutputBuffered", FLAG(traceOutputBuffered)},
    {"MaxWarnings", INTEGER(maxWarnings)},
    {"QL3Trace", INTEGER(vm.traceLevel)},
    {"GCStats",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         bool on = parseBoolValue(v, x, n);
         t.settings->gcStats = on ? 1 : 0;
         if (HXgc::GCHeapConfig* heap = heapSettings(t)) heap->memoryStats = on;
     }},
    {"QL3Sampling", FLAG(ql3Sampling)},
    {"QL3AutoStartSampling", FLAG(ql3AutoStartSampling)},
    {"QL3AllocationTracking", FLAG(vm.allocationTracking)},
    COLLECTOR_KEYS,
    {"EnableLeakFile", FLAG(enableLeakFile)},
    {"UseBrokerProcess", INTEGER(useBrokerProcess)},
    {"DisableMulticoreRenderer", FLAG(disableMulticoreRenderer)},
    {"PreloadQvf", LIST(preloadList, false)},
    {"CaptureAllowedDomain", LIST(captureAllowedDomains, false)},
    {"SuppressDebuggerExceptionDialogs", FLAG(suppressDebuggerExceptionDialogs)},
    {"VTEShowFontFallbackEnable", FLAG(vteShowFontFallbackEnable)},
    {"VTEShowFontFallbackColor",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->vteShowFontFallbackColor = parseIntValue(v, x, n, 16);
     }},
};

const ConfigKey kAdminKeys[] = {
    {"SettingsHost",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         char* host = parseStringValue(v, x, n);
         if (isAcceptableSettingsHost(host)) setSettingsHost(*t.settings, host);
         HXgc::systemFree(host);
     }},
    {"AVHardwareDisable", FLAG(avHardwareDisable)},
    {"LocalFileReadDisable", FLAG(localFileReadDisable)},
    {"AVHardwareEnabledDomain", LIST(avHardwareEnabledDomains, true)},
    {"RTMFPP2PDisable", FLAG(rtmfpP2PDisable)},
    {"RTMFPTURNProxy", TEXT(rtmfpTurnProxy)},
    {"RTMFPGroupsDisable", FLAG(rtmfpGroupsDisable)},
    {"RTMFPDefaultSessionKey", TEXT(rtmfpDefaultSessionKey)},
    {"RTMFPServerPin", LIST(rtmfpServerPins, false)},
    {"RTMFPAllowUnpinnedServers", FLAG(rtmfpAllowUnpinnedServers)},
    {"HLSSecurityRestrictionDisable", FLAG(hlsSecurityRestrictionDisable)},
    {"ProxyDiscoveryEnable", FLAG(proxyDiscoveryEnable)},
    {"URLStreamDiskCacheEnable", FLAG(urlStreamDiskCacheEnable)},
    {"URLStreamMemoryLimitKB",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         const int32_t value = parseIntValue(v, x, n);
         if (value > 0) t.settings->urlStreamMemoryLimitKB = value;
     }},
    {"SocketReceiveLimitKB",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         const int32_t value = parseIntValue(v, x, n);
         if (value > 0) t.settings->socketReceiveLimitKB = value;
     }},
    {"MuteAccelerometer", FLAG(muteAccelerometer)},
    {"DisableSockets", FLAG(disableSockets)},
    {"EnableSocketsTo", LIST(enableSocketsTo, false)},
    {"FileUploadDisable", FLAG(fileUploadDisable)},
    {"FileDownloadDisable", FLAG(fileDownloadDisable)},
    {"FileUploadEnabledDomain", LIST(fileUploadEnabledDomains, false)},
    {"FileDownloadEnabledDomain", LIST(fileDownloadEnabledDomains, false)},
    {"AutoUpdateDisable", FLAG(autoUpdateDisable)},
    {"AutoUpdateEnableForPreRelease", FLAG(autoUpdateEnableForPreRelease)},
    {"AutoUpdateEnableForInternalSAU", FLAG(autoUpdateEnableForInternalSAU)},
    {"SilentAutoUpdateServerDomain", [](ConfigTarget& t, const char*, const char*, const char*,
                                        int32_t) { t.settings->silentAutoUpdateServerDomain = 1; }},
    {"AutoUpdateInterval", INTEGER(autoUpdateInterval)},
    {"AutoUpdateVersionUrl", TEXT(autoUpdateVersionUrl)},
    {"ProductDisabled",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         char* value = parseStringValue(v, x, n);
         for (char* p = value; *p; ++p) *p = char(foldLower(uint8_t(*p)));
         appendText(&t.settings->productDisabled, value, ",");
         HXgc::systemFree(value);
     }},
    {"ProductDownloadBaseUrl",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         char* value = parseStringValue(v, x, n);
         if (!std::strchr(value, '[')) {
             char* prefixed = heapStrConcat("[default]", value);
             HXgc::systemFree(value);
             value = prefixed;
         }
         appendText(&t.settings->productDownloadBaseUrl, value, "");
         HXgc::systemFree(value);
     }},
    {"LocalStorageLimit",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         int32_t value = parseIntValue(v, x, n);
         if (value >= 0 && value <= 5) t.settings->localStorageLimit = value;
     }},
    {"LegacyDomainMatching",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         int32_t value = parseIntValue(v, x, n);
         if (value == 1) t.settings->legacyDomainMatching = 3;
         if (value == 0) t.settings->legacyDomainMatching = 2;
     }},
    {"FullScreenDisable", FLAG(fullScreenDisable)},
    {"FullScreenInteractiveDisable", FLAG(fullScreenInteractiveDisable)},
    {"OverrideUserInvokedActions", FLAG(overrideUserInvokedActions)},
    {"LocalFileLegacyAction", TRISTATE(localFileLegacyAction, 3)},
    {"AllowUserLocalTrust", FLAG(allowUserLocalTrust)},
    {"Convert8kAnd16kAudio", FLAG(convert8kAnd16kAudio)},
    {"FullFramerateWhenInvisible", FLAG(fullFramerateWhenInvisible)},
    {"CacheSizeBindings",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->vm.cacheSizeBindings = uint16_t(parseIntValue(v, x, n));
     }},
    {"CacheSizeMethods",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->vm.cacheSizeMethods = uint16_t(parseIntValue(v, x, n));
     }},
    {"CacheSizeMetadata",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->vm.cacheSizeMetadata = uint16_t(parseIntValue(v, x, n));
     }},
    COLLECTOR_KEYS,
    {"ThirdPartyStorage", TRISTATE(thirdPartyStorage, 1)},
    {"ScriptStuckTimeout",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->scriptStuckTimeoutMs = int32_t(uint32_t(parseIntValue(v, x, n)) * 1000u);
     }},
    {"DisableDeviceFontEnumeration", FLAG(disableDeviceFontEnumeration)},
    {"QL3JIT",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         int32_t value = parseIntValue(v, x, n);
         t.settings->vm.executionMode = value == 2 ? 1 : value == 0 ? 2 : 0;
     }},
    {"GCOption",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         char* option = parseStringValue(v, x, n);
         bool bad = false;
         if (HXgc::GCHeapConfig* heap = heapSettings(t)) heap->parseOption(option, bad);
         HXgc::systemFree(option);
     }},
    {"QL3Verbose",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->vm.verboseBits = parseVerboseValue(v, x, n, &t.settings->vm.verboseOnly);
     }},
    {"DisableQVM1Loading", TRISTATE(disableQVM1Loading, 1)},
    {"AssetCacheSize", [](ConfigTarget& t, const char*, const char* v, const char* x,
                          int32_t n) { applyAssetCacheSize(*t.settings, parseIntValue(v, x, n), false); }},
    {"OverrideGPUValidation", FLAG(overrideGPUValidation)},
    {"DisableHardwareAcceleration", FLAG(disableHardwareAcceleration)},
    {"EnableFileLogging",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         t.settings->enableFileLogging = uint32_t(parseIntValue(v, x, n)) & ~0x100u;
     }},
    {"LimitFramerate", FLAG(limitFramerate)},
    {"PreloadRobotQvf", LIST(preloadList, false)},
};

const ConfigKey kOemKeys[] = {
    {"ScreenDPI", INTEGER(screenDPI)},
    {"HeapSoftLimit",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         uint32_t pages = heapLimitPages(parseIntValue(v, x, n));
         if (!pages) return; // keeps the heap's current limit
         t.settings->heapSoftLimitPages = pages;
         if (HXgc::GCHeapConfig* heap = heapSettings(t)) heap->softLimitPages = pages;
     }},
    {"HeapHardLimit",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         uint32_t pages = heapLimitPages(parseIntValue(v, x, n));
         if (!pages) return;
         t.settings->heapHardLimitPages = pages;
         if (HXgc::GCHeapConfig* heap = heapSettings(t)) heap->hardLimitPages = pages;
     }},
    {"AssetCacheSize", [](ConfigTarget& t, const char*, const char* v, const char* x,
                          int32_t n) { applyAssetCacheSize(*t.settings, parseIntValue(v, x, n), true); }},
    {"AdaptRateEnable", FLAG(adaptRateEnable)},
    {"AdaptRateMinRender", INTEGER(adaptRateMinRender)},
    {"AdaptRateTrigger", INTEGER(adaptRateTrigger)},
    {"AdaptRateMax", INTEGER(adaptRateMax)},
    {"GPUMinSizePixels",
     [](ConfigTarget& t, const char*, const char* v, const char* x, int32_t n) {
         int32_t value = parseIntValue(v, x, n);
         t.settings->gpuMinSizePixels = value < 0 ? 0 : value;
     }},
    {"FullScreenExitMessage", TEXT(fullScreenExitMessage)},
};

#undef FLAG
#undef INVERTED_FLAG
#undef INTEGER
#undef TEXT
#undef LIST
#undef TRISTATE
#undef COLLECTOR_KEYS

// The first key of the table that begins the line, in table order.
template <size_t N>
bool applyFromTable(const ConfigKey (&table)[N], void* context, const char* key, const char* text,
                    int32_t length) {
    ConfigTarget& target = *static_cast<ConfigTarget*>(context);
    for (const ConfigKey& entry : table) {
        if (const char* value = matchPrefixNoCase(key, entry.name)) {
            entry.apply(target, key, value, text, length);
            return true;
        }
    }
    return false;
}

} // namespace

void applyUserConfigLine(void* context, const char* key, const char* text, int32_t length) {
    applyFromTable(kUserKeys, context, key, text, length);
}

void applyAdminConfigLine(void* context, const char* key, const char* text, int32_t length) {
    applyFromTable(kAdminKeys, context, key, text, length);
}

void applyOemConfigLine(void* context, const char* key, const char* text, int32_t length) {
    if (applyFromTable(kOemKeys, context, key, text, length)) return;
    ConfigTarget& target = *static_cast<ConfigTarget*>(context);
    if (target.platform) target.platform->unknownConfigKey(key, text, length);
}

// ---- Files

char* decodeConfigText(const char* data, uint32_t size) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data);
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return heapStrDup(data + 3);
    if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) return convertToUtf8(data + 2, kEncodingUtf16BigEndian, 0);
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return convertToUtf8(data + 2, kEncodingUtf16LittleEndian, 0);
    return convertToUtf8(data, kEncodingNativeCodePage, 0);
}

char* readConfigText(CTFileManager* files, const char* path, uint32_t* length) {
    uint32_t size = 0;
    char* data = readWholeFile(files, path, &size);
    if (!data) return nullptr;
    char* text = decodeConfigText(data, size);
    HXgc::systemFree(data);
    if (text) *length = size;
    return text;
}

bool scanConfigLines(const char* text, int32_t length, ConfigLineHandler handler, void* context) {
    bool skipping = false;
    for (int32_t i = 0; i < length && text[i]; ++i) {
        char c = text[i];
        if (skipping) {
            if (c == '\n' || c == '\r') skipping = false;
        } else if (c == '#') {
            skipping = true;
        } else if (isAsciiLetter(c)) {
            handler(context, text + i, text, length);
            skipping = true;
        }
    }
    return true;
}

bool readConfigFile(CTFileManager* files, const char* path, ConfigLineHandler handler, void* context) {
    uint32_t size = 0;
    char* text = readConfigText(files, path, &size);
    if (!text) return false;
    // The decoded text's own length: converted code-page text can be longer
    // than the file, and its last lines must not be cut off.
    scanConfigLines(text, int32_t(std::strlen(text)), handler, context);
    HXgc::systemFree(text);
    return true;
}

bool readRunSettingsFile(ConfigTarget target, const char* path) {
    HXgc::GCHeapConfig unused;
    target.heapConfig = &unused;
    CTFileManager files;
    if (!readConfigFile(&files, path, applyAdminConfigLine, &target)) return false;
    return readConfigFile(&files, path, applyUserConfigLine, &target);
}

namespace {

bool readNamedConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder, const char* name,
                     ConfigLineHandler handler) {
    if (folder.isEmpty()) return false;
    VantelFileString path = folder;
    path.appendPathText(name);
    return readConfigFile(files, path.utf8(), handler, &target);
}

} // namespace

bool readUserConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder) {
    ConfigSettings& s = *target.settings;
    if (!s.debuggerEnabled || folder.isEmpty()) return false;
    bool read = readNamedConfig(target, files, folder, kUserConfigName, applyUserConfigLine);

    // The trace log: standard error goes to a file only when asked for.
    if (s.errorReportingEnable || s.traceOutputFileEnable) {
        VantelFileString path;
        if (files->getLogsFolder(&path)) {
            path.appendPathText(s.traceOutputFileName ? s.traceOutputFileName : kDefaultTraceLogName);
            files->redirectStandardError(path.utf8(), 1);
        }
    }
    if (s.policyFileLog && !s.policyFileLogAppend) writeLogText(files, kPolicyFileLogName, "", 1);
    return read;
}

bool readAdminConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder) {
    return readNamedConfig(target, files, folder, kAdminConfigName, applyAdminConfigLine);
}

bool readOemConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder) {
    return readNamedConfig(target, files, folder, kOemConfigName, applyOemConfigLine);
}

void setConfigFolder(ConfigSettings& settings, const VantelFileString& folder) {
    settings.configFolder = folder;
}

void readAllConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder) {
    readUserConfig(target, files, folder);
    readAdminConfig(target, files, folder);
    readOemConfig(target, files, folder);
    setConfigFolder(*target.settings, folder);
}

// ---- Per-context administrator flags

namespace {

std::atomic<ContextTrustQuery> trustQuery{nullptr};

bool flagFor(uint8_t flag, const SecurityContext* context) {
    if (context) {
        ContextTrustQuery query = trustQuery.load(std::memory_order_acquire);
        if (query && query(context)) return false;
    }
    return flag != 0;
}

} // namespace

void setContextTrustQuery(ContextTrustQuery query) {
    trustQuery.store(query, std::memory_order_release);
}

bool isAVHardwareDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.avHardwareDisable, c);
}
bool isLocalFileReadDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.localFileReadDisable, c);
}
bool isFileUploadDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.fileUploadDisable, c);
}
bool isFileDownloadDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.fileDownloadDisable, c);
}
bool isFullScreenDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.fullScreenDisable, c);
}
bool isFullScreenInteractiveDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.fullScreenInteractiveDisable, c);
}
bool isDeviceFontEnumerationDisabledFor(const ConfigSettings& s, const SecurityContext* c) {
    return flagFor(s.disableDeviceFontEnumeration, c);
}

} // namespace player
