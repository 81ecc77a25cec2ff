// A method read as a value: the method's environment bound to the receiver it
// was read from. Calls always use that receiver. The weak variant holds both
// through weak references, so listeners made from it keep nothing alive.
//
// Both forms are instances of one script type, whose layout (the slot area
// and the dynamic table after the native part) is laid out once for
// sizeof(MethodClosure): the weak form's references live here too, unused by
// the strong form, so that the weak form adds no bytes the table would
// overlap.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/classes/FunctionObject.h"

namespace qvmplus {

class MethodClosure : public FunctionObject {
public:
    MethodClosure(VTable* vtable, MethodEnv* env, Atom receiver);
    ~MethodClosure() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Same environment and the same receiver; a weak and a strong closure of
    // one method and receiver are equal.
    static bool equals(MethodClosure* a, MethodClosure* b);
    uint32_t hashCode();

    // TypeError 1064.
    Atom construct(int32_t argc, Atom* argv) override;
    MethodClosure* asMethodClosure() override { return this; }
    PrintWriter& describe(PrintWriter& writer) const override;
    Atom coerceReceiver(Atom r) override;
    Atom callWithArgument(Atom arg) override;

    virtual bool isAlive() { return true; }
    // A weak closure of the same method and receiver; the closure itself when
    // the receiver is not an object.
    virtual MethodClosure* weaken();
    virtual Atom receiverAtom() { return savedThis_; }
    // The receiver a strong closure keeps, which its calls use.
    Atom boundReceiver() const { return savedThis_; }
    virtual Atom receiverForCompare() { return savedThis_; }

protected:
    static Atom closureCallProc(FunctionObject* f, int32_t argc, Atom* argv);
    HXgc::GCAtomSlot savedThis_;
    // The weak form's environment and receiver; unset in a strong closure.
    HXgc::GCWeakMember<MethodEnv> weakEnv_;
    HXgc::GCWeakMember<ScriptObject> weakThis_;
};

class WeakMethodClosure : public MethodClosure {
public:
    WeakMethodClosure(VTable* vtable, MethodEnv* env, ScriptObject* receiver);
    ~WeakMethodClosure() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    Atom coerceReceiver(Atom r) override;
    Atom callWithArgument(Atom arg) override;
    MethodEnv* getCallEnv() override;
    bool isAlive() override;
    MethodClosure* weaken() override { return this; }
    Atom receiverAtom() override;
    Atom receiverForCompare() override { return receiverAtom(); }

private:
    static Atom weakCallProc(FunctionObject* f, int32_t argc, Atom* argv);
};

} // namespace qvmplus
