// The native half of vantel.media:Video: a display object whose node is a
// video node (character kind 10) showing the pictures of the NetStream or
// the Camera attached to it. Script-made videos get the character 0xFFF7,
// shared by every video of content of version 9 and below; from version 10
// each gets its own (the record is renamed 0xFFF3 once made). The flag byte
// of the character keeps smoothing (bit 0) and deblocking (bits 1 to 3).
#pragma once

#include <cstdint>
#include <memory>

#include "api/display/DisplayObject.h"
#include "api/media/RawCameraOutput.h"
#include "gc/GCMember.h"
#include "player/stream/StreamVideoWatcher.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class LegacyCamera;
class NetStreamCore;
} // namespace player

namespace qvmplus {

class VideoObject : public DisplayObject, public player::StreamVideoWatcher {
public:
    static constexpr uint16_t kVideoCharacter = 0xFFF7;
    static constexpr uint16_t kOwnVideoCharacter = 0xFFF3;
    static constexpr int32_t kDefaultWidth = 320;
    static constexpr int32_t kDefaultHeight = 240;

    VideoObject(VTable* ivtable, ScriptObject* prototype) : DisplayObject(ivtable, prototype) {}
    ~VideoObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void ctor(int32_t width, int32_t height);
    int32_t get_deblocking();
    void set_deblocking(int32_t value);
    bool get_smoothing();
    void set_smoothing(bool value);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void clear();
    void attachNetStream(ScriptObject* stream);
    void attachCamera(ScriptObject* camera);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    ScriptObject* attachedSource() const { return source_.get(); }
    player::NetStreamCore* attachedStream() const { return stream_; }

    // ---- StreamVideoWatcher
    void streamGone() override { stream_ = nullptr; }

private:
    player::CharacterRecord* videoCharacter();
    // The stream or camera shown now lets go of the node.
    void detachSource();

    int32_t width_ = 0;
    int32_t height_ = 0;
    HXgc::GCRCMember<ScriptObject> source_;
    player::NetStreamCore* stream_ = nullptr;
    std::unique_ptr<player::RawCameraOutput> camera_;
};

class VideoClass : public ClassClosure {
public:
    explicit VideoClass(VTable* cvtable) : ClassClosure(cvtable, VideoObject::createFor) {}
};

} // namespace qvmplus
