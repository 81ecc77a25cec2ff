#include "api/display/ShaderObjects.h"

#include "api/display/BitmapDataObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ShaderJobService.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

bool isText(String* value, const char* text, int32_t length) {
    return value && value->length() == length && value->matchesLatin1(text, length);
}

template <class T>
ScriptObject* make(ClassClosure* cls) {
    return new (ScriptObject::allocate(cls->ivtable(), sizeof(T))) T(cls->ivtable(), cls->prototype());
}

} // namespace

// ---- ShaderData

ScriptObject* ShaderDataObject::createFor(ClassClosure* cls) {
    return make<ShaderDataObject>(cls);
}

void ShaderDataObject::_setByteCode(ByteArrayObject* code) {
    player::checkNullArgumentForObject(this, code, "byteCode");
}

// ---- Shader

ScriptObject* ShaderObject::createFor(ClassClosure* cls) {
    return make<ShaderObject>(cls);
}

bool ShaderObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) data_.trace(gc);
    return more;
}

String* ShaderObject::get_precisionHint() {
    return core()->internStaticLatin1(precision_ == kFast ? "fast" : "full");
}

void ShaderObject::set_precisionHint(String* value) {
    if (isText(value, "full", 4))
        precision_ = kFull;
    else if (isText(value, "fast", 4))
        precision_ = kFast;
    else
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
}

// ---- ShaderInput

ScriptObject* ShaderInputObject::createFor(ClassClosure* cls) {
    return make<ShaderInputObject>(cls);
}

bool ShaderInputObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) input_.trace(gc);
    return more;
}

Atom ShaderInputObject::get_input() {
    return input_ ? input_->atom() : nullObjectAtom;
}

void ShaderInputObject::set_input(Atom value) {
    ScriptObject* object =
        atomIsObject(value) && !atomIsNull(value) ? core()->atomToScriptObject(value) : nullptr;
    const bool accepted = dynamic_cast<BitmapDataObject*>(object) || dynamic_cast<ByteArrayObject*>(object) ||
                          dynamic_cast<DoubleVectorObject*>(object);
    if (!accepted)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
    input_ = object;
}

// ---- ShaderParameter

ScriptObject* ShaderParameterObject::createFor(ClassClosure* cls) {
    return make<ShaderParameterObject>(cls);
}

bool ShaderParameterObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        value_.trace(gc);
        type_.trace(gc);
    }
    return more;
}

ArrayObject* ShaderParameterObject::get_value() {
    return static_cast<ArrayObject*>(value_.get());
}

void ShaderParameterObject::set_value(ArrayObject* v) {
    value_ = v;
}

// ---- Programs

player::ShaderProgram* createShaderProgram(ScriptObject* self, ShaderObject* shader, int32_t kind) {
    if (!shader || !shader->dataObject()) return nullptr;
    auto* core = dynamic_cast<player::PlayerQvmCore*>(self->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) return nullptr;
    return player::shaderJobServiceOf(player)->runtime()->createProgram(shader->dataObject(), kind,
                                                                        shader->precision());
}

} // namespace qvmplus
