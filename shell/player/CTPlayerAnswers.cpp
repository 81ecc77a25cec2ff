#include "shell/player/CTPlayerAnswers.h"

#include <cmath>
#include <cstdio>

#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "player/core/PlayerDevice.h"
#include "shell/support/HostView.h"

namespace ctshell {

namespace {

// A float size into an integer field of the given range: truncated,
// clamped, NaN as 0.
int32_t clampTruncated(double value, int32_t low, int32_t high) {
    if (std::isnan(value)) return 0;
    if (value <= low) return low;
    if (value >= high) return high;
    return int32_t(value);
}

bool legalInURL(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* p = "-._~:/?#[]@!$&'()*+,;=%"; *p; ++p)
        if (c == static_cast<unsigned char>(*p)) return true;
    return false;
}

} // namespace

int32_t CTPlayerAnswers::maxTouchPoints() {
    return hostuikit::Device::current().idiom() == "pad" ? 11 : 5;
}

bool CTPlayerAnswers::acceptsInputMode(int32_t mode) {
    return mode == 0 || (mode & kSupportedInputModes) != 0;
}

const std::vector<std::string>& CTPlayerAnswers::supportedGestureNames() {
    static const std::vector<std::string> names = {"gestureZoom", "gesturePan", "gestureRotate",
                                                   "gestureTwoFingerTap", "gestureSwipe"};
    return names;
}

const std::vector<std::string>& CTPlayerAnswers::remoteNotificationStyles() {
    static const std::vector<std::string> styles = {"alert", "sound", "badge"};
    return styles;
}

bool CTPlayerAnswers::registerRemoteNotifications(const std::optional<std::vector<std::string>>& styles) {
    const int32_t mask = player::PlayerDevice::remoteNotificationMask(styles ? &*styles : nullptr);
    if (mask < 0) return false;
    registerRemoteNotificationTypes(mask);
    return true;
}

void CTPlayerAnswers::unregisterRemoteNotifications() {
    registerRemoteNotificationTypes(0);
}

void CTPlayerAnswers::registerRemoteNotificationTypes(int32_t mask) {
    hostuikit::Application::shared().registerForRemoteNotifications(mask);
}

std::string CTPlayerAnswers::navigationURL(const std::string& url, const std::optional<std::string>& data,
                                           int32_t apiLevel) {
    size_t start = url.find_first_not_of("\t\n\r ");
    std::string text = start == std::string::npos ? std::string() : url.substr(start);
    (void)data;
    bool asItStands = apiLevel >= 15 && !text.empty();
    for (unsigned char c : text)
        if (!legalInURL(c)) asItStands = false;
    if (asItStands) return text;
    std::string escaped;
    for (unsigned char c : text) {
        if (legalInURL(c)) {
            escaped += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

int CTPlayerAnswers::navigateToUrl(const std::string& url, const std::optional<std::string>& data,
                                   int32_t apiLevel) {
    std::string target = navigationURL(url, data, apiLevel);
    if (target.empty()) return 0;
    return hostuikit::Application::shared().openURL(target) ? 1 : 0;
}

PixelSize CTPlayerAnswers::hostViewPixelSize(const HostView* view, double scale) {
    if (!view) return {};
    hostcg::Size size = view->boundsSize();
    return {clampTruncated(size.width * scale, INT32_MIN, INT32_MAX),
            clampTruncated(size.height * scale, INT32_MIN, INT32_MAX)};
}

HostContentRect CTPlayerAnswers::hostContentRect(const HostView* view) {
    if (!view) return {};
    hostcg::Size size = view->contentSize();
    return {0, 0, int16_t(clampTruncated(size.height, INT16_MIN, INT16_MAX)),
            int16_t(clampTruncated(size.width, INT16_MIN, INT16_MAX))};
}

BackgroundModes& BackgroundModes::main() {
    static BackgroundModes modes(hostfoundation::Bundle::main());
    return modes;
}

bool BackgroundModes::declared() {
    if (declared_ == -1) {
        declared_ = 0;
        const hostfoundation::PropertyValue* modes = bundle_.objectForInfoDictionaryKey("UIBackgroundModes");
        if (modes && modes->array()) {
            for (const hostfoundation::PropertyValue& mode : *modes->array()) {
                if (mode.string() && (*mode.string() == "audio" || *mode.string() == "location")) {
                    declared_ = 1;
                    break;
                }
            }
        }
    }
    return declared_ == 1;
}

} // namespace ctshell
