// The player's text fields bound to legacy variables, as the variables see
// them: whether any exist, the variable path a (timeline object, name)
// pair is bound to, the binding map of the variables that hold a bound
// value box, and the fields' re-read after a set and their emptying after
// a delete (CoreBoundFields.cpp). The fields themselves keep their
// binding in the edit-text table (CoreTextFields.cpp), which the frame
// step reads again.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "player/core/PlayerPart.h"
#include "player/legacy/LegacyBoundFieldHost.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class ScriptObject;
class SObject;

class PlayerBoundFields final : public PlayerPart, public LegacyBoundFieldHost {
public:
    using PlayerPart::PlayerPart;

    bool hasBoundTextFields() const override;
    // The interned variable path of (object's timeline, name) when a field
    // is bound to it, else undefined.
    ScriptAtom boundTextFieldPath(ScriptObject* object, ScriptAtom name) override;
    // The binding map: the paths whose variable holds a bound value box.
    bool hasBinding(ScriptAtom path) override;
    void recordBinding(ScriptAtom path, BoundValueBox* box) override;
    void removeBinding(ScriptAtom path) override;
    // The fields bound to (object's timeline, name) are marked to read
    // their variable again: the set being made reaches them in the next
    // frame step.
    void refreshBoundTextFields(ScriptObject* object, ScriptAtom name) override;
    // The variable was deleted: its fields show empty text.
    void clearBoundTextFields(ScriptObject* object, ScriptAtom name) override;

private:
    // The edit-text table's path of (object's timeline, name); empty when
    // the object belongs to no timeline.
    std::u16string variablePath(ScriptObject* object, ScriptAtom name) const;
    std::vector<SObject*> fieldsOf(ScriptObject* object, ScriptAtom name) const;
    // A map key under the root's case rule.
    std::string key(ScriptAtom path) const;

    std::unordered_set<std::string> bindings_;
};

} // namespace player
