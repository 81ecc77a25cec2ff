#include "shell/app/CompanionSettings.h"

#include <string_view>

#include "host/foundation/PropertyList.h"
#include "host/uikit/Pasteboard.h"
#include "player/telemetry/TelemetryConfig.h"

namespace ctshell {

namespace {

constexpr std::string_view kKeys[] = {"TelemetryAddress",
                                      "TelemetryPassword",
                                      "SamplerEnabled",
                                      "Zeziz3ACapture",
                                      "DisplayObjectCapture",
                                      "CPUCapture",
                                      "ScriptObjectAllocationTraces",
                                      "AllGCAllocationTraces",
                                      "GCAllocationTracesThreshold"};

} // namespace

bool isCompanionSettingsKey(const std::string& key) {
    for (std::string_view known : kKeys)
        if (key == known) return true;
    return false;
}

int readCompanionSettings(
    bool debugMode, const std::function<void(const std::string& key, const std::string& value)>& setting) {
    if (!debugMode) return 0;
    hostuikit::Pasteboard* board = hostuikit::Pasteboard::named(kCompanionPasteboardName, false);
    if (!board) return 0;
    const auto data = board->data(kCompanionSettingsType);
    if (!data) return 0;
    std::string error;
    const auto value = hostfoundation::PropertyList::read(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), &error);
    if (!value || !value->dictionary()) return 0;
    int count = 0;
    for (const auto& [key, entry] : *value->dictionary()) {
        const std::string* text = entry.string();
        if (!text || !isCompanionSettingsKey(key)) continue;
        // A value with a line break is no single setting.
        if (key.find_first_of("\r\n") != std::string::npos ||
            text->find_first_of("\r\n") != std::string::npos)
            continue;
        setting(key, *text);
        ++count;
    }
    return count;
}

int applyCompanionSettings(bool debugMode) {
    return readCompanionSettings(debugMode, [](const std::string& key, const std::string& value) {
        player::TelemetryConfig::global().setValue(key.c_str(), value.c_str());
    });
}

} // namespace ctshell
