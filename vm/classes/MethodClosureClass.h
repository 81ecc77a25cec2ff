// The class object of MethodClosure: it makes the closure of a method read as
// a value, one per environment and receiver while that closure lives.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class MethodClosure;
class MethodEnv;

class MethodClosureClass : public ClassClosure {
public:
    // Registers itself with its Toplevel as the maker of method closures and
    // takes an empty function as its prototype.
    explicit MethodClosureClass(VTable* cvtable);

    // The closure of env's method bound to receiver: the cached one while it
    // is alive, else a new one, entered into env's cache.
    MethodClosure* create(MethodEnv* env, Atom receiver);

    // Calling or constructing the class gives null.
    Atom call(int32_t, Atom*) override { return nullObjectAtom; }
    Atom construct(int32_t, Atom*) override { return nullObjectAtom; }

private:
    static Atom makeClosure(ClassClosure* closureClass, MethodEnv* env, Atom receiver);
};

} // namespace qvmplus
