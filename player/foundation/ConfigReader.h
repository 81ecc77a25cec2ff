// The readers of the three configuration files: where they are looked for,
// how their bytes are decoded (byte-order marks, else the native code page),
// the line scanner, the value readers and the key tables of each file, the
// trace log and the policy-file log that the user file switches on, and the
// queries whether an administrator flag disables a feature for a context.
#pragma once

#include <string>

#include <cstdint>

#include "player/foundation/ConfigSettings.h"

namespace HXgc {
class GCHeapConfig;
}

namespace player {

class CTFileManager;
class SecurityContext;
class VirtualGlobals;

inline constexpr const char* kUserConfigName = "hx.cfg";
inline constexpr const char* kAdminConfigName = "hxs.cfg";
inline constexpr const char* kOemConfigName = "oem.cfg";
inline constexpr const char* kDefaultTraceLogName = "vantellog.txt";
inline constexpr const char* kPolicyFileLogName = "policyfiles.txt";

// What the line handlers write to.
struct ConfigTarget {
    ConfigSettings* settings;
    // The heap settings that GCStats, GCOption and the heap limits change;
    // null: the live heap's, when a heap exists.
    HXgc::GCHeapConfig* heapConfig = nullptr;
    // Offered the device-maker keys that no table lists; may be null.
    VirtualGlobals* platform = nullptr;
};

// Called with the start of a key line; text is NUL-terminated at or after
// length.
using ConfigLineHandler = void (*)(void* context, const char* key, const char* text, int32_t length);

// ---- Reading
// Each returns whether its file could be read.
bool readUserConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder);
bool readAdminConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder);
bool readOemConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder);
void setConfigFolder(ConfigSettings& settings, const VantelFileString& folder);
// The three readers in order, then setConfigFolder; nothing is read when the
// folder is empty.
void readAllConfig(ConfigTarget& target, CTFileManager* files, VantelFileString& folder);

bool readConfigFile(CTFileManager* files, const char* path, ConfigLineHandler handler, void* context);
// A run's own settings file, named on its command line: its administrator's
// lines, then its user's, into target's settings. The heap's limits are not
// taken from it (the heap is already running), whatever target names.
bool readRunSettingsFile(ConfigTarget target, const char* path);
// The decoded text as heap UTF-8 (free with systemFree), null when the file
// is missing or unreadable; length receives the file's size in bytes.
char* readConfigText(CTFileManager* files, const char* path, uint32_t* length);
// The decoding of readConfigText over size bytes that are followed by three
// zero bytes (as readWholeFile leaves them).
char* decodeConfigText(const char* data, uint32_t size);
// Calls handler for each key line: a line whose first byte that is not a
// blank, digit or punctuation is an ASCII letter; "#" comments out the rest
// of a line. Stops at a NUL or after length bytes. Always true.
bool scanConfigLines(const char* text, int32_t length, ConfigLineHandler handler, void* context);

// The line handlers of the three files (context: a ConfigTarget).
void applyUserConfigLine(void* context, const char* key, const char* text, int32_t length);
void applyAdminConfigLine(void* context, const char* key, const char* text, int32_t length);
void applyOemConfigLine(void* context, const char* key, const char* text, int32_t length);

// ---- Value readers: pos is just after the key; blanks and "=" are skipped
// first, never beyond text + length.
bool parseBoolValue(const char* pos, const char* text, int32_t length);
int32_t parseIntValue(const char* pos, const char* text, int32_t length, int32_t radix = 10);
// Up to the line end, trailing blanks cut; a new heap text (systemFree).
char* parseStringValue(const char* pos, const char* text, int32_t length);
// filterOut, when given, receives the text from the first word that names
// no output (the rules of the methods the output is limited to; empty when
// there is none).
uint32_t parseVerboseValue(const char* pos, const char* text, int32_t length,
                           std::string* filterOut = nullptr);

// A TraceOutputFileName is taken when it is not empty, has no "..", and is
// made of ASCII letters, digits, "-", "." and "_".
bool isAcceptableTraceFileName(const char* name);
// A SettingsHost is taken when it is not empty, made of ASCII letters,
// digits, "-" and ".", and is one of the settings domains or a name below
// one of them (a "." right before the domain).
bool isAcceptableSettingsHost(const char* host);

// ---- Administrator flags per security context
// Whether a context runs with the runtime's own rights (its effective
// sandbox domain is the application sandbox or carries the trust flag); the
// security code installs it. Without one no context is trusted.
using ContextTrustQuery = bool (*)(const SecurityContext* context);
void setContextTrustQuery(ContextTrustQuery query);

bool isAVHardwareDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isLocalFileReadDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isFileUploadDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isFileDownloadDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isFullScreenDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isFullScreenInteractiveDisabledFor(const ConfigSettings& settings, const SecurityContext* context);
bool isDeviceFontEnumerationDisabledFor(const ConfigSettings& settings, const SecurityContext* context);

} // namespace player
