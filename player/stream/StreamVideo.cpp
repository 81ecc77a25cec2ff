// The pictures of a playing stream on the Video nodes linked to it: the
// frame due at the stream time goes onto the first linked video node (the
// attached display) and stays there, the stream's current frame, until the
// next one replaces it. In software every display has a store of its own
// (player/media/VideoFrameStore) into which the frame's surface or YUV
// planes are written; the node draws the store. Size changes post
// "NetStream.Video.DimensionChange", and the render state goes to the
// node's object as "renderState". Everything here runs on the main thread;
// the decode step calls presentFrame under the decode lock and posts what
// it collected after releasing it.
#include <algorithm>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewDisplayContext.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/VideoSlot.h"
#include "player/foundation/ContentVersions.h"
#include "player/media/PlatformVideoSession.h"
#include "player/media/VideoFrameStore.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/NetStreamCore.h"

namespace player {

using VantelVideo::PixelSurface;

// What a linked node asks of its stream while it draws: the stream shows
// itself through the node's store, so nothing is drawn through an output
// object here.
class NetStreamCore::StreamVideoSlot final : public VideoSlot {
public:
    explicit StreamVideoSlot(NetStreamCore* core) : core_(core) {}
    bool isStream() const override { return true; }
    int32_t frameWidth() const override { return core_->videoWidth(); }
    int32_t frameHeight() const override { return core_->videoHeight(); }
    uint32_t frameShownWord() const override { return core_->hasCurrentFrame() ? 1 : 0; }
    bool planeReady() const override { return core_->videoPlaneReady(); }

private:
    NetStreamCore* core_;
};

namespace {

bool isVideoNode(const SObject* node) {
    return node && node->kind == kVideoChar;
}

} // namespace

SObject* NetStreamCore::attachedDisplay() const {
    for (SObject* node : videoNodes_)
        if (isVideoNode(node)) return node;
    return nullptr;
}

bool NetStreamCore::isLinked(SObject* node) const {
    return std::find(videoNodes_.begin(), videoNodes_.end(), node) != videoNodes_.end();
}

void NetStreamCore::linkNode(SObject* node) {
    if (!isVideoNode(node)) return;
    if (!videoSlot_) videoSlot_ = std::make_unique<StreamVideoSlot>(this);
    const SObjectAuxiliaryData* record = node->auxRead();
    if (record && record->videoStream == videoSlot_.get() && VideoFrameStore::of(node)) return;
    auto* store = new VideoFrameStore();
    VideoFrameStore::bind(node, store, videoSlot_.get());
    store->dropRef();
}

void NetStreamCore::unlinkNode(SObject* node) {
    if (!isVideoNode(node)) return;
    const SObjectAuxiliaryData* record = node->auxRead();
    if (!record || !videoSlot_ || record->videoStream != videoSlot_.get()) return;
    VideoFrameStore::bind(node, nullptr, nullptr);
}

void NetStreamCore::clearNode(SObject* node) {
    if (StageVideoPlane* plane = player_ ? player_->stagePlaneOfNode(node) : nullptr)
        plane->setSurface(nullptr, PlaneColourState(), false);
    if (VideoFrameStore* store = VideoFrameStore::of(node)) {
        store->clear();
        VideoFrameStore::refresh(node);
    }
}

// ---- Presenting

bool NetStreamCore::presentFrame(int32_t timeMs, bool accelerated) {
    if (!pipeline_) return false;
    const bool ended = dataHasEnded();
    {
        CriticalSectionGuard guard(buffer_.lock());
        if (buffer_.bufferTime() && buffer_.buffering && !firstFramePending_ && !ended) return false;
    }
    if (timeResync_ && pendingTimeMs_ == -1) return false;
    if (directInput() && decoderConfig_.audioFormat == kNoCodec) timeMs = 0x7FFFFFFE;
    DecodedFrame frame;
    bool shown = false;
    if (pipeline_->getFrame(timeMs, frame, firstFramePending_)) {
        if (stepPending_ && frame.timeMs >= stepTargetMs_) completionPending_ = true;
        stepPending_ = false;
        if (frame.empty()) return false;
        renderEventPending_ = true;
        lastFrameTimeMs_ = frame.timeMs;
        firstFramePending_ = false;
        framesTaken_.fetch_add(1);
        countRenderedFrame(true);
        statistics_.recordShown(uint32_t(frame.timeMs));
        if (showFrameOn(attachedDisplay(), frame, accelerated)) {
            if (player_ && player_->rootContentVersion() < contentversion::kStreamSoundAndDisplay)
                drawOnOtherNodes(frame);
            if (!currentFrame_.empty()) pipeline_->releaseFrame(currentFrame_);
            currentFrame_ = frame;
            if (frame.width && frame.height && (frame.width != width_ || frame.height != height_))
                onVideoDimensionChange(frame.width, frame.height);
            shown = true;
        } else {
            pipeline_->releaseFrame(frame);
        }
        return shown;
    }
    if ((player_ && player_->rootContentVersion() >= contentversion::kRenderedFrameCounts) ||
        streamingSource())
        countRenderedFrame(false);
    return false;
}

bool NetStreamCore::showFrameOn(SObject* node, DecodedFrame& frame, bool accelerated) {
    if (!node) return true;
    if (accelerated) {
        StageVideoPlane* plane = player_ ? player_->stagePlaneOfNode(node) : nullptr;
        if (!plane) return true;
        if (frame.texture) {
            // The plane already shows it as it is: nothing to do.
            if (frame.texture == plane->surfaceTexture() && !currentFrame_.empty() &&
                frame.matrixType == currentFrame_.matrixType && frame.fullRange == currentFrame_.fullRange)
                return true;
            plane->setSurface(frame.texture, PlaneColourState::of(frame.matrixType, frame.fullRange),
                              frame.platformDecoded);
            frame.texture->drawn = false;
            if (DisplayList* list = node->displayList()) list->invalidateStage();
            return true;
        }
        // A frame the host had no texture for is shown the software way,
        // through the node's store, rather than lost.
        plane->setSurface(nullptr, PlaneColourState(), false);
    }
    VideoFrameStore* store = VideoFrameStore::of(node);
    if (!store) return false;
    store->setCleared(false);
    store->setPlatformDecoded(frame.platformDecoded);
    bool taken;
    if (frame.surface) {
        auto* surface = static_cast<PixelSurface*>(frame.surface);
        taken =
            store->takeRgb32(surface->pixels.data(), surface->width, surface->height, surface->width, false);
    } else if (frame.drawnElsewhere) {
        taken = true;
    } else if (frame.texture || frame.picture) {
        return false;
    } else if (frame.buffer && frame.buffer->width() > 0 && frame.buffer->height() > 0) {
        taken = store->takeYuv(frame.buffer);
    } else {
        // A frame source or a platform frame: nothing this display takes.
        return true;
    }
    if (!taken) return false;
    VideoFrameStore::refresh(node);
    return true;
}

void NetStreamCore::drawOnOtherNodes(DecodedFrame& frame) {
    SObject* first = attachedDisplay();
    for (SObject* node : videoNodes_) {
        if (node == first || !isVideoNode(node)) continue;
        linkNode(node);
        showFrameOn(node, frame, false);
    }
}

void NetStreamCore::clearDisplays(bool unlink) {
    for (SObject* node : videoNodes_) {
        if (!isVideoNode(node)) continue;
        clearNode(node);
        if (unlink) unlinkNode(node);
    }
}

void NetStreamCore::onVideoDimensionChange(int32_t width, int32_t height) {
    renderStateChanged_ = true;
    width_ = width;
    height_ = height;
    dimensionChangePending_ = true;
    if (SObject* node = attachedDisplay())
        if (!currentFrame_.empty()) node->invalidate(kNodeChanged);
}

void NetStreamCore::reportRenderState(SObject* node, bool accelerated) {
    if (!node || !player_) return;
    std::string description;
    const bool described =
        player_->urlChecks().isTrustedDomainContent() && pipeline_ && pipeline_->describe(description);
    if (described) player_->tracing().recordText(".rend.video.codec", description);
    player_->tracing().recordMetric(".rend.video.hwrender", accelerated ? 1 : 0);
    qvmplus::dispatchVideoRenderState(qvmplus::EventDispatcherObject::ofNodeObject(node->getScriptObject()),
                                      accelerated ? "accelerated" : "software",
                                      described ? description.c_str() : nullptr,
                                      player_->rootContentVersion());
}

VideoDisplayContext* NetStreamCore::planeVideoContext(SObject* display) const {
    // Only a stage-video plane's node is shown by the GPU; a plain video
    // display always decodes in software.
    if (!display || !player_ || !player_->stagePlaneOfNode(display)) return nullptr;
    View* view = PlayerViews::viewOf(display->displayList());
    ViewDisplayContext* context = view ? view->displayContext() : nullptr;
    return context ? context->videoContext() : nullptr;
}

bool NetStreamCore::videoPlaneReady() const {
    return !(decodeFlags_.load(std::memory_order_relaxed) & 2) || decoderEvents_.firstFrameDecoded.load();
}

void NetStreamCore::clearStagePlacement() {
    std::fill(std::begin(stagePlacement_), std::end(stagePlacement_), 0);
}

void NetStreamCore::refreshVideoSize() {
    VantelVideo::DecodePipeline* p = pipeline();
    if (!p || width_) return;
    int32_t w = 0, h = 0;
    p->videoSize(&w, &h);
    if (w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    }
}

void NetStreamCore::clearVideoNode(SObject* node) {
    VideoFrameStore* store = VideoFrameStore::of(node);
    const StageVideoPlane* plane = player_ ? player_->stagePlaneOfNode(node) : nullptr;
    if ((!store || store->cleared()) && !(plane && plane->surfaceTexture())) return;
    clearNode(node);
}

void NetStreamCore::postVideoReports() {
    SObject* node = nullptr;
    bool dimension = false, render = false;
    {
        CriticalSectionGuard decode(decodeLock_);
        dimension = dimensionChangePending_;
        dimensionChangePending_ = false;
        render = renderStatePending_;
        renderStatePending_ = false;
        node = attachedDisplay();
    }
    if (dimension)
        postStatus("NetStream.Video.DimensionChange", "status", nullptr, nullptr, nullptr, nullptr, nullptr,
                   false);
    if (render && node) reportRenderState(node, useHardwareDecoder());
}

// ---- Linking

void NetStreamCore::attachVideo(SObject* node, int32_t position, bool replace) {
    CriticalSectionGuard guard(decodeLock_);
    if (replace) {
        if (SObject* shown = attachedDisplay()) {
            clearNode(shown);
            unlinkNode(shown);
        }
        if (player_ && player_->rootContentVersion() < contentversion::kStreamSoundAndDisplay)
            clearDisplays(true);
        videoNodes_.clear();
    }
    videoNodes_.erase(std::remove(videoNodes_.begin(), videoNodes_.end(), node), videoNodes_.end());
    const size_t at = std::min<size_t>(size_t(std::max(position, 0)), videoNodes_.size());
    videoNodes_.insert(videoNodes_.begin() + ptrdiff_t(at), node);
    videoAttached_ = true;
    if (SObject* display = attachedDisplay()) {
        linkNode(display);
        renderStateChanged_ = true;
        // An H.264 stream moving onto a plane of a GPU context, or off it,
        // gets its decoder rebuilt for the other display (only the plane's
        // has one). Other codecs decode alike on both, and a rebuild would
        // lose what the decoder holds ahead: they keep their decoder.
        const bool accelerated = planeVideoContext(display) != nullptr;
        if (pipeline_ && accelerated != acceleratedDisplay_ &&
            configuredVideoCodec_ == PlatformVideoSession::kCodec)
            reconfigurePending_ = true;
        acceleratedDisplay_ = accelerated;
        if (pipelineHost_) {
            pipelineHost_->setAccelerated(accelerated);
            pipelineHost_->setDisplay(planeVideoContext(display));
        }
        if (!currentFrame_.empty() && display == node) showFrameOn(node, currentFrame_, accelerated);
    }
    clearStagePlacement();
}

void NetStreamCore::addVideoWatcher(StreamVideoWatcher* watcher) {
    if (std::find(videoWatchers_.begin(), videoWatchers_.end(), watcher) == videoWatchers_.end())
        videoWatchers_.push_back(watcher);
}

void NetStreamCore::removeVideoWatcher(StreamVideoWatcher* watcher) {
    videoWatchers_.erase(std::remove(videoWatchers_.begin(), videoWatchers_.end(), watcher),
                         videoWatchers_.end());
}

void NetStreamCore::forgetVideoNode(SObject* node) {
    CriticalSectionGuard guard(decodeLock_);
    videoNodes_.erase(std::remove(videoNodes_.begin(), videoNodes_.end(), node), videoNodes_.end());
    videoAttached_ = !videoNodes_.empty();
}

void NetStreamCore::detachVideo(SObject* node) {
    CriticalSectionGuard guard(decodeLock_);
    if (isVideoNode(node) && isLinked(node)) {
        clearNode(node);
        unlinkNode(node);
    }
    videoNodes_.erase(std::remove(videoNodes_.begin(), videoNodes_.end(), node), videoNodes_.end());
    videoAttached_ = !videoNodes_.empty();
}

} // namespace player
