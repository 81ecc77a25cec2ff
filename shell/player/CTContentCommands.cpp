#include "shell/player/CTContentCommands.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "api/services/globalization/LanguageTag.h"
#include "bytes/AsciiCase.h"
#include "host/uikit/Screen.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/TextToBoolean.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "shell/support/CTUtilities.h"
#include "shell/support/HostView.h"

namespace ctshell {

namespace {

constexpr const char kPrefix[] = "ZSCommand:";

bool isTablet() {
    return hostuikit::Device::current().idiom() == "pad";
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

int handleZSCommand(ContentCommandTarget& player, const char* command, const char* argument) {
    if (!command || !bytes::asciiStartsIgnoringCase(command, kPrefix)) return 0;
    const char* name = command + sizeof kPrefix - 1;
    if (bytes::asciiEqualIgnoringCase(name, "quit")) return 0;
    if (bytes::asciiEqualIgnoringCase(name, "fullscreen")) {
        // Full screen does not change on this platform.
        if (argument && bytes::asciiEqualIgnoringCase(argument, "toggle")) {
            if (HostView* view = player.hostView()) (void)view->isFullScreen();
        } else {
            (void)player::textToBoolean(argument);
        }
        return 1;
    }
    if (bytes::asciiEqualIgnoringCase(name, "trapAllKeys")) return 1;
    if (bytes::asciiEqualIgnoringCase(name, "allowscale")) {
        player.setScaleAndAlign(player::textToBoolean(argument) ? 0 : 3);
        player.updateViewSize(2);
        return 1;
    }
    if (bytes::asciiEqualIgnoringCase(name, "exec")) return 0;
    if (bytes::asciiEqualIgnoringCase(name, "showmenu")) {
        player.setShowMenu(player::textToBoolean(argument));
        return 1;
    }
    return 1;
}

std::string operatingSystemString(bool escape) {
    const hostuikit::Device& device = hostuikit::Device::current();
    std::string text;
    for (const std::string* part : {&device.systemName(), &device.systemVersion(), &device.machine()}) {
        if (part->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    if (!escape) return text;
    std::string escaped;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.') {
            escaped += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

std::string preferredLanguageList() {
    return globalization::preferredLanguages();
}

std::string contentLanguageCodeFor(const std::string& preferredLanguages) {
    std::string first = preferredLanguages.substr(0, preferredLanguages.find(';'));
    globalization::LanguageTagParts parts(first.c_str());
    std::string code = globalization::languageTagWithScript(parts, '-');
    if (code == "zh-Hant") return "zh-TW";
    if (code == "zh-Hans") return "zh-CN";
    static const char* const known[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                        "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};
    for (const char* k : known)
        if (code == k) return k;
    return "xu";
}

const std::string& contentLanguageCode() {
    static const std::string code = contentLanguageCodeFor(preferredLanguageList());
    return code;
}

int32_t screenDpi(double scale) {
    double version = std::strtod(hostuikit::Device::current().systemVersion().c_str(), nullptr);
    bool tablet = isTablet();
    if (version >= 4 && hostuikit::Screen::main().scale() == 2 && scale == 2) return tablet ? 264 : 326;
    return tablet ? 132 : 163;
}

int32_t screenDpi() {
    return screenDpi(CTUtilities::scale());
}

Capabilities gatherCapabilities(int32_t contentVersion, double scale) {
    Capabilities c;
    c.manufacturer =
        contentVersion >= player::contentversion::kNewerManufacturer ? "Corvane iOS" : "Halvex iOS";
    hostcg::Rect bounds = hostuikit::Screen::main().bounds();
    c.screenResolutionX = int32_t(bounds.size.width * scale);
    c.screenResolutionY = int32_t(bounds.size.height * scale);
    c.screenColor = "color";
    c.pixelAspectRatio = 1;
    c.os = operatingSystemString(false);
    c.cpuArchitecture = "ARM";
    c.language = contentLanguageCode();
    c.hasIME = false;
    c.supports32BitProcesses = true;
    c.supports64BitProcesses = false;
    c.screenDPI = screenDpi(scale);
    c.languages = preferredLanguageList();
    return c;
}

Capabilities gatherCapabilities(int32_t contentVersion) {
    return gatherCapabilities(contentVersion, CTUtilities::scale());
}

void buildCapabilitiesString(std::string& out, const Capabilities& c) {
    out += "&M=" + c.manufacturer;
    out += "&R=" + std::to_string(c.screenResolutionX) + "x" + std::to_string(c.screenResolutionY);
    out += "&COL=" + c.screenColor;
    out += "&AR=" + std::to_string(c.pixelAspectRatio);
    out += "&OS=" + c.os;
    out += "&ARCH=" + c.cpuArchitecture;
    out += "&L=" + c.language;
    out += std::string("&IME=") + flag(c.hasIME);
    out += std::string("&PR32=") + flag(c.supports32BitProcesses);
    out += std::string("&PR64=") + flag(c.supports64BitProcesses);
    out += "&LS=" + c.languages;
}

void buildCapabilitiesString(std::string& out, int32_t contentVersion) {
    buildCapabilitiesString(out, gatherCapabilities(contentVersion));
}

void fillLegacyCapabilities(player::CorePlayer& player, player::ScriptObject* object, const Capabilities& c,
                            int32_t contentVersion) {
    if (!object) return;
    object->setStringVariable("manufacturer", c.manufacturer.c_str());
    object->setNumberVariable("screenResolutionX", c.screenResolutionX);
    object->setNumberVariable("screenResolutionY", c.screenResolutionY);
    object->setStringVariable("screenColor", c.screenColor.c_str());
    object->setNumberVariable("pixelAspectRatio", c.pixelAspectRatio);
    object->setStringVariable("os", c.os.c_str());
    object->setStringVariable("cpuArchitecture", c.cpuArchitecture.c_str());
    object->setStringVariable("language", c.language.c_str());
    object->setBooleanVariable("hasIME", c.hasIME);
    object->setBooleanVariable("supports32BitProcesses", c.supports32BitProcesses);
    object->setBooleanVariable("supports64BitProcesses", c.supports64BitProcesses);
    object->setNumberVariable("screenDPI", c.screenDPI);
    player::PlayerLegacy& legacy = player::legacyOf(player);
    player::ScriptObject* languages = legacy.createArrayObject(0);
    if (!languages) return;
    // Held by the capabilities object once stored; the elements go in after.
    object->setVariableByName("languages", player::ScriptAtom::fromObject(languages, &legacy));
    size_t start = 0;
    while (start <= c.languages.size()) {
        size_t end = c.languages.find(';', start);
        if (end == std::string::npos) end = c.languages.size();
        const std::string element = c.languages.substr(start, end - start);
        languages->appendElement(player::ScriptAtom::fromCString(element.c_str(), &legacy, contentVersion));
        start = end + 1;
    }
}

void fillLegacyCapabilities(player::CorePlayer& player, player::ScriptObject* object,
                            int32_t contentVersion) {
    fillLegacyCapabilities(player, object, gatherCapabilities(contentVersion), contentVersion);
}

void appendRuntimeQuery(std::string& out) {
    out += "&runtimeType=c";
    out += "&os=i";
    out += "&osVer=" + operatingSystemString(true);
    out += "&arch=";
    out += "ARM";
    out += "&lang=" + contentLanguageCode();
}

} // namespace ctshell
