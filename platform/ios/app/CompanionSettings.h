// The settings the profiling companion application leaves for the next
// launch. They are taken only from a debug build of the application (the
// descriptor's debugMode), only from the companion's named pasteboard, and
// only as a property list whose dictionary holds strings; each key the
// telemetry configuration knows is handed on as one "key = value" line.
// Anything else (another type, a keyed archive, a key outside the table, a
// value that is not a string) is ignored.
#pragma once

#include <functional>
#include <string>

namespace ctshell {

inline constexpr const char* kCompanionPasteboardName = "dev.nimbra.companion.settings";
inline constexpr const char* kCompanionSettingsType = "dev.nimbra.companion.settings.plist";

// The telemetry configuration's keys.
bool isCompanionSettingsKey(const std::string& key);

// Hands every accepted setting to `line` as its configuration line; the
// number of lines handed on.
int readCompanionSettings(bool debugMode, const std::function<void(const std::string& line)>& line);

} // namespace ctshell
