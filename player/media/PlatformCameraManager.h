// The cameras of the process: one pair per video capture device, the
// platform side (PlatformCamera) and the player side (CoreCamera), made on
// first use and kept for the life of the process. Cameras are named by
// their index text ("0", "1", ...); a rescan merges the devices found by
// their platform name, so a camera still present keeps its objects, and a
// camera gone but still used is kept with the index text "-1".
//
// Only what the list needs of a camera is here: its device, its index text
// and the link between the two halves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class PlatformCamera;

// The player's half of a camera.
class CoreCamera {
public:
    explicit CoreCamera(std::string indexText) : indexText_(std::move(indexText)) {}
    const std::string& indexText() const { return indexText_; }
    void setIndexText(std::string text) { indexText_ = std::move(text); }
    PlatformCamera* platformCamera() const { return platform_; }
    void setPlatformCamera(PlatformCamera* camera) { platform_ = camera; }

private:
    std::string indexText_;
    PlatformCamera* platform_ = nullptr;
};

// The platform's half: the capture device and the player's half.
class PlatformCamera {
public:
    PlatformCamera(std::string deviceId, std::string name, std::string indexText);
    virtual ~PlatformCamera() = default;
    PlatformCamera(const PlatformCamera&) = delete;
    PlatformCamera& operator=(const PlatformCamera&) = delete;

    const std::string& deviceId() const { return deviceId_; }
    // The device's name, which a rescan matches cameras by.
    const std::string& name() const { return name_; }
    CoreCamera* core() { return &core_; }

    PlatformCamera* next = nullptr;

private:
    std::string deviceId_;
    std::string name_;
    CoreCamera core_;
};

// The platform's video capture devices, in its order.
class VideoCaptureDevices {
public:
    struct Device {
        std::string id;
        std::string name;
    };
    virtual ~VideoCaptureDevices() = default;
    virtual std::vector<Device> devices() = 0;
};

class PlatformCameraManager {
public:
    // Without a device source there are no cameras (a desktop host).
    explicit PlatformCameraManager(VideoCaptureDevices* source) : source_(source) {}
    ~PlatformCameraManager();
    PlatformCameraManager(const PlatformCameraManager&) = delete;
    PlatformCameraManager& operator=(const PlatformCameraManager&) = delete;

    // Builds the list on first use.
    void enumerate();
    // The camera core whose index text is `indexText`, or null.
    CoreCamera* findByName(const std::string& indexText);
    // Enumerates again, merging by device name; the cameras gone are
    // chained into `removed` (the caller keeps those still in use with
    // appendDetached and destroys the others).
    void rescan(PlatformCamera** removed);
    // Index text "-1", appended at the tail.
    void appendDetached(PlatformCamera* camera);
    int count();
    PlatformCamera* head() { return head_; }

private:
    PlatformCamera* buildList(int* count);

    VideoCaptureDevices* source_;
    PlatformCriticalSection lock_;
    PlatformCamera* head_ = nullptr;
    int count_ = 0;
};

} // namespace player
