// The class object of the script Condition: it makes handles with no state
// (the constructor's native gives them one) and answers whether this
// system runs workers.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ConditionClass : public ClassClosure {
public:
    explicit ConditionClass(VTable* cvtable);
    static ScriptObject* createInstance(ClassClosure* cls);

    bool get_isSupported();
};

} // namespace qvmplus
