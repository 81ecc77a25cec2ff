// The class object of Boolean: calling or constructing it gives the Boolean
// value of its argument, never a wrapper object.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class BooleanClass : public ClassClosure {
public:
    explicit BooleanClass(VTable* cvtable);
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace qvmplus
