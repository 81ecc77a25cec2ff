#include "player/telemetry/TelemetryConfig.h"

#include <cstdlib>
#include <cstring>

#include "bytes/AsciiCase.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/VantelFileString.h"

namespace player {

namespace {

// Overwrites the text's bytes before it goes, where the compiler may not
// drop the stores.
void wipe(std::string& text) {
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

TelemetryConfig* globalConfig = nullptr;

// Decimal with an optional minus, up to the first other character.
int32_t parseDecimal(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

// The keys a file may set, in the order a line is matched against them.
constexpr const char* kFileKeys[] = {"TelemetryAddress",
                                     "TelemetryPassword",
                                     "SamplerEnabled",
                                     "Zeziz3ACapture",
                                     "DisplayObjectCapture",
                                     "CPUCapture",
                                     "ScriptObjectAllocationTraces",
                                     "AllGCAllocationTraces"};

} // namespace

TelemetryConfig& TelemetryConfig::operator=(const TelemetryConfig& other) {
    if (this == &other) return *this;
    wipe(password);
    zeziz3ACapture = other.zeziz3ACapture;
    displayObjectCapture = other.displayObjectCapture;
    samplerEnabled = other.samplerEnabled;
    cpuCapture = other.cpuCapture;
    scriptObjectAllocationTraces = other.scriptObjectAllocationTraces;
    allGCAllocationTraces = other.allGCAllocationTraces;
    gcAllocationTracesThreshold = other.gcAllocationTracesThreshold;
    host = other.host;
    port = other.port;
    password = other.password;
    return *this;
}

TelemetryConfig::~TelemetryConfig() {
    wipe(password);
}

bool parseBooleanWord(const char* text) {
    if (!text) return false;
    return std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0 || std::strcmp(text, "yes") == 0 ||
           std::strcmp(text, "on") == 0;
}

bool parseCaptureWord(const char* text) {
    return (text && std::strcmp(text, "standby") == 0) || parseBooleanWord(text);
}

bool TelemetryConfig::parseAddress(const char* text) {
    if (!text || !*text) return false;
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        host = text;
        return true;
    }
    if (std::strchr(colon + 1, ':') || colon == text) return false;
    const char* digits = colon + 1;
    if (!*digits) return false;
    int64_t value = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > 65535) return false;
    }
    if (value < 1) return false;
    host.assign(text, size_t(colon - text));
    port = int32_t(value);
    return true;
}

void TelemetryConfig::setValue(const char* key, const char* value) {
    if (!key || !value) return;
    if (std::strcmp(key, "TelemetryAddress") == 0) {
        parseAddress(value);
    } else if (std::strcmp(key, "TelemetryPassword") == 0) {
        wipe(password);
        password = value;
    } else if (std::strcmp(key, "SamplerEnabled") == 0) {
        samplerEnabled = parseCaptureWord(value);
    } else if (std::strcmp(key, "Zeziz3ACapture") == 0) {
        zeziz3ACapture = parseCaptureWord(value);
    } else if (std::strcmp(key, "DisplayObjectCapture") == 0) {
        displayObjectCapture = parseBooleanWord(value);
    } else if (std::strcmp(key, "CPUCapture") == 0) {
        cpuCapture = parseBooleanWord(value);
    } else if (std::strcmp(key, "ScriptObjectAllocationTraces") == 0) {
        scriptObjectAllocationTraces = parseBooleanWord(value);
    } else if (std::strcmp(key, "AllGCAllocationTraces") == 0) {
        allGCAllocationTraces = parseBooleanWord(value);
    } else if (std::strcmp(key, "GCAllocationTracesThreshold") == 0) {
        gcAllocationTracesThreshold = parseDecimal(value);
    }
}

TelemetryConfig& TelemetryConfig::global() {
    if (!globalConfig) globalConfig = new TelemetryConfig();
    return *globalConfig;
}

TelemetryConfig* TelemetryConfig::globalIfAny() {
    return globalConfig;
}

void TelemetryConfig::releaseGlobal() {
    delete globalConfig;
    globalConfig = nullptr;
}

void applyTelemetryConfigLine(void* context, const char* key, const char* text, int32_t length) {
    auto* config = static_cast<TelemetryConfig*>(context);
    const char* end = text + length;
    for (const char* name : kFileKeys) {
        const size_t n = std::strlen(name);
        if (size_t(end - key) < n || !bytes::asciiEqualIgnoringCase(std::string_view(key, n), name)) continue;
        const char* value = key + n;
        while (value < end && (*value == ' ' || *value == '=')) ++value;
        const char* stop = value;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0') ++stop;
        while (stop > value && stop[-1] == ' ') --stop;
        std::string copy(value, size_t(stop - value));
        config->setValue(name, copy.c_str());
        wipe(copy);
        return;
    }
}

bool readTelemetryConfigIn(TelemetryConfig& config, CTFileManager* files, const std::string& folder,
                           const std::string& overridePath) {
    const auto inFolder = [&](const char* name) {
        VantelFileString path;
        path.assignUtf8(folder.c_str());
        path.appendPathText(name);
        return std::string(path.utf8());
    };
    const bool haveFolder = !folder.empty();
    const std::string first = !overridePath.empty() ? overridePath
                              : haveFolder          ? inFolder(".telemetry.cfg")
                                                    : "";
    if (!first.empty() && readConfigFile(files, first.c_str(), applyTelemetryConfigLine, &config))
        return true;
    if (haveFolder &&
        readConfigFile(files, inFolder("telemetry.cfg").c_str(), applyTelemetryConfigLine, &config))
        return true;
    if (TelemetryConfig* global = TelemetryConfig::globalIfAny()) config = *global;
    return false;
}

bool readTelemetryConfig(TelemetryConfig& config, CTFileManager* files, const std::string& overridePath) {
    VantelFileString folder;
    std::string bundle;
    if (CTFileManager::bundlePath(&folder) && !folder.isEmpty()) bundle = folder.utf8();
    return readTelemetryConfigIn(config, files, bundle, overridePath);
}

} // namespace player
