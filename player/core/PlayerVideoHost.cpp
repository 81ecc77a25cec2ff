#include "player/core/PlayerVideoHost.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/StreamDecoderRefresh.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewDisplayContext.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ThreadWaits.h"
#include "player/media/VideoCodec.h"

namespace player {

// A render state waiting for the tick: the node's script object through a
// weak reference the collector sees, so that a node gone meanwhile is
// simply skipped.
class PendingRenderState : public HXgc::GCRoot {
public:
    PendingRenderState(HXgc::GC* gc, void* object, const char* status, const char* codecInfo)
        : HXgc::GCRoot(gc), object_(HXgc::GC::weakRefFor(object)), status_(status),
          hasInfo_(codecInfo != nullptr), info_(codecInfo ? codecInfo : "") {}

    qvmplus::EventDispatcherObject* target() const {
        return qvmplus::EventDispatcherObject::ofNodeObject(object_ ? object_->referent() : nullptr);
    }
    const char* status() const { return status_.c_str(); }
    const char* codecInfo() const { return hasInfo_ ? info_.c_str() : nullptr; }

private:
    HXgc::GCWeakRef* object_;
    std::string status_;
    bool hasInfo_;
    std::string info_;
};

PlayerVideoHost::PlayerVideoHost(CorePlayer* player) : player_(player) {}

PlayerVideoHost::~PlayerVideoHost() = default;

void PlayerVideoHost::dispatchVideoRenderState(SObject* node, const char* status, const char* codecInfo) {
    void* object = node ? node->getScriptObject() : nullptr;
    if (!object || !status) return;
    pending_.push_back(std::make_unique<PendingRenderState>(node->collector(), object, status, codecInfo));
}

void PlayerVideoHost::postRenderStates() {
    if (pending_.empty()) return;
    std::vector<std::unique_ptr<PendingRenderState>> due;
    due.swap(pending_);
    for (const auto& report : due)
        qvmplus::dispatchVideoRenderState(report->target(), report->status(), report->codecInfo(),
                                          player_->rootContentVersion());
}

void PlayerVideoHost::videoStarted(int32_t direction) {
    player_->lifecycle().videoStarted(direction);
}

bool PlayerVideoHost::pausedForVideo() const {
    return player_->lifecycle().isHidden();
}

CTGlobals* PlayerVideoHost::globals() const {
    return player_->globals();
}

int32_t PlayerVideoHost::processorCount() const {
    return cpuCount();
}

BackgroundThreadManager* PlayerVideoHost::backgroundThreads() const {
    CTGlobals* globals = player_->globals();
    return globals ? globals->backgroundThreads : nullptr;
}

ThreadList* PlayerVideoHost::threadList() const {
    return &player_->scriptClock().threadList();
}

bool PlayerVideoHost::isTrustedDomainContent() const {
    return player_->urlChecks().isTrustedDomainContent();
}

int32_t PlayerVideoHost::stageWidth() const {
    const DisplayList* stage = player_->stageDisplayList();
    return stage ? stage->stageWidth : 0;
}

int32_t PlayerVideoHost::stageHeight() const {
    const DisplayList* stage = player_->stageDisplayList();
    return stage ? stage->stageHeight : 0;
}

VideoDisplayContext* PlayerVideoHost::videoDisplayContext(SObject* node) {
    return player_->displayHost().videoDisplayContextOf(node);
}

VideoDisplayContext* PlayerDisplayHost::videoDisplayContextOf(const SObject* node) {
    View* view = node ? PlayerViews::viewOf(node->displayList()) : nullptr;
    ViewDisplayContext* context = view ? view->displayContext() : nullptr;
    return context ? context->videoContext() : nullptr;
}

VideoCodecHost* CorePlayer::videoCodecHost() {
    if (!videoHost_) videoHost_ = std::make_unique<PlayerVideoHost>(this);
    return videoHost_.get();
}

VideoDecoderRef* PlayerDisplayHost::createVideoDecoder(SObject* node, int32_t codec) {
    return createVideoCodec(node, codec, player_.videoCodecHost());
}

void PlayerContentHost::notifyVideo(SObject* node, int mode) {
    const SObjectAuxiliaryData* aux = node ? node->auxRead() : nullptr;
    // A stream shown by the node plays on its own; only the decoder of the
    // frames embedded in the content follows the timeline.
    auto* codec = aux && !aux->videoStream ? dynamic_cast<VideoCodec*>(aux->videoDecoder) : nullptr;
    if (codec) codec->setPlayState(mode == 1 ? 1 : 0, 0);
}

StageVideoPlane* CorePlayer::stagePlaneOfNode(const SObject* node) const {
    View* view = node && stage_ ? PlayerViews::viewOf(stage_) : nullptr;
    for (int32_t i = 0; view && i < view->stagePlaneCount(); ++i)
        if (StageVideoPlane* plane = view->stagePlaneAt(i); plane && plane->videoNode() == node) return plane;
    return nullptr;
}

const void* PlayerDisplayHost::stageVideoPlaneFor(const SObject* node) const {
    return player_.stagePlaneOfNode(node);
}

} // namespace player
