#include "shell/support/CTUtilities.h"

#include <iterator>
#include <memory>

#include "host/foundation/NotificationCenter.h"
#include "host/foundation/Timer.h"
#include "host/iokit/PowerSources.h"
#include "host/uikit/Screen.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/DeviceList.h"

namespace ctshell {

namespace {

const char* const kLocalizedIds[] = {
#define LOCALIZED_STRING_ID(number, name) name,
#include "shell/support/LocalizedStringIds.def"
#undef LOCALIZED_STRING_ID
};
static_assert(std::size(kLocalizedIds) == 101);

struct State {
    int orientation = 1;
    bool highResComputed = false;
    bool highRes = false;
    bool scaleComputed = false;
    double scale = 1;
};

State& state() {
    static State s;
    return s;
}

const char kSender = 0;

} // namespace

const void* CTUtilities::notificationSender() {
    return &kSender;
}

bool CTUtilities::isHighResSupported(CTAppDescriptor* descriptor) {
    if (!descriptor) return false;
    bool answer = descriptor->displayMode() == "high";
    if (hostuikit::Screen::main().scale() > 1) {
        std::optional<std::string> excluded = descriptor->displayModeExcludedDevices();
        if (excluded && deviceListMatches(*excluded, hostuikit::Device::current().machine()))
            answer = !answer;
    }
    return answer;
}

bool CTUtilities::isHighResSupported() {
    State& s = state();
    if (!s.highResComputed) {
        s.highRes = isHighResSupported(&CTAppDescriptor::activeDescriptor());
        s.highResComputed = true;
    }
    return s.highRes;
}

double CTUtilities::scale(CTAppDescriptor* descriptor) {
    return isHighResSupported(descriptor) ? hostuikit::Screen::main().scale() : 1.0;
}

double CTUtilities::scale() {
    State& s = state();
    if (!s.scaleComputed) {
        s.scale = isHighResSupported() ? hostuikit::Screen::main().scale() : 1.0;
        s.scaleComputed = true;
    }
    return s.scale;
}

int CTUtilities::orientation() {
    return state().orientation;
}

bool CTUtilities::orientationIsLandscape() {
    return state().orientation == 3 || state().orientation == 4;
}

void CTUtilities::interfaceWillRotateToOrientation(int orientation) {
    if (orientation == state().orientation) return;
    hostfoundation::NotificationCenter::defaultCenter().post(kInterfaceWillRotateNotification,
                                                             notificationSender());
    hostfoundation::Timer::schedule(
        0.00025, false,
        [](hostfoundation::Timer& timer) {
            state().orientation = std::any_cast<int>(timer.userInfo());
            hostfoundation::NotificationCenter::defaultCenter().post(kInterfaceDidRotateNotification,
                                                                     notificationSender());
        },
        orientation);
}

std::string CTUtilities::stringForDeviceOrientation(int orientation) {
    static const char* const names[] = {"UIDeviceOrientationUnknown",
                                        "UIDeviceOrientationPortrait",
                                        "UIDeviceOrientationPortraitUpsideDown",
                                        "UIDeviceOrientationLandscapeLeft",
                                        "UIDeviceOrientationLandscapeRight",
                                        "UIDeviceOrientationFaceUp",
                                        "UIDeviceOrientationFaceDown"};
    return orientation >= 0 && orientation <= 6 ? names[orientation] : "UIDeviceOrientation<?>";
}

std::string CTUtilities::stringForInterfaceOrientation(int orientation) {
    static const char* const names[] = {
        "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"};
    return orientation >= 1 && orientation <= 4 ? names[orientation - 1] : "UIInterfaceOrientation<?>";
}

bool CTUtilities::establishIOKitConnection() {
    return true;
}

float CTUtilities::powerSourceGet(const std::string& key) {
    std::shared_ptr<const hostiokit::PowerSourcesInfo> info = hostiokit::copyPowerSourcesInfo();
    if (!info) return 0;
    std::vector<size_t> list = hostiokit::copyPowerSourcesList(*info);
    if (list.empty()) return 0;
    const hostiokit::PowerSourceDescription* description =
        hostiokit::powerSourceDescription(*info, list.front());
    return description ? float(description->value(key)) : 0;
}

float CTUtilities::currentCapacity() {
    return establishIOKitConnection() ? powerSourceGet("Current Capacity") : 0;
}

float CTUtilities::maxCapacity() {
    return establishIOKitConnection() ? powerSourceGet("Max Capacity") : 0;
}

const char* CTUtilities::stringForLocalizedId(int id) {
    return id >= 1 && id <= 101 ? kLocalizedIds[id - 1] : "IDS_<?>";
}

} // namespace ctshell
