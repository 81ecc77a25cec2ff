// The settings the profiling companion application leaves for the next
// launch. They are taken only from a debug build of the application (the
// descriptor's debugMode), only from the companion's named pasteboard, and
// only as a property list whose dictionary holds strings; each key the
// telemetry configuration knows is handed on with its value.
// Anything else (another type, a keyed archive, a key outside the table, a
// value that is not a string) is ignored. The launch code applies them to
// the process-wide telemetry configuration, which the player reads when no
// telemetry configuration file is next to the application.
#pragma once

#include <functional>
#include <string>

namespace ctshell {

inline constexpr const char* kCompanionPasteboardName = "dev.nimbra.companion.settings";
inline constexpr const char* kCompanionSettingsType = "dev.nimbra.companion.settings.plist";

// The telemetry configuration's keys.
bool isCompanionSettingsKey(const std::string& key);

// Hands every accepted setting to `setting`; the number handed on.
int readCompanionSettings(
    bool debugMode, const std::function<void(const std::string& key, const std::string& value)>& setting);
// The accepted settings, set on TelemetryConfig::global; their number.
int applyCompanionSettings(bool debugMode);

} // namespace ctshell
