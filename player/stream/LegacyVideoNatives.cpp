// The legacy Video natives (class id 667) on the video node behind "this":
// attaching a legacy NetStream or a listed camera as what the node shows,
// clearing it, the picture's size, and the smoothing and deblocking bits of
// the node's video character.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "player/core/CoreLegacyView.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/VideoSlot.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/VideoFrameStore.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/NetStreamNatives.h"

namespace player {

namespace {

constexpr uint32_t kVideoClass = 667;
constexpr uint8_t kSmoothingBit = 0x01;
constexpr uint8_t kDeblockingBits = 0x0E;

// A legacy NetStream shown on the node; the stream may go first.
class StreamVideoSource final : public LegacyVideoSource, public StreamVideoWatcher {
public:
    StreamVideoSource(NetStreamCore* stream, SObject* node) : stream_(stream), node_(node) {
        stream_->videoLink().attach(node_, this);
    }
    ~StreamVideoSource() override {
        if (!stream_) return;
        stream_->videoLink().detach(node_, this);
    }
    StreamVideoSource(const StreamVideoSource&) = delete;
    StreamVideoSource& operator=(const StreamVideoSource&) = delete;

    NetStreamCore* stream() const { return stream_; }
    const void* identity() const override { return stream_; }
    bool isStream() const override { return true; }
    void forgetNode() override {
        if (stream_ && node_) stream_->videoOutput().forgetVideoNode(node_);
        node_ = nullptr;
    }
    void streamGone() override { stream_ = nullptr; }

private:
    NetStreamCore* stream_;
    SObject* node_;
};

// A listed camera's pictures on the node, through the host's feed.
class CameraVideoSource final : public LegacyVideoSource {
public:
    CameraVideoSource(LegacyCamera* camera, std::unique_ptr<NodePictureFeed> feed)
        : camera_(camera), feed_(std::move(feed)) {}
    const void* identity() const override { return camera_; }
    bool isStream() const override { return false; }
    void forgetNode() override { feed_->forgetNode(); }

private:
    LegacyCamera* camera_;
    std::unique_ptr<NodePictureFeed> feed_;
};

CoreLegacyView* viewOf(CorePlayer& player) {
    return dynamic_cast<CoreLegacyView*>(legacyOf(player).displayView());
}

// Argument 0 as what the node shows from now on; a value that is not an
// object takes the current source off, an object that is neither a
// stream nor a listed camera changes nothing.
void attachSource(CorePlayer& player, LegacyNativeCall& call, SObject* node) {
    CoreLegacyView* view = viewOf(player);
    if (!view || call.argumentCount < 1) return;
    const ScriptAtom value = call.argument(0).unboxed();
    ScriptObject* object = value.isObject() ? value.asObject() : nullptr;
    if (!object) {
        if (view->videoSource(node)) view->setVideoSource(node, nullptr);
        return;
    }
    const LegacyVideoSource* current = view->videoSource(node);
    if (object->kind() == NetStreamCore::kObjectKind) {
        NetStreamCore* stream = NetStreamCore::ofObject(object);
        if (!stream || (current && current->identity() == stream)) return;
        // Off the old source first: a stream attaching replaces what the
        // node showed.
        view->setVideoSource(node, nullptr);
        view->setVideoSource(node, std::make_unique<StreamVideoSource>(stream, node));
        return;
    }
    LegacyCameraHost* host = legacyCameraHostOf(&legacyOf(player));
    LegacyCameraList* list = host ? host->legacyCameraList() : nullptr;
    LegacyCamera* camera = list ? list->findListedNativeObject(value) : nullptr;
    if (!camera || (current && current->identity() == camera)) return;
    view->setVideoSource(node, nullptr);
    std::unique_ptr<NodePictureFeed> feed = host->feedNode(camera, node);
    if (feed) view->setVideoSource(node, std::make_unique<CameraVideoSource>(camera, std::move(feed)));
}

// The size of the picture the node shows; false without one.
bool pictureSize(CorePlayer& player, SObject* node, int32_t* width, int32_t* height) {
    CoreLegacyView* view = viewOf(player);
    if (auto* source = view ? dynamic_cast<StreamVideoSource*>(view->videoSource(node)) : nullptr) {
        if (NetStreamCore* stream = source->stream()) {
            NetStreamVideoLink& link = stream->videoLink();
            *width = link.videoWidth();
            *height = link.videoHeight();
            return true;
        }
    }
    if (VideoFrameStore* store = VideoFrameStore::of(node)) {
        *width = store->width();
        *height = store->height();
        return true;
    }
    const SObjectAuxiliaryData* aux = node->auxRead();
    if (VideoSlot* slot = aux ? aux->videoStream : nullptr) {
        *width = slot->frameWidth();
        *height = slot->frameHeight();
        return true;
    }
    return false;
}

void videoNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
    ScriptObject* self = base.atomToObject(call.thisAtom);
    if (!player || !self) return;
    const uintptr_t index = call.nativeData;
    if (index == 0) {
        if (call.construct) makeLegacyVideoObject(self);
        return;
    }
    SObject* n = legacyDisplayNodeOf(self, kLegacyVideoKind);
    if (!n) return;
    CharacterRecord* character = n->character;
    switch (index) {
    case 1:
        attachSource(*player, call, n);
        return;
    case 2: {
        // The picture goes until the source's next one, a stream's or a
        // camera's.
        CoreLegacyView* view = viewOf(*player);
        auto* source = view ? dynamic_cast<StreamVideoSource*>(view->videoSource(n)) : nullptr;
        if (NetStreamCore* stream = source ? source->stream() : nullptr) {
            stream->videoLink().clear(n);
        } else if (VideoFrameStore* store = VideoFrameStore::of(n); store && !store->cleared()) {
            store->clear();
            VideoFrameStore::refresh(n);
        }
        n->invalidate(kNodeChanged, nullptr);
        return;
    }
    case 32:
    case 34: {
        int32_t width = 0, height = 0;
        if (pictureSize(*player, n, &width, &height))
            ScriptAtom::assign(&call.result, ScriptAtom::fromInt(index == 32 ? width : height,
                                                                 legacyOf(*player).collector()));
        return;
    }
    case 36:
        ScriptAtom::setBool(&call.result, (character->videoFlags & kSmoothingBit) != 0);
        return;
    case 37:
        // Smoothing turns on again as it turns off.
        if (call.argumentCount < 1) return;
        if (legacyOf(*player).atomToBoolean(call.argument(0)))
            character->videoFlags |= kSmoothingBit;
        else
            character->videoFlags &= uint8_t(~kSmoothingBit);
        VideoFrameStore::refresh(n);
        return;
    case 38:
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt((character->videoFlags & kDeblockingBits) >> 1,
                                                             legacyOf(*player).collector()));
        return;
    case 39: {
        if (call.argumentCount < 1) return;
        const double number = legacyOf(*player).atomToNumber(call.argument(0), false);
        const int32_t v = std::isnan(number) ? 0 : int32_t(std::clamp(std::trunc(number), -1.0, 7.0));
        character->videoFlags &= uint8_t(~kDeblockingBits);
        if (v >= 0) character->videoFlags |= uint8_t(v << 1);
        return;
    }
    default:
        return;
    }
}

} // namespace

bool legacyVideoNativesRegistered() {
    return registerLegacyNativeHandler(kVideoClass, videoNatives);
}

} // namespace player
