// The class object of Namespace: calling or constructing it gives a namespace
// value (from a URI, a prefix and a URI, or a value's text).
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class NamespaceClass : public ClassClosure {
public:
    explicit NamespaceClass(VTable* cvtable);
    // One namespace argument is returned as it is.
    Atom call(int32_t argc, Atom* argv) override;
    // TypeError 1098 for a prefix without a URI.
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace qvmplus
