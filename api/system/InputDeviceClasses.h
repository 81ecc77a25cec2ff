// The class object of vantel.ui:Mouse, which shows and hides the cursor on
// the player and chooses its kind; script cannot instantiate it
// (ArgumentError 2012).
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

// The cursor members go through the player's cursor service: a player
// without cursors answers null and ignores every set.
class MouseClass : public ClassClosure {
public:
    explicit MouseClass(VTable* cvtable);
    void hide();
    void show();
    bool get_supportsCursor();
    // The name of the player's cursor kind; null without cursor support.
    String* get_cursor();
    void set_cursor(String* name);
};

} // namespace qvmplus
