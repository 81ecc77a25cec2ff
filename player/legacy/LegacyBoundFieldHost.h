// The text fields bound to legacy variables, as the variables' sets and
// deletes reach them: whether any exist, the variable path a (timeline
// object, name) pair is bound to, the binding map of the variables that
// hold a bound value box, and the fields' re-read after a set and their
// emptying after a delete. A player without text fields has no host.
#pragma once

#include "player/legacy/ScriptAtom.h"

namespace player {

class BoundValueBox;
class ScriptObject;

class LegacyBoundFieldHost {
public:
    virtual ~LegacyBoundFieldHost() = default;

    // Whether any field is bound (the sets of plain variables skip the
    // rest while none is).
    virtual bool hasBoundTextFields() const = 0;
    // Marks the fields bound to the variable for a re-read.
    virtual void refreshBoundTextFields(ScriptObject* object, ScriptAtom name) = 0;
    // The name atom of a field's variable path bound to (object, name), or
    // undefined.
    virtual ScriptAtom boundTextFieldPath(ScriptObject* object, ScriptAtom name) = 0;
    // The binding map: the paths whose variable holds a bound value box.
    virtual bool hasBinding(ScriptAtom path) = 0;
    virtual void recordBinding(ScriptAtom path, BoundValueBox* box) = 0;
    virtual void removeBinding(ScriptAtom path) = 0;
    // Empties the fields bound to a deleted variable.
    virtual void clearBoundTextFields(ScriptObject* object, ScriptAtom name) = 0;
};

} // namespace player
