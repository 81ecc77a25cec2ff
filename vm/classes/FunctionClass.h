// The class object of Function. Its prototype is an empty function made by
// the class's own static script method createEmptyFunction; constructing it
// with a body is refused (EvalError 1066).
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class FunctionClass : public ClassClosure {
public:
    // Registers itself, takes an empty function as its prototype and links
    // the Object and Class prototypes into the delegate chains.
    explicit FunctionClass(VTable* cvtable);

    // A new function that does nothing (the static script method
    // createEmptyFunction); null when the class declares none.
    ScriptObject* createEmptyFunction();

    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace qvmplus
