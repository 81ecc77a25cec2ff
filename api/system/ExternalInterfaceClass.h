// The native half of vantel.external:ExternalInterface, a class of static
// members only. No container hosts this player: the interface is not
// available, it is no ActiveX control and its element has no id.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class ExternalInterfaceClass : public ClassClosure {
public:
    // Constructing raises ArgumentError 2012.
    explicit ExternalInterfaceClass(VTable* cvtable);

    bool get_available() { return false; }
    bool get_activeX() { return false; }
    String* get_objectID() { return nullptr; }
};

} // namespace qvmplus
