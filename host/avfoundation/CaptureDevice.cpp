#include "host/avfoundation/CaptureDevice.h"

#include <atomic>
#include <stdexcept>

namespace hostav {

namespace {

std::mutex& devicesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::shared_ptr<CaptureDevice>>& devicesList() {
    static std::vector<std::shared_ptr<CaptureDevice>> devices;
    return devices;
}

std::atomic<bool> permission{false};

} // namespace

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::videoDevices() {
    std::lock_guard<std::mutex> hold(devicesLock());
    return devicesList();
}

void CaptureDevice::configureDevices(std::vector<DeviceConfig> devices) {
    std::vector<std::shared_ptr<CaptureDevice>> made;
    for (DeviceConfig& d : devices) {
        for (const std::string& path : d.framePaths) {
            std::string error;
            std::optional<hostcg::Image> image = hostcg::Image::fromPNGFile(path, &error);
            if (!image) throw std::runtime_error(path + ": " + error);
            d.frames.push_back(std::move(*image));
        }
        d.framePaths.clear();
        made.push_back(std::make_shared<CaptureDevice>(std::move(d)));
    }
    std::lock_guard<std::mutex> hold(devicesLock());
    devicesList() = std::move(made);
}

bool CaptureDevice::lockForConfiguration() {
    std::lock_guard<std::mutex> hold(lock_);
    if (config_.configurationLockFails || configuring_) return false;
    configuring_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard<std::mutex> hold(lock_);
    configuring_ = false;
}

void CaptureDevice::setFocusMode(FocusMode mode) {
    std::lock_guard<std::mutex> hold(lock_);
    // As on a device, the focus changes only inside a configuration lock.
    if (configuring_ && isFocusModeSupported(mode)) focus_ = mode;
}

FocusMode CaptureDevice::focusMode() const {
    std::lock_guard<std::mutex> hold(lock_);
    return focus_;
}

void setCameraPermission(bool granted) {
    permission = granted;
}

bool cameraPermission() {
    return permission;
}

} // namespace hostav
