// The camera service of the Camera class: whether this device has a
// camera at all (every model but the first tablet), the names of the
// cameras in the player's list and the rescan of the capture hardware
// (cameras and, when the player has one, the microphone list). The camera
// objects themselves are the Camera class's; cameras a rescan finds gone
// stay in the list, detached, while they still capture.
#pragma once

#include <string>
#include <vector>

namespace player {
class MicrophoneList;
class PlatformCameraManager;
} // namespace player

namespace qvmplus {

class CameraService {
public:
    // machine is the device's model identifier; either list may be null.
    CameraService(player::PlatformCameraManager* cameras, player::MicrophoneList* microphones,
                  std::string machine)
        : cameras_(cameras), microphones_(microphones), machine_(std::move(machine)) {}

    bool isSupported() const;
    // In list order; empty without a list.
    std::vector<std::string> names();
    void scanHardware();

private:
    player::PlatformCameraManager* cameras_;
    player::MicrophoneList* microphones_;
    std::string machine_;
};

} // namespace qvmplus
