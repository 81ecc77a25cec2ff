// Where telemetry is configured: a plain-text file next to the application
// (".telemetry.cfg", else "telemetry.cfg", in the bundle's folder), or the
// settings the profiling tool's companion left for the shell, kept in the
// process-wide `TelemetryConfig::global`. Telemetry is on exactly when a
// host is configured.
//
// The password is kept only as long as the configuration lives (the
// player's start-up copy goes when the session is made); it is never
// logged nor written to the stream, and its bytes are wiped when the
// configuration goes.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class CTFileManager;

struct TelemetryConfig {
    static constexpr int32_t kDefaultPort = 7934;
    static constexpr int32_t kDefaultAllocationThreshold = 1024;

    TelemetryConfig() = default;
    TelemetryConfig(const TelemetryConfig& other) = default;
    TelemetryConfig& operator=(const TelemetryConfig& other);
    ~TelemetryConfig();

    bool zeziz3ACapture = false;
    bool displayObjectCapture = false;
    bool samplerEnabled = false;
    bool cpuCapture = false;
    bool scriptObjectAllocationTraces = false;
    bool allGCAllocationTraces = false;
    int32_t gcAllocationTracesThreshold = kDefaultAllocationThreshold;
    std::string host;
    int32_t port = kDefaultPort;
    std::string password;

    bool isEnabled() const { return !host.empty(); }

    // Applies one key by its exact name; unknown keys, a null key or a null
    // value change nothing.
    void setValue(const char* key, const char* value);
    // "host" or "host:port" (port 1 to 65535); true when it assigned. A
    // second colon, an empty host or a bad port reject the text, which
    // then changes neither.
    bool parseAddress(const char* text);

    // The process-wide instance the companion settings go to: made with the
    // defaults on first use, gone with releaseGlobal.
    static TelemetryConfig& global();
    static TelemetryConfig* globalIfAny();
    static void releaseGlobal();
};

// "1", "true", "yes" and "on", exactly; anything else is false.
bool parseBooleanWord(const char* text);
// "standby" too.
bool parseCaptureWord(const char* text);

// The line handler of the configuration files (context: a TelemetryConfig):
// the first of the eight file keys the line starts with, in any case, then
// its value after spaces and "=", up to the line's end, trailing spaces cut.
void applyTelemetryConfigLine(void* context, const char* key, const char* text, int32_t length);

// Fills the configuration: from ".telemetry.cfg", else "telemetry.cfg", in
// the application bundle's folder, else from the global's copy. A file that
// was read, even empty, is the whole configuration. `overridePath`, when
// not empty, is read in place of the bundle's ".telemetry.cfg" (the
// content runner's option). True when a file was read.
bool readTelemetryConfig(TelemetryConfig& config, CTFileManager* files, const std::string& overridePath = {});
// The same over a given folder (empty: no folder).
bool readTelemetryConfigIn(TelemetryConfig& config, CTFileManager* files, const std::string& folder,
                           const std::string& overridePath = {});

} // namespace player
