// How the tree's own operations announce a change to the notification
// functions above a node: the XML objects implement it (they make the
// script values the functions receive and call them). A notifier may run
// script code that changes the tree; the operations read nothing they held
// before the call afterwards.
#pragma once

#include "vm/core/Atom.h"

namespace qvmplus {

class E4XNode;
class String;

class E4XNotifier {
public:
    virtual ~E4XNotifier() = default;
    // A replace made text node text, holding value, in place of a child
    // whose value (or the caller's detail) is detail.
    virtual void textSet(E4XNode* text, String* value, Atom detail) = 0;
};

} // namespace qvmplus
