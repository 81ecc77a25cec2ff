// The class object of vantel.ui:Mouse, which shows and hides the cursor on
// the player; script cannot instantiate it (ArgumentError 2012).
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class MouseClass : public ClassClosure {
public:
    explicit MouseClass(VTable* cvtable);
    void hide();
    void show();
};

} // namespace qvmplus
