#include "player/stream/NetStreamVideoOutput.h"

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
class NetStreamVideoOutput::StreamVideoSlot final : public VideoSlot {
public:
    explicit StreamVideoSlot(NetStreamVideoOutput* output) : output_(output) {}
    bool isStream() const override { return true; }
    int32_t frameWidth() const override { return output_->videoWidth(); }
    int32_t frameHeight() const override { return output_->videoHeight(); }
    uint32_t frameShownWord() const override { return output_->hasCurrentFrame() ? 1 : 0; }
    bool planeReady() const override { return output_->videoPlaneReady(); }

private:
    NetStreamVideoOutput* output_;
};

namespace {

bool isVideoNode(const SObject* node) {
    return node && node->kind == kVideoChar;
}

} // namespace

NetStreamVideoOutput::NetStreamVideoOutput(NetStreamCore& stream) : NetStreamPart(stream) {}

NetStreamVideoOutput::~NetStreamVideoOutput() = default;

SObject* NetStreamVideoOutput::attachedDisplay() const {
    for (SObject* node : videoNodes_)
        if (isVideoNode(node)) return node;
    return nullptr;
}

bool NetStreamVideoOutput::isLinked(SObject* node) const {
    return std::find(videoNodes_.begin(), videoNodes_.end(), node) != videoNodes_.end();
}

void NetStreamVideoOutput::linkNode(SObject* node) {
    if (!isVideoNode(node)) return;
    if (!videoSlot_) videoSlot_ = std::make_unique<StreamVideoSlot>(this);
    const SObjectAuxiliaryData* record = node->auxRead();
    if (record && record->videoStream == videoSlot_.get() && VideoFrameStore::of(node)) return;
    auto* store = new VideoFrameStore();
    VideoFrameStore::bind(node, store, videoSlot_.get());
    store->dropRef();
}

void NetStreamVideoOutput::unlinkNode(SObject* node) {
    if (!isVideoNode(node)) return;
    const SObjectAuxiliaryData* record = node->auxRead();
    if (!record || !videoSlot_ || record->videoStream != videoSlot_.get()) return;
    VideoFrameStore::bind(node, nullptr, nullptr);
}

void NetStreamVideoOutput::clearNode(SObject* node) {
    if (StageVideoPlane* plane = stream_.player_ ? stream_.player_->stagePlaneOfNode(node) : nullptr)
        plane->setSurface(nullptr, PlaneColourState(), false);
    if (VideoFrameStore* store = VideoFrameStore::of(node)) {
        store->clear();
        VideoFrameStore::refresh(node);
    }
}

// ---- Presenting

bool NetStreamVideoOutput::presentFrame(int32_t timeMs) {
    NetStreamCore& s = stream_;
    if (!s.decoding_.pipeline_) return false;
    const bool ended = s.decoding().dataHasEnded();
    {
        CriticalSectionGuard guard(s.buffer_.lock());
        if (s.buffer_.bufferTime() && s.buffer_.buffering && !s.decoding_.firstFramePending_ && !ended)
            return false;
    }
    if (s.decoding_.timeResync_ && s.decoding_.pendingTimeMs_ == -1) return false;
    if (s.directInput() && s.decoding_.decoderConfig_.audioFormat == NetStreamCore::kNoCodec)
        timeMs = 0x7FFFFFFE;
    DecodedFrame frame;
    bool shown = false;
    if (s.decoding_.pipeline_->getFrame(timeMs, frame, s.decoding_.firstFramePending_)) {
        if (s.decoding_.stepPending_ && frame.timeMs >= s.decoding_.stepTargetMs_)
            s.decoding_.completionPending_ = true;
        s.decoding_.stepPending_ = false;
        if (frame.empty()) return false;
        renderEventPending_ = true;
        s.decoding_.lastFrameTimeMs_ = frame.timeMs;
        s.decoding_.firstFramePending_ = false;
        s.decoding_.framesTaken_.fetch_add(1);
        s.countRenderedFrame(true);
        s.statistics_.recordShown(uint32_t(frame.timeMs));
        if (showFrameOn(attachedDisplay(), frame, acceleratedDisplay_)) {
            if (s.player_ && s.player_->rootContentVersion() < contentversion::kStreamSoundAndDisplay)
                drawOnOtherNodes(frame);
            if (!currentFrame_.empty()) s.decoding_.pipeline_->releaseFrame(currentFrame_);
            currentFrame_ = frame;
            if (frame.width && frame.height && (frame.width != width_ || frame.height != height_))
                onVideoDimensionChange(frame.width, frame.height);
            shown = true;
        } else {
            s.decoding_.pipeline_->releaseFrame(frame);
        }
        return shown;
    }
    if ((s.player_ && s.player_->rootContentVersion() >= contentversion::kRenderedFrameCounts) ||
        s.decoding().streamingSource())
        s.countRenderedFrame(false);
    return false;
}

bool NetStreamVideoOutput::showFrameOn(SObject* node, DecodedFrame& frame, bool accelerated) {
    if (!node) return true;
    if (accelerated) {
        StageVideoPlane* plane = stream_.player_ ? stream_.player_->stagePlaneOfNode(node) : nullptr;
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

void NetStreamVideoOutput::drawOnOtherNodes(DecodedFrame& frame) {
    SObject* first = attachedDisplay();
    for (SObject* node : videoNodes_) {
        if (node == first || !isVideoNode(node)) continue;
        linkNode(node);
        showFrameOn(node, frame, false);
    }
}

void NetStreamVideoOutput::clearDisplays(bool unlink) {
    for (SObject* node : videoNodes_) {
        if (!isVideoNode(node)) continue;
        clearNode(node);
        if (unlink) unlinkNode(node);
    }
}

void NetStreamVideoOutput::onVideoDimensionChange(int32_t width, int32_t height) {
    renderStateChanged_ = true;
    width_ = width;
    height_ = height;
    dimensionChangePending_ = true;
    if (SObject* node = attachedDisplay())
        if (!currentFrame_.empty()) node->invalidate(kNodeChanged);
}

void NetStreamVideoOutput::reportRenderState(SObject* node, bool accelerated) {
    if (!node || !stream_.player_) return;
    std::string description;
    const bool described = stream_.player_->urlChecks().isTrustedDomainContent() &&
                           stream_.decoding_.pipeline_ && stream_.decoding_.pipeline_->describe(description);
    if (described) stream_.player_->tracing().recordText(".rend.video.codec", description);
    stream_.player_->tracing().recordMetric(".rend.video.hwrender", accelerated ? 1 : 0);
    qvmplus::dispatchVideoRenderState(qvmplus::EventDispatcherObject::ofNodeObject(node->getScriptObject()),
                                      accelerated ? "accelerated" : "software",
                                      described ? description.c_str() : nullptr,
                                      stream_.player_->rootContentVersion());
}

VideoDisplayContext* NetStreamVideoOutput::planeVideoContext(SObject* display) const {
    // Only a stage-video plane's node is shown by the GPU; a plain video
    // display always decodes in software.
    if (!display || !stream_.player_ || !stream_.player_->stagePlaneOfNode(display)) return nullptr;
    View* view = PlayerViews::viewOf(display->displayList());
    ViewDisplayContext* context = view ? view->displayContext() : nullptr;
    return context ? context->videoContext() : nullptr;
}

bool NetStreamVideoOutput::videoPlaneReady() const {
    return !(stream_.decoding_.decodeFlags_.load(std::memory_order_relaxed) & 2) ||
           stream_.decoderEvents_.firstFrameDecoded.load();
}

void NetStreamVideoOutput::clearStagePlacement() {
    std::fill(std::begin(stagePlacement_), std::end(stagePlacement_), 0);
}

void NetStreamVideoOutput::refreshVideoSize() {
    VantelVideo::DecodePipeline* p = stream_.decoding().pipeline();
    if (!p || width_) return;
    int32_t w = 0, h = 0;
    p->videoSize(&w, &h);
    if (w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    }
}

void NetStreamVideoOutput::clearVideoNode(SObject* node) {
    VideoFrameStore* store = VideoFrameStore::of(node);
    const StageVideoPlane* plane = stream_.player_ ? stream_.player_->stagePlaneOfNode(node) : nullptr;
    if ((!store || store->cleared()) && !(plane && plane->surfaceTexture())) return;
    clearNode(node);
}

void NetStreamVideoOutput::postVideoReports() {
    SObject* node = nullptr;
    bool dimension = false, render = false;
    {
        CriticalSectionGuard decode(stream_.decoding_.decodeLock_);
        dimension = dimensionChangePending_;
        dimensionChangePending_ = false;
        render = renderStatePending_;
        renderStatePending_ = false;
        node = attachedDisplay();
    }
    if (dimension)
        stream_.postStatus("NetStream.Video.DimensionChange", "status", nullptr, nullptr, nullptr, nullptr,
                           nullptr, false);
    if (render && node) reportRenderState(node, stream_.useHardwareDecoder());
}

// ---- Linking

void NetStreamVideoOutput::attachVideo(SObject* node, int32_t position, bool replace) {
    CriticalSectionGuard guard(stream_.decoding_.decodeLock_);
    if (replace) {
        if (SObject* shown = attachedDisplay()) {
            clearNode(shown);
            unlinkNode(shown);
        }
        if (stream_.player_ && stream_.player_->rootContentVersion() < contentversion::kStreamSoundAndDisplay)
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
        if (stream_.decoding_.pipeline_ && accelerated != acceleratedDisplay_ &&
            stream_.decoding_.configuredVideoCodec_ == PlatformVideoSession::kCodec)
            stream_.decoding_.reconfigurePending_ = true;
        acceleratedDisplay_ = accelerated;
        if (stream_.decoding_.pipelineHost_) {
            stream_.decoding_.pipelineHost_->setAccelerated(accelerated);
            stream_.decoding_.pipelineHost_->setDisplay(planeVideoContext(display));
        }
        if (!currentFrame_.empty() && display == node) showFrameOn(node, currentFrame_, accelerated);
    }
    clearStagePlacement();
}

void NetStreamVideoOutput::addVideoWatcher(StreamVideoWatcher* watcher) {
    if (std::find(videoWatchers_.begin(), videoWatchers_.end(), watcher) == videoWatchers_.end())
        videoWatchers_.push_back(watcher);
}

void NetStreamVideoOutput::removeVideoWatcher(StreamVideoWatcher* watcher) {
    videoWatchers_.erase(std::remove(videoWatchers_.begin(), videoWatchers_.end(), watcher),
                         videoWatchers_.end());
}

void NetStreamVideoOutput::forgetVideoNode(SObject* node) {
    CriticalSectionGuard guard(stream_.decoding_.decodeLock_);
    videoNodes_.erase(std::remove(videoNodes_.begin(), videoNodes_.end(), node), videoNodes_.end());
    videoAttached_ = !videoNodes_.empty();
}

void NetStreamVideoOutput::detachVideo(SObject* node) {
    CriticalSectionGuard guard(stream_.decoding_.decodeLock_);
    if (isVideoNode(node) && isLinked(node)) {
        clearNode(node);
        unlinkNode(node);
    }
    videoNodes_.erase(std::remove(videoNodes_.begin(), videoNodes_.end(), node), videoNodes_.end());
    videoAttached_ = !videoNodes_.empty();
}

std::vector<SObject*> NetStreamVideoOutput::linkedVideoNodes() {
    CriticalSectionGuard guard(stream_.decoding_.decodeLock_);
    return videoNodes_;
}

void NetStreamVideoOutput::noteMetaSize(bool hasWidth, double width, bool hasHeight, double height) {
    if (hasWidth && metaWidth_ == 0 && width == width) metaWidth_ = int32_t(std::clamp(width, -1.0, 65535.0));
    if (hasHeight && metaHeight_ == 0 && height == height)
        metaHeight_ = int32_t(std::clamp(height, -1.0, 65535.0));
    if (metaWidth_ < 0 || metaHeight_ < 0) metaWidth_ = metaHeight_ = 0;
}

void NetStreamVideoOutput::takeDecoderSize(int32_t width, int32_t height) {
    renderStateChanged_ = true;
    width_ = width;
    height_ = height;
    if (SObject* display = attachedDisplay()) display->invalidate(kNodeChanged);
}

void NetStreamVideoOutput::latchRenderState() {
    if (renderStateChanged_ && !currentFrame_.empty()) {
        renderStateChanged_ = false;
        renderStatePending_ = true;
    }
}

bool NetStreamVideoOutput::takeRenderEvent() {
    if (!renderEventPending_) return false;
    renderEventPending_ = false;
    return true;
}

void NetStreamVideoOutput::releaseCurrentFrame() {
    if (currentFrame_.empty()) return;
    stream_.decoding_.pipeline_->releaseFrame(currentFrame_);
    currentFrame_ = DecodedFrame();
}

void NetStreamVideoOutput::streamGone() {
    for (SObject* node : videoNodes_)
        if (node && !node->collector()->collecting && !node->collector()->destroying) unlinkNode(node);
    videoNodes_.clear();
    std::vector<StreamVideoWatcher*> watchers;
    watchers.swap(videoWatchers_);
    for (StreamVideoWatcher* w : watchers) w->streamGone();
}

} // namespace player
