// The native half of vantel.display:ShaderJob: a shader run over a width ×
// height grid on the player's shader-job workers, each taking a band of
// rows through its own executor, into a buffer that the frame tick (or a
// waiting start) writes into the target: a BitmapData (8-bit pixels), a
// ByteArray or a Vector.<Number> (float channels). Jobs collected by the
// frame tick send "complete" to their listeners.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ShaderObject;
class ScriptShaderJob;

class ShaderJobObject : public EventDispatcherObject {
public:
    static constexpr int32_t kMaxSide = 8192;

    ShaderJobObject(VTable* ivtable, ScriptObject* prototype);
    ~ShaderJobObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void start(bool waitForCompletion);
    void cancel();
    ScriptObject* get_shader() { return shader_.get(); }
    void set_shader(ShaderObject* value);
    Atom get_target() { return target_.get(); }
    void set_target(Atom value) { target_ = value; }
    int32_t get_width() { return width_; }
    void set_width(int32_t v) { width_ = v; }
    int32_t get_height() { return height_; }
    void set_height(int32_t v) { height_ = v; }
    double get_progress();

    // The queued job's completion on the main thread.
    void completeJob(ScriptShaderJob& job, bool announce);

private:
    HXgc::GCRCMember<ScriptObject> shader_;
    HXgc::GCAtomSlot target_;
    HXgc::GCRCMember<ScriptObject> bitmapTarget_;
    HXgc::GCRCMember<ScriptObject> byteArrayTarget_;
    HXgc::GCRCMember<ScriptObject> vectorTarget_;
    // The queued job, until its completion.
    ScriptShaderJob* work_ = nullptr;
    uint8_t cancelled_ = 0;
    uint8_t started_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t rowsDone_ = 0;
};

class ShaderJobClass : public ClassClosure {
public:
    explicit ShaderJobClass(VTable* cvtable) : ClassClosure(cvtable, ShaderJobObject::createFor) {}
};

} // namespace qvmplus
