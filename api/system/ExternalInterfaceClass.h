// The native half of vantel.external:ExternalInterface, a class of static
// members only: whether a page hosts the player, the hand-over of script
// text and invoke requests to it, the registration of the functions content
// offers it, and the names of an object's data properties for the page's
// source form. The device has no page: the interface is not available
// there, it is no ActiveX control and its element has no id.
#pragma once

#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class CorePlayer;
} // namespace player

namespace qvmplus {

class ArrayObject;
class ScriptObject;
class String;

class ExternalInterfaceClass : public ClassClosure {
public:
    // Constructing raises ArgumentError 2012.
    explicit ExternalInterfaceClass(VTable* cvtable);

    bool get_available();
    bool get_activeX();
    String* get_objectID();

    void _initJS();
    // Public variables and readable accessors, most derived class first,
    // then the dynamic properties whose values are not functions.
    ArrayObject* _getPropNames(Atom obj);
    void _addCallback(String* functionName, ScriptObject* closure, bool hasNullCallback);
    String* _evalJS(String* expression);
    String* _callOut(String* request);

private:
    player::CorePlayer* player();
};

} // namespace qvmplus
