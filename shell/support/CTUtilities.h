// Small services the shell's classes share: display resolution and scale,
// the interface orientation and its rotation notifications, the battery
// capacity, the console message ids and the orientation names. Process-wide
// state on the main thread.
#pragma once

#include <string>

namespace ctshell {

class CTAppDescriptor;

class CTUtilities {
public:
    static constexpr const char* kInterfaceWillRotateNotification =
        "CTUtilitiesInterfaceWillRotateNotification";
    static constexpr const char* kInterfaceDidRotateNotification =
        "CTUtilitiesInterfaceDidRotateNotification";
    // The sender of both notifications (the class).
    static const void* notificationSender();

    // Whether the display runs at the screen's own resolution: the active
    // descriptor asks for "high", inverted when the screen scale is above 1
    // and the hardware model matches the excluded-device list. Computed
    // once; the form taking a descriptor computes afresh.
    static bool isHighResSupported();
    static bool isHighResSupported(CTAppDescriptor* descriptor);
    // 1.0, or the main screen's scale when high resolution is supported.
    static double scale();
    static double scale(CTAppDescriptor* descriptor);

    // The current interface orientation (starts at 1, portrait).
    static int orientation();
    static bool orientationIsLandscape();
    // For a different orientation: posts the will-rotate notification now
    // and, from a one-shot timer of 0.00025 s, takes the orientation and
    // posts the did-rotate notification. The current one posts nothing.
    static void interfaceWillRotateToOrientation(int orientation);

    static std::string stringForDeviceOrientation(int orientation);
    static std::string stringForInterfaceOrientation(int orientation);

    // The power-source functions are linked from the stand-in, so the
    // connection always exists.
    static bool establishIOKitConnection();
    // The entry of the first power source for a key; 0 without one.
    static float powerSourceGet(const std::string& key);
    static float currentCapacity();
    static float maxCapacity();

    // The console message name of an id 1 to 101; "IDS_<?>" for any other.
    static const char* stringForLocalizedId(int id);

    // Degrees to radians in double precision.
    static double degreesToRadians(double degrees) { return degrees * 3.14159265358979323846 / 180; }
};

} // namespace ctshell
