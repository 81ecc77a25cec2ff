// Method closures and their weak variant.
#include "vm/classes/MethodClosure.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// The type's dynamic table starts at sizeof(MethodClosure): a weak closure's
// own fields would be its first words.
static_assert(sizeof(WeakMethodClosure) == sizeof(MethodClosure),
              "a weak closure must fit the instance size of the closure type");

MethodClosure::MethodClosure(VTable* vtable, MethodEnv* env, Atom receiver) : FunctionObject(vtable, env) {
    savedThis_ = receiver;
    callProc_ = closureCallProc;
}

MethodClosure::~MethodClosure() {
    savedThis_ = nullObjectAtom;
}

bool MethodClosure::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = FunctionObject::gcTrace(gc, cursor);
    if (cursor == 0) savedThis_.trace(gc);
    return more;
}

Atom MethodClosure::closureCallProc(FunctionObject* f, int32_t argc, Atom* argv) {
    auto* c = static_cast<MethodClosure*>(f);
    // A prepared method given all its parameters: its typed entry, with the
    // arguments converted straight into its area (the signature kept for
    // the next call with as many), as the generic call would convert them.
    if (MethodEnv* env = c->callEnv_.get()) {
        if (argc == c->directArgc_ && env->method()->invoker() == &BaseExecMgr::nativeArgvInvoker) [[likely]]
            return runEnvDirect(env, c->directSignature_.get(), c->savedThis_, argc, argv + 1, false);
        if (const MethodSignature* sig = directSignature(env, argc)) {
            c->directSignature_ = const_cast<MethodSignature*>(sig);
            c->directArgc_ = argc;
            return runEnvDirect(env, sig, c->savedThis_, argc, argv + 1, false);
        }
    }
    argv[0] = c->savedThis_;
    return runEnv(c->callEnv_, argc, argv);
}

Atom MethodClosure::coerceReceiver(Atom) {
    return savedThis_;
}

Atom MethodClosure::callWithArgument(Atom arg) {
    return runEnvWithArgument(callEnv_, savedThis_, arg, false);
}

Atom MethodClosure::construct(int32_t, Atom*) {
    MethodEnv* env = getCallEnv();
    String* name = env ? env->method()->name() : nullptr;
    toplevel()->raiseTypeError1(kCallMethodAsConstructorError, name ? name : core()->kstr_null);
}

PrintWriter& MethodClosure::describe(PrintWriter& writer) const {
    auto* self = const_cast<MethodClosure*>(this);
    writer.writeCString("MC{");
    writer.writeAtom(self->receiverAtom()).writeCString(" ");
    MethodEnv* env = self->getCallEnv();
    String* name = env ? core()->methodName(env->method()) : nullptr;
    if (name)
        writer.writeString(name);
    else
        writer.writeCString("?");
    return writer.writeCString("}@").writeHex64(uint64_t(atom()));
}

MethodClosure* MethodClosure::weaken() {
    ScriptObject* receiver = QvmCore::atomToScriptObject(savedThis_);
    if (!receiver) return this;
    VTable* vt = vtable();
    auto* weak = new (allocate(vt, sizeof(MethodClosure))) WeakMethodClosure(vt, callEnv_, receiver);
    weak->setPrototype(prototype());
    weak->setDelegate(getDelegate());
    return weak;
}

bool MethodClosure::equals(MethodClosure* a, MethodClosure* b) {
    if (!b) return false;
    return a->getCallEnv() == b->getCallEnv() && a->receiverForCompare() == b->receiverForCompare();
}

uint32_t MethodClosure::hashCode() {
    return uint32_t((reinterpret_cast<uintptr_t>(getCallEnv()) << 8) | (receiverForCompare() >> 3));
}

// ---- Weak

WeakMethodClosure::WeakMethodClosure(VTable* vtable, MethodEnv* env, ScriptObject* receiver)
    : MethodClosure(vtable, nullptr, nullObjectAtom) {
    weakEnv_ = env;
    weakThis_ = receiver;
    callProc_ = weakCallProc;
}

WeakMethodClosure::~WeakMethodClosure() = default;

bool WeakMethodClosure::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = MethodClosure::gcTrace(gc, cursor);
    if (cursor == 0) {
        weakEnv_.trace(gc);
        weakThis_.trace(gc);
    }
    return more;
}

Atom WeakMethodClosure::receiverAtom() {
    ScriptObject* o = weakThis_.get();
    return o ? o->atom() : nullObjectAtom;
}

Atom WeakMethodClosure::coerceReceiver(Atom) {
    return receiverAtom();
}

MethodEnv* WeakMethodClosure::getCallEnv() {
    return weakEnv_.get();
}

bool WeakMethodClosure::isAlive() {
    return weakThis_.get() != nullptr;
}

Atom WeakMethodClosure::callWithArgument(Atom arg) {
    return runEnvWithArgument(weakEnv_.get(), receiverAtom(), arg, false);
}

Atom WeakMethodClosure::weakCallProc(FunctionObject* f, int32_t argc, Atom* argv) {
    auto* c = static_cast<WeakMethodClosure*>(f);
    argv[0] = c->receiverAtom();
    return runEnv(c->weakEnv_.get(), argc, argv);
}

} // namespace qvmplus
