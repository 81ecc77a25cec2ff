// The platform settings: read when the globals start, and the queries over
// the administrator's lists.
#pragma once

#include <cstdint>

namespace player {

class CTGlobals;
class DomainList;
class VirtualGlobals;

// ---- Start-up and shutdown of the settings
// Records the globals, makes the platform part (platform, or the base when
// null), sets the clock base, reads the three configuration files from the
// file service's configuration folder (or configFolder when given).
void initPlatformSettings(CTGlobals* globals, VirtualGlobals* platform = nullptr,
                          const char* configFolder = nullptr);
void shutdownSettings(CTGlobals* globals);
// The globals that initPlatformSettings recorded.
CTGlobals* platformGlobals();

// ---- Queries over the settings
// Host equal to an entry of the administrator's list, ignoring case; false
// for a null host.
bool isFileUploadDomainEnabled(const CTGlobals* globals, const char* host);
bool isFileDownloadDomainEnabled(const CTGlobals* globals, const char* host);
// 3 when path equals an entry, or an entry is a proper prefix of it followed
// by "/"; else 0.
int32_t pathListMatch(int32_t ignored, const char* path, const DomainList& list);

} // namespace player
