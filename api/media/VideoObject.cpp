#include "api/media/VideoObject.h"

#include <algorithm>

#include "api/display/ScriptStreamCore.h"
#include "api/display/SpriteObject.h"
#include "api/media/CameraObject.h"
#include "api/media/RawCameraOutput.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/QvmBridgeObject.h"
#include "player/media/VideoFrameStore.h"
#include "player/stream/NetStreamVideoLink.h"

namespace qvmplus {

namespace {

constexpr uint8_t kSmoothingBit = 0x01;
constexpr uint8_t kDeblockingBits = 0x0E;

} // namespace

ScriptObject* VideoObject::createFor(ClassClosure* cls) {
    return makeDisplayObject<VideoObject>(cls);
}

VideoObject::~VideoObject() {
    width_ = height_ = 0;
    // Going with its node: the sources forget the node without touching it.
    if (stream_) {
        player::videoLinkOf(stream_)->release(node(), this);
        stream_ = nullptr;
    }
    if (camera_) {
        player::SObject* n = node();
        if (!n || n->collector()->collecting || n->collector()->destroying) camera_->forgetNode();
        camera_.reset();
    }
    source_.clear();
}

bool VideoObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = DisplayObject::gcTrace(gc, cursor);
    if (cursor == 0) source_.trace(gc);
    return more;
}

player::CharacterRecord* VideoObject::videoCharacter() {
    player::SObject* n = node();
    return n ? n->character : nullptr;
}

void VideoObject::ctor(int32_t width, int32_t height) {
    player::CorePlayer* player = corePlayer();
    const int32_t version = player ? player->rootContentVersion() : 0;
    if (!player::bitmapSizeAllowedForVersion(version, width, height))
        toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    if (width != 0 && height != 0) {
        width_ = width;
        height_ = height;
    } else if (player::CharacterRecord* c = videoCharacter()) {
        width_ = c->shapeBounds.xmax / 20;
        height_ = c->shapeBounds.ymax / 20;
    } else {
        width_ = kDefaultWidth;
        height_ = kDefaultHeight;
    }
    if (!node() && player) {
        player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
        player::CharacterRecord* shared = nullptr;
        if (file && version < player::contentversion::kOwnVideoCharacters)
            shared = file->findCharacter(kVideoCharacter);
        if (!shared && file) {
            shared = file->newCharacter(kVideoCharacter);
            if (shared) {
                shared->kind = player::kVideoChar;
                shared->shapeBounds = player::SRECT{0, width_ * 20, 0, height_ * 20};
                shared->edgeBounds = shared->shapeBounds;
                shared->videoFrames = 0;
                shared->videoCodec = 0;
                shared->videoFlags = 0;
                if (version >= player::contentversion::kOwnVideoCharacters) shared->id = kOwnVideoCharacter;
            }
        }
        if (shared) placeScriptNode(shared);
    }
    player::SObject* n = node();
    if (n && n->character && n->character->kind != player::kVideoChar) {
        // A Video class linked to a symbol that is no video: it becomes one.
        n->character->kind = player::kVideoChar;
        n->kind = player::kVideoChar;
        raiseInvalidContent(this);
    }
}

int32_t VideoObject::get_deblocking() {
    player::CharacterRecord* c = videoCharacter();
    return c ? (c->videoFlags & kDeblockingBits) >> 1 : 0;
}

void VideoObject::set_deblocking(int32_t value) {
    player::CharacterRecord* c = videoCharacter();
    if (!c) return;
    const int32_t stored = std::clamp(value, 0, 7);
    c->videoFlags = uint8_t((c->videoFlags & ~kDeblockingBits) | (stored << 1));
}

bool VideoObject::get_smoothing() {
    player::CharacterRecord* c = videoCharacter();
    return c && (c->videoFlags & kSmoothingBit);
}

void VideoObject::set_smoothing(bool value) {
    player::CharacterRecord* c = videoCharacter();
    if (!c) return;
    // Smoothing is kept in the character's flag byte, where the drawing of
    // the node's picture reads it.
    c->videoFlags = uint8_t(value ? (c->videoFlags | kSmoothingBit) : (c->videoFlags & ~kSmoothingBit));
    if (player::SObject* n = node()) player::VideoFrameStore::refresh(n);
}

int32_t VideoObject::get_videoWidth() {
    player::SObject* n = node();
    if (!n) return 0;
    if (stream_) return player::videoLinkOf(stream_)->videoWidth();
    if (player::VideoFrameStore* store = player::VideoFrameStore::of(n)) {
        if (!store->aspectDenominator) return 0;
        return store->aspectNumerator * (store->width() - store->insets[0] - store->insets[1]) /
               store->aspectDenominator;
    }
    return 0;
}

int32_t VideoObject::get_videoHeight() {
    player::SObject* n = node();
    if (!n) return 0;
    if (stream_) return player::videoLinkOf(stream_)->videoHeight();
    if (player::VideoFrameStore* store = player::VideoFrameStore::of(n))
        return store->height() - store->insets[2] - store->insets[3];
    return 0;
}

void VideoObject::clear() {
    player::SObject* n = node();
    if (!n || !stream_) return;
    player::videoLinkOf(stream_)->clear(n);
}

void VideoObject::detachSource() {
    player::SObject* n = node();
    if (stream_) {
        player::videoLinkOf(stream_)->detach(n, this);
        stream_ = nullptr;
    }
    camera_.reset();
}

void VideoObject::attachNetStream(ScriptObject* stream) {
    source_ = stream;
    player::SObject* n = node();
    if (!n) return;
    if (!stream) {
        detachSource();
        return;
    }
    player::NetStreamCore* core = streamCoreOf(stream);
    if (!core || core == stream_) return;
    detachSource();
    stream_ = core;
    player::videoLinkOf(core)->attach(n, this);
}

void VideoObject::attachCamera(ScriptObject* camera) {
    source_ = camera;
    player::SObject* n = node();
    if (!n) return;
    if (!camera) {
        detachSource();
        return;
    }
    auto* object = dynamic_cast<CameraObject*>(camera);
    player::LegacyCamera* legacy = object ? object->legacyCamera() : nullptr;
    if (!legacy || (camera_ && camera_->camera() == legacy)) return;
    detachSource();
    camera_ = std::make_unique<player::RawCameraOutput>(legacy, n);
}

} // namespace qvmplus
