// The video capture devices of the host: what the device framework reports
// of each camera (identity, name, position, the session presets it takes,
// its focus modes) and where its pictures come from. There is no camera
// here: a device's frames are PNG files (or pictures a test hands over),
// played in a loop. Devices are configured by the host or a test; like a
// device's permission prompt, capture runs only once camera access was
// granted (refused by default).
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"

namespace hostav {

enum class DevicePosition { Unspecified, Back, Front };

// The session presets, by the frame size each gives.
enum class SessionPreset { High, Medium, Low, P640x480, P1280x720 };

enum class FocusMode { Locked, AutoFocus, ContinuousAutoFocus };

struct DeviceConfig {
    std::string uniqueId;
    std::string localizedName; // empty: the device reports none
    DevicePosition position = DevicePosition::Unspecified;
    std::set<SessionPreset> presets;
    std::set<FocusMode> focusModes;
    // The pictures the device captures, in turn (frames of BGRA pixels of
    // the picture's size); PNG files are read when the device is configured.
    std::vector<hostcg::Image> frames;
    std::vector<std::string> framePaths;
    // Bytes a captured row carries past its pixels (as a device's buffers
    // often do).
    int rowPadding = 0;
    // Faults to play: no device input can be made; configuration cannot be
    // locked; the frames' base addresses cannot be locked.
    bool inputFails = false;
    bool configurationLockFails = false;
    bool baseAddressLockFails = false;
};

class CaptureDevice {
public:
    explicit CaptureDevice(DeviceConfig config) : config_(std::move(config)) {}

    // The video devices configured, in order.
    static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();
    // Replaces the devices; PNG paths that cannot be read throw
    // std::runtime_error.
    static void configureDevices(std::vector<DeviceConfig> devices);

    const std::string& uniqueId() const { return config_.uniqueId; }
    const std::string& localizedName() const { return config_.localizedName; }
    DevicePosition position() const { return config_.position; }
    bool supportsPreset(SessionPreset preset) const { return config_.presets.count(preset) != 0; }
    bool isFocusModeSupported(FocusMode mode) const { return config_.focusModes.count(mode) != 0; }

    bool lockForConfiguration();
    void unlockForConfiguration();
    void setFocusMode(FocusMode mode);
    FocusMode focusMode() const;

    const DeviceConfig& config() const { return config_; }

private:
    DeviceConfig config_;
    mutable std::mutex lock_;
    bool configuring_ = false;
    FocusMode focus_ = FocusMode::Locked;
};

// Camera access, as the user's answer to the permission prompt.
void setCameraPermission(bool granted);
bool cameraPermission();

} // namespace hostav
