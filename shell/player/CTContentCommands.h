// How content talks to the platform: commands with the "ZSCommand:" prefix,
// the description of the device content reads as its capabilities (the
// server string and the runtime query string), the language code, the
// operating-system text and the screen's dots per inch.
#pragma once

#include <cstdint>
#include <string>

namespace player {
class CorePlayer;
class ScriptObject;
} // namespace player

namespace ctshell {

class HostView;

// What the commands change in the player (answered by the platform player
// over the core's root display list).
class ContentCommandTarget {
public:
    virtual ~ContentCommandTarget() = default;
    virtual HostView* hostView() = 0;
    // The root display list's scale-and-align word: 0 "showAll", 3
    // "noScale", no alignment bits.
    virtual void setScaleAndAlign(int32_t word) = 0;
    // Re-applies the stage layout (reason 2: from "allowscale").
    virtual void updateViewSize(int32_t reason) = 0;
    virtual void setShowMenu(bool show) = 0;
};

// 1 when the platform took the command, 0 when not: no prefix (or no text),
// "quit" (the core quits by itself) and "exec" (nothing is ever run).
// Names and the prefix match in any ASCII letter case.
int handleZSCommand(ContentCommandTarget& player, const char* command, const char* argument);

struct Capabilities {
    std::string manufacturer;
    int32_t screenResolutionX = 0, screenResolutionY = 0;
    std::string screenColor;
    int32_t pixelAspectRatio = 1;
    std::string os;
    std::string cpuArchitecture;
    std::string language;
    bool hasIME = false;
    bool supports32BitProcesses = true;
    bool supports64BitProcesses = false;
    int32_t screenDPI = 0;
    // The preferred languages joined by ";".
    std::string languages;
};

// The values for content of a version, with the screen scale of the shell
// (CTUtilities), or the one given.
Capabilities gatherCapabilities(int32_t contentVersion);
Capabilities gatherCapabilities(int32_t contentVersion, double scale);
// Appends the server string ("&M=...&R=WxH&...&LS=...").
void buildCapabilitiesString(std::string& out, int32_t contentVersion);
void buildCapabilitiesString(std::string& out, const Capabilities& capabilities);
// Sets the values on a legacy capabilities object, in the order gathered,
// then "languages" as a new legacy array of the preferred languages. Runs
// inside the player.
void fillLegacyCapabilities(player::CorePlayer& player, player::ScriptObject* capabilities,
                            int32_t contentVersion);
void fillLegacyCapabilities(player::CorePlayer& player, player::ScriptObject* capabilities,
                            const Capabilities& values, int32_t contentVersion);
// Appends "&runtimeType=c&os=i&osVer=<escaped OS>&arch=ARM&lang=<code>".
void appendRuntimeQuery(std::string& out);

// System name, version and machine identifier joined by single blanks;
// escaped, every byte but ASCII letters, digits, "-" and "." as %XX.
std::string operatingSystemString(bool escape);
// The preferred languages as ";"-joined identifiers ("en" when none).
std::string preferredLanguageList();
// The language code of the first preferred language, computed on the first
// call and kept; the rule itself over a list.
const std::string& contentLanguageCode();
std::string contentLanguageCodeFor(const std::string& preferredLanguages);
// 264 (tablet) or 326 (phone) on a system of version 4 or more whose
// screen and shell scale are both 2; else 132 or 163.
int32_t screenDpi();
int32_t screenDpi(double scale);

// The language of the VM's built-in messages.
inline const char* platformLanguageCode() {
    return "en";
}
// Legacy full-screen and normal display states do not exist here.
inline void setDisplayState(player::CorePlayer&) {}
inline int32_t isDisplayStateChangePending() {
    return 0;
}
// No host script exists: callbacks stay with the external interface and
// calls answer nothing.
inline void registerHostCallback(player::CorePlayer&, const char*) {}
inline const char* callHostFunction(player::CorePlayer&, const char*) {
    return nullptr;
}
inline const char* callHostFunctionMarked(player::CorePlayer&, const char*) {
    return nullptr;
}
// Zero-length stream requests go through.
inline int32_t isZeroLengthRequestRefused() {
    return 0;
}

} // namespace ctshell
