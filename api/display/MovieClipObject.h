// The native half of vantel.display:MovieClip: a sprite whose node owns a
// timeline. Script moves the playhead by frame number, label and scene,
// starts and stops it, reads its counters, labels and scenes, and attaches
// frame scripts. A goto made inside one of the clip's own frame scripts is
// only recorded, and carried out once the script has returned. Also the
// native half of vantel.display:FrameLabel, the label objects the clip
// builds.
#pragma once

#include <cstdint>

#include "api/display/SpriteObject.h"
#include "gc/GCMember.h"
#include "vm/runtime/RestValues.h"

namespace player {
class ScriptThread;
struct SceneInfo;
} // namespace player

namespace qvmplus {

class ArrayObject;
class HeapHashtable;

class MovieClipObject : public SpriteObject {
public:
    static constexpr int32_t kTooFewArgumentsError = 2001;
    static constexpr int32_t kSceneNotFoundError = 2108;
    static constexpr int32_t kFrameLabelNotFoundError = 2109;
    // From this content version on, a goto runs the queued actions at once.
    static constexpr int32_t kImmediateActionsVersion = 10;
    // From this content version on, a label missing from a timeline
    // without scenes is an error rather than frame 1.
    static constexpr int32_t kStrictLabelVersion = 11;

    using SpriteObject::SpriteObject;
    ~MovieClipObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The timeline of the clip's node, or null: a clip script made has
    // none and stands on its one frame.
    player::ScriptThread* timeline() const;

    // ---- Frame-script hooks of the queued-actions pass
    bool hasFrameScriptForCurrentFrame() override;
    bool hasFrameScript(int32_t frame) override;
    void runFrameScript(int32_t frame) override;
    void applyPendingGoto() override;

    // ---- Natives
    void play();
    void stop();
    void nextFrame();
    void prevFrame();
    // gotoAndPlay, gotoAndStop and trackAsMenu come from the thin accessor
    // table at the end of the class.
    void nextScene() { goToScene(1); }
    void prevScene() { goToScene(-1); }
    int32_t get_currentFrame();
    int32_t get_totalFrames();
    int32_t get_framesLoaded();
    bool get_isPlaying();
    String* get_currentLabel();
    String* get_currentFrameLabel();
    ScriptObject* get_currentScene();
    ArrayObject* get_scenes();
    void addFrameScript(Atom* argv, uint32_t argc, UnreadRestArray);
    bool get_enabled() { return enabled_; }
    void set_enabled(bool value);

    // What the button trackers read: enabled (bit 1) and trackAsMenu (bit 2).
    bool keepsButtonFlags() const override { return true; }
    bool simpleButtonFlag(int32_t bit, bool fallback) const override {
        return bit == 1 ? enabled_ : bit == 2 ? trackAsMenu_ : fallback;
    }

private:
    // The scene record when the timeline has one naming a scene, else null.
    const player::SceneInfo* sceneData() const;
    int32_t currentSceneIndex();
    // The frame (0-based) a frame value names, from the scene's start.
    int32_t resolveTarget(Atom frame, String* scene);
    void gotoTarget(Atom frame, String* scene, bool play);
    void goToScene(int32_t step);
    // The goto every navigation ends with: recorded inside a frame script,
    // else carried out.
    void commonGoto(int32_t frame, bool play);
    // Seeks, plays when asked, then lets the new frame's scripts and
    // events run for content that wants them at once.
    void carryOutGoto(int32_t frame, bool play);
    ScriptObject* makeScene(int32_t index);
    ScriptObject* makeFrameLabel(const char* name, int32_t frame, int32_t sceneStart);

    HXgc::GCMember<HeapHashtable> frameScripts_;
    int32_t pendingGotoFrame_ = -1;
    bool playing_ = false;
    bool pendingPlay_ = false;
    bool inFrameScript_ = false;
    bool enabled_ = true;
    bool trackAsMenu_ = false;

public:
#define THIN_FRAME_JUMP(member, play, operation)                                                             \
    void member(Atom frame, String* scene) {                                                                 \
        operation(frame, scene, play);                                                                       \
    }
#define THIN_FIELD_FLAG(member, constant, field)                                                             \
    bool get_##member() {                                                                                    \
        return field;                                                                                        \
    }                                                                                                        \
    void set_##member(bool value) {                                                                          \
        field = value;                                                                                       \
    }
#define THIN_ROW_MovieClip(member, kind, constant, operation) THIN_##kind(member, constant, operation)
#include "api/ThinAccessors.def"
#undef THIN_FRAME_JUMP
#undef THIN_FIELD_FLAG
};

class MovieClipClass : public ClassClosure {
public:
    explicit MovieClipClass(VTable* cvtable) : ClassClosure(cvtable, MovieClipObject::createFor) {}
};

// A frame label: its name, its frame (1-based within its scene) and, for
// the labels a clip builds, the clip's node (weakly) and the scene's first
// frame, by which the player delivers its events.
class FrameLabelObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~FrameLabelObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void bindClip(player::SObject* node, int32_t sceneStart);
    int32_t sceneStart() const { return sceneStart_; }
    player::SObject* frameLabelClip(int32_t& frame) override {
        frame = sceneStart_ + frame_ - 1;
        return node_.get();
    }

    // ---- Natives
    void ctor(String* name, int32_t frame);
    String* get_name() { return name_.get(); }
    int32_t get_frame() { return frame_; }

private:
    HXgc::GCWeakMember<player::SObject> node_;
    HXgc::GCRCMember<String> name_;
    int32_t frame_ = 0;
    int32_t sceneStart_ = 0;
};

class FrameLabelClass : public ClassClosure {
public:
    explicit FrameLabelClass(VTable* cvtable) : ClassClosure(cvtable, FrameLabelObject::createFor) {}
};

} // namespace qvmplus
