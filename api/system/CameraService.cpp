#include "api/system/CameraService.h"

#include "player/media/MicrophoneList.h"
#include "player/media/PlatformCamera.h"
#include "player/media/PlatformCameraManager.h"

namespace qvmplus {

bool CameraService::isSupported() const {
    return player::cameraIsSupported(machine_);
}

std::vector<std::string> CameraService::names() {
    std::vector<std::string> out;
    if (!cameras_) return out;
    cameras_->enumerate();
    for (player::PlatformCamera* camera = cameras_->head(); camera; camera = camera->next)
        if (camera->core()->indexText() != "-1") out.push_back(camera->displayName());
    return out;
}

void CameraService::scanHardware() {
    if (cameras_) {
        player::PlatformCamera* removed = nullptr;
        cameras_->rescan(&removed);
        while (removed) {
            player::PlatformCamera* next = removed->next;
            removed->next = nullptr;
            // A camera still capturing keeps its objects; the others go.
            if (removed->running())
                cameras_->appendDetached(removed);
            else
                delete removed;
            removed = next;
        }
    }
    if (microphones_) microphones_->rescan();
}

} // namespace qvmplus
