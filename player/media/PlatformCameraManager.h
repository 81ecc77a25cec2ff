// The cameras of the process: one pair per video capture device, the
// platform side (PlatformCamera) and the player side (CoreCamera), made on
// first use and kept for the life of the process. Cameras are named by
// their index text ("0", "1", ...); a rescan merges the devices found by
// their platform name, so a camera still present keeps its objects, and a
// camera gone but still used is kept with the index text "-1".
//
// The list also tells its cameras the stage host view's orientation and
// lets one camera suspend and resume the others.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/PlatformCamera.h"

namespace player {

// The platform's video capture devices, in its order.
class VideoCaptureDevices {
public:
    struct Device {
        std::string id;
        std::string name;
        std::shared_ptr<hostav::CaptureDevice> device; // null: named only
    };
    virtual ~VideoCaptureDevices() = default;
    virtual std::vector<Device> devices() = 0;
};

// The capture stand-in's video devices.
class HostVideoCaptureDevices : public VideoCaptureDevices {
public:
    std::vector<Device> devices() override;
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

    // The orientation of the stage's host view (1 to 4; 0 none).
    void setViewOrientation(std::function<int()> orientation) { viewOrientation_ = std::move(orientation); }
    int viewOrientation() const { return viewOrientation_ ? viewOrientation_() : 0; }
    // Suspends every other camera that captures; resumes the first other
    // one suspended.
    void suspendOthers(PlatformCamera* starting);
    void resumeOne(PlatformCamera* stopped);

private:
    PlatformCamera* buildList(int* count);

    VideoCaptureDevices* source_;
    PlatformCriticalSection lock_;
    PlatformCamera* head_ = nullptr;
    int count_ = 0;
    std::function<int()> viewOrientation_;
};

} // namespace player
