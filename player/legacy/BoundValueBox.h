// The box a legacy variable bound to a text field holds: the bound name
// (the field's variable path, an interned name) beside the value proper.
// Readers of an atom see the value; only the binding code reads the name.
// A box never holds another box.
#pragma once

#include "gc/RCObject.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class BoundValueBox : public HXgc::RCObject {
public:
    // A new box on gc, unreferenced until a counted slot takes it.
    static BoundValueBox* create(HXgc::GC* gc, ScriptAtom name, ScriptAtom value);
    // Releases the value.
    ~BoundValueBox() override;

    ScriptAtom name() const { return name_; }
    ScriptAtom value() const { return value_; }
    // Stores the unboxed value, counting it.
    void setValue(ScriptAtom value);

private:
    BoundValueBox(ScriptAtom name, ScriptAtom value);

    ScriptAtom name_;
    ScriptAtom value_;
};

} // namespace player
