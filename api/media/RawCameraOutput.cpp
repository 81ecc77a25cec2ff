#include "api/media/RawCameraOutput.h"

#include "api/media/CameraCodecOutput.h"

#include "player/display/SObject.h"
#include "player/media/CoreCamera.h"
#include "player/media/VideoFrameStore.h"
#include "player/media/legacy/LegacyCamera.h"

namespace player {

RawCameraOutput::RawCameraOutput(LegacyCamera* camera, SObject* node)
    : camera_(camera), node_(node), store_(new VideoFrameStore()) {
    VideoFrameStore::bind(node_, store_, this);
    if (camera_) camera_->attachDisplay(this);
}

RawCameraOutput::~RawCameraOutput() {
    if (camera_) camera_->detachDisplay(this);
    if (node_) VideoFrameStore::bind(node_, nullptr, nullptr);
    store_->dropRef();
}

void RawCameraOutput::showCameraFrame(PlatformCamera&, CoreCamera& camera, const uint32_t* buffer) {
    if (!node_) return;
    const int32_t w = camera.width(), h = camera.height();
    // While loopback is on the camera's codec output stands in for the
    // raw picture: the node shows the frame as coded.
    if (auto* coded = camera_ ? dynamic_cast<CameraCodecOutput*>(camera_->codecOutput()) : nullptr) {
        buffer = coded->picture(w, h);
        if (!buffer) return;
    }
    if (!store_->takeRgb32(buffer, w, h, w, true)) return;
    ++frames_;
    VideoFrameStore::refresh(node_);
}

int32_t RawCameraOutput::frameWidth() const {
    return store_->width();
}

int32_t RawCameraOutput::frameHeight() const {
    return store_->height();
}

} // namespace player
