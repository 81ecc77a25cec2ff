// The native halves of vantel.display's Shader, ShaderData, ShaderInput and
// ShaderParameter: a shader's data and precision, the inputs and parameters
// its byte code would describe, and the one place where programs for a
// shader's data are asked for (the player's shader runtime, which has no
// reader for shader byte code and so gives none).
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/render/soft/shader/ShaderProgram.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class String;

class ShaderDataObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    // Null raises 2007 naming "byteCode"; nothing is read or kept.
    void _setByteCode(ByteArrayObject* code);
};

class ShaderDataClass : public ClassClosure {
public:
    explicit ShaderDataClass(VTable* cvtable) : ClassClosure(cvtable, ShaderDataObject::createFor) {}
};

class ShaderObject : public ScriptObject {
public:
    static constexpr int32_t kFull = 0;
    static constexpr int32_t kFast = 1;

    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ScriptObject* get_data() { return data_.get(); }
    void set_data(ShaderDataObject* value) { data_ = value; }
    String* get_precisionHint();
    // "full" or "fast" exactly; anything else raises 2004.
    void set_precisionHint(String* value);

    ShaderDataObject* dataObject() const { return static_cast<ShaderDataObject*>(data_.get()); }
    int32_t precision() const { return precision_; }

private:
    HXgc::GCRCMember<ScriptObject> data_;
    int32_t precision_ = kFull;
};

class ShaderClass : public ClassClosure {
public:
    explicit ShaderClass(VTable* cvtable) : ClassClosure(cvtable, ShaderObject::createFor) {}
};

class ShaderInputObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    Atom get_input();
    // A BitmapData, a ByteArray or a Vector.<Number>; anything else, null
    // included, raises 2004.
    void set_input(Atom value);
    int32_t get_width() { return width_; }
    void set_width(int32_t v) { width_ = v; }
    int32_t get_height() { return height_; }
    void set_height(int32_t v) { height_ = v; }
    int32_t get_channels() { return channels_; }
    int32_t get_index() { return index_; }

private:
    HXgc::GCRCMember<ScriptObject> input_;
    int32_t width_ = 0, height_ = 0, channels_ = 0, index_ = 0;
};

class ShaderInputClass : public ClassClosure {
public:
    explicit ShaderInputClass(VTable* cvtable) : ClassClosure(cvtable, ShaderInputObject::createFor) {}
};

class ShaderParameterObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ArrayObject* get_value();
    void set_value(ArrayObject* v);
    String* get_type() { return type_.get(); }
    int32_t get_index() { return index_; }

private:
    HXgc::GCRCMember<ScriptObject> value_;
    HXgc::GCRCMember<String> type_;
    int32_t index_ = 0;
};

class ShaderParameterClass : public ClassClosure {
public:
    explicit ShaderParameterClass(VTable* cvtable)
        : ClassClosure(cvtable, ShaderParameterObject::createFor) {}
};

// A new program (one reference for the caller) of shader's data for a use
// (player::ShaderRuntime::kJob, kBlend, kFilter) at the shader's precision,
// from the runtime of the player that self belongs to; null without data,
// without a player, or when the runtime gives none.
player::ShaderProgram* createShaderProgram(ScriptObject* self, ShaderObject* shader, int32_t kind);

} // namespace qvmplus
