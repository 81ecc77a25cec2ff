#include "platform/ios/app/CompanionSettings.h"

#include <string_view>

#include "platform/host/foundation/PropertyList.h"
#include "platform/host/uikit/Pasteboard.h"

namespace ctshell {

namespace {

constexpr std::string_view kKeys[] = {"TelemetryAddress",
                                      "TelemetryPort",
                                      "SamplerEnabled",
                                      "CPUCapture",
                                      "DisplayObjectCapture",
                                      "Stage3DCapture",
                                      "ScriptObjectAllocationTraces",
                                      "SamplerInterval",
                                      "TelemetryPassword"};

} // namespace

bool isCompanionSettingsKey(const std::string& key) {
    for (std::string_view known : kKeys)
        if (key == known) return true;
    return false;
}

int readCompanionSettings(bool debugMode, const std::function<void(const std::string& line)>& line) {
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
        // A line break would start a second configuration line.
        if (key.find_first_of("\r\n") != std::string::npos ||
            text->find_first_of("\r\n") != std::string::npos)
            continue;
        line(key + " = " + *text);
        ++count;
    }
    return count;
}

} // namespace ctshell
