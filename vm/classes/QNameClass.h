// The class object of QName: calling it with a QName gives that QName back;
// constructing makes a QName from a name, or from a namespace and a name.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class QNameClass : public ClassClosure {
public:
    explicit QNameClass(VTable* cvtable);
    ~QNameClass() override;

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // The class constant length (null; nothing assigns it).
    Atom length() const { return length_; }

private:
    Atom length_ = nullObjectAtom;
};

} // namespace qvmplus
