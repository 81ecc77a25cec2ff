// The screen and the device, described by a device profile: a property list
// (a dictionary) with the keys below; missing keys keep the default, which
// is a tablet of 1024×768 points at scale 1.
//   model, machine, idiom ("pad" or "phone"), systemName, systemVersion,
//   width, height (points), scale, dpi, refreshRate, touchPoints,
//   sensors (array of names: "accelerometer", "gyroscope", ...),
//   keyboardHeight, keyboardHeightTurned (the soft keyboard's height in
//   points with the interface upright and turned)
#pragma once

#include <optional>
#include <set>
#include <string>

#include "host/coregraphics/Geometry.h"
#include "host/foundation/PropertyValue.h"

namespace hostuikit {

struct DeviceProfile {
    std::string model = "Tablet";
    std::string machine = "Tablet1,1";
    std::string idiom = "pad";
    std::string systemName = "Nimbra OS";
    std::string systemVersion = "4.2";
    double width = 1024, height = 768;
    double scale = 1;
    double dpi = 132;
    double refreshRate = 60;
    int touchPoints = 11;
    // How long the status bar takes to turn a quarter.
    double statusBarRotationDuration = 0.3;
    double keyboardHeight = 216, keyboardHeightTurned = 162;
    std::set<std::string> sensors = {"accelerometer"};

    // Reads a profile; a key of the wrong kind or a value out of range is
    // an error naming the key.
    static std::optional<DeviceProfile> fromPropertyList(const hostfoundation::PropertyValue& plist,
                                                         std::string* error);
    // Applies "--size WxH" (points); false for a malformed size.
    bool applySize(const std::string& size);
};

class Screen {
public:
    static Screen& main();
    hostcg::Rect bounds() const { return {{0, 0}, {profile_.width, profile_.height}}; }
    double scale() const { return profile_.scale; }
    double refreshRate() const { return profile_.refreshRate; }
    // The size of the frame buffer in pixels.
    int pixelWidth() const { return int(profile_.width * profile_.scale + 0.5); }
    int pixelHeight() const { return int(profile_.height * profile_.scale + 0.5); }
    const DeviceProfile& profile() const { return profile_; }
    void setProfile(DeviceProfile profile) { profile_ = std::move(profile); }

private:
    DeviceProfile profile_;
};

enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

class Device {
public:
    static constexpr const char* kOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";
    static Device& current();
    const std::string& model() const { return Screen::main().profile().model; }
    const std::string& machine() const { return Screen::main().profile().machine; }
    const std::string& idiom() const { return Screen::main().profile().idiom; }
    const std::string& systemName() const { return Screen::main().profile().systemName; }
    const std::string& systemVersion() const { return Screen::main().profile().systemVersion; }
    bool hasSensor(const std::string& name) const {
        return Screen::main().profile().sensors.count(name) != 0;
    }
    DeviceOrientation orientation() const { return orientation_; }
    // Test hook: changes the orientation and posts the notification (only
    // when it changes), then lets the application turn its interface.
    void setOrientation(DeviceOrientation orientation);
    // Orientation changes are generated while the count is above 0.
    void beginGeneratingDeviceOrientationNotifications() { generating_++; }

private:
    int generating_ = 0;
    DeviceOrientation orientation_ = DeviceOrientation::LandscapeLeft;
};

} // namespace hostuikit
