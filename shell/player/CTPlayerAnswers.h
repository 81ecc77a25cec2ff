// The platform player's device-dependent answers that need no player core:
// touch points and input modes, the gesture list, remote notifications,
// opening a URL, the background modes, and the host view's sizes. The
// platform player's operations answer with these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/Bundle.h"

namespace ctshell {

class HostView;

// Rectangle of four 16-bit integers in the order top, left, bottom, right.
struct HostContentRect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const HostContentRect&) const = default;
};

struct PixelSize {
    int32_t width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

class CTPlayerAnswers {
public:
    // 11 on a tablet, else 5 (also for a device that names no idiom).
    static int32_t maxTouchPoints();
    // Bit 1 touch points, bit 2 gestures.
    static constexpr int32_t kSupportedInputModes = 3;
    // Whether setInputMode takes the mode: 0, or one sharing a bit with the
    // supported modes.
    static bool acceptsInputMode(int32_t mode);
    // The gestures this platform recognises ("gesturePressAndTap" is not
    // among them), in order.
    static const std::vector<std::string>& supportedGestureNames();

    static const std::vector<std::string>& remoteNotificationStyles();
    // Registers the mask of the styles (4 alert, 2 sound, 1 badge, each
    // counted once; 7 with no list or an empty one); an unknown style
    // registers nothing. False when nothing was registered.
    static bool registerRemoteNotifications(const std::optional<std::vector<std::string>>& styles);
    static void unregisterRemoteNotifications();
    // Registers the kinds of a mask with the application (0: none).
    static void registerRemoteNotificationTypes(int32_t mask);

    // The URL of a navigation request: leading blanks skipped; percent
    // escaped unless the API level is 15 or more and the text is a URL as
    // it stands. A request's body never goes into the URL (browser and
    // server logs would keep it): data is not used.
    static std::string navigationURL(const std::string& url, const std::optional<std::string>& data,
                                     int32_t apiLevel);
    // Opens it through the application (which lets only some schemes out);
    // 1 when it was opened, else 0.
    static int navigateToUrl(const std::string& url, const std::optional<std::string>& data,
                             int32_t apiLevel);

    // The host view's bounds times the scale, truncated; 0 × 0 without one.
    static PixelSize hostViewPixelSize(const HostView* view, double scale);
    // 0, 0, the content height and width, each clamped to the 16-bit range
    // (NaN gives 0); all 0 without a host view.
    static HostContentRect hostContentRect(const HostView* view);
};

// Whether the information list declares the "audio" or "location"
// background mode, read on the first question and kept.
class BackgroundModes {
public:
    explicit BackgroundModes(hostfoundation::Bundle& bundle) : bundle_(bundle) {}
    // The process's, over the main bundle.
    static BackgroundModes& main();
    bool declared();
    // The platform player's rule: a declared mode, else the script's
    // request to execute in the background.
    bool canRunInBackground(bool executeInBackground) { return declared() || executeInBackground; }

private:
    hostfoundation::Bundle& bundle_;
    int8_t declared_ = -1;
};

} // namespace ctshell
