// The native half of vantel.text:StaticText, the display object of a
// static text node the timeline places.
#pragma once

#include "api/display/DisplayObject.h"

namespace qvmplus {

class StaticTextObject : public DisplayObject {
public:
    // From this content version the lines are separated by "\n".
    static constexpr int32_t kLineSeparatorVersion = 10;

    using DisplayObject::DisplayObject;
    static ScriptObject* createFor(ClassClosure* cls);

    // The node's characters; null when it yields no text.
    String* get_text();
};

class StaticTextClass : public ClassClosure {
public:
    explicit StaticTextClass(VTable* cvtable) : ClassClosure(cvtable, StaticTextObject::createFor) {}
};

} // namespace qvmplus
