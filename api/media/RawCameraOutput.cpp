#include "api/media/RawCameraOutput.h"

#include "api/media/CameraCodecOutput.h"

#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/TypedEvents.h"
#include "player/display/SObject.h"
#include "player/media/CameraPreviewCodec.h"
#include "player/media/CoreCamera.h"
#include "player/media/VideoFrameStore.h"
#include "player/media/legacy/LegacyCamera.h"

namespace player {

namespace {

CorePlayer* playerOf(const SObject* node) {
    return node ? PlayerDisplayHost::playerOf(node->host()) : nullptr;
}

} // namespace

RawCameraOutput::RawCameraOutput(LegacyCamera* camera, SObject* node)
    : camera_(camera), node_(node), store_(new VideoFrameStore()) {
    // On a GPU context the camera's pictures are drawn from a frame sink.
    store_->sendRgbToSink(true);
    VideoFrameStore::bind(node_, store_, this);
    if (camera_) camera_->attachDisplay(this);
    CorePlayer* player = playerOf(node_);
    preview_ =
        previewCodecFor(nullptr, CameraPreviewCodec::kCodecId, player ? player->videoCodecHost() : nullptr);
    renderStatePending_ = true;
}

RawCameraOutput::~RawCameraOutput() {
    if (camera_) camera_->detachDisplay(this);
    if (node_) VideoFrameStore::bind(node_, nullptr, nullptr);
    store_->dropRef();
    if (preview_) preview_->dropRef();
}

void RawCameraOutput::showCameraFrame(PlatformCamera&, CoreCamera& camera, const uint32_t* buffer) {
    if (!node_) return;
    const int32_t w = camera.width(), h = camera.height();
    // The preview codec follows what the camera encodes.
    CameraEncoder* encoder = camera_ ? camera_->codecOutput() : nullptr;
    VideoCodec* wanted =
        previewCodecFor(preview_, encoder ? encoder->codecId() : CameraPreviewCodec::kCodecId,
                        preview_ ? preview_->host() : nullptr);
    if (wanted != preview_) {
        preview_ = wanted;
        renderStatePending_ = true;
    }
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

void RawCameraOutput::cameraFrameDone() {
    if (!renderStatePending_ || !node_ || !preview_ || frames_ == 0) return;
    renderStatePending_ = false;
    CorePlayer* player = playerOf(node_);
    auto* target = qvmplus::EventDispatcherObject::ofNodeObject(node_->getScriptObject());
    if (!player || !target) return;
    // The description goes only to content of the trusted domain.
    std::string description;
    const bool described = player->urlChecks().isTrustedDomainContent() && preview_->codecInfo(description);
    qvmplus::dispatchVideoRenderState(target, preview_->hardwareDecoder() ? "accelerated" : "software",
                                      described ? description.c_str() : nullptr,
                                      player->rootContentVersion());
}

int32_t RawCameraOutput::frameWidth() const {
    return store_->width();
}

int32_t RawCameraOutput::frameHeight() const {
    return store_->height();
}

} // namespace player
