// What the mouse, touch and key input share: the script dispatcher of a
// display node, and the part of a propagation path that roll events reach
// (the path less the tail it shares with the path of the other side of an
// over and out change).
#pragma once

#include <cstdint>

#include "player/core/EventDispatcherObject.h"
#include "player/core/PropagationPath.h"
#include "player/display/SObject.h"

namespace player {

inline qvmplus::EventDispatcherObject* inputDispatcherOf(const SObject* node) {
    void* object = node ? node->getScriptObject() : nullptr;
    return object ? dynamic_cast<qvmplus::EventDispatcherObject*>(static_cast<qvmplus::ScriptObject*>(object))
                  : nullptr;
}

struct RollPath {
    explicit RollPath(HXgc::GC* gc) : path(gc) {}
    qvmplus::PropagationPath path;
    uint32_t length = 0;
    qvmplus::EventDispatcherObject* at(uint32_t i) const { return path.objectAt(i); }
};

// With both paths non-empty, drops their common tail; with one empty, the
// last entry of the other.
inline void trimSharedTail(RollPath& a, RollPath& b) {
    if (a.length && b.length) {
        while (a.length && b.length && a.path.node(a.length - 1) == b.path.node(b.length - 1)) {
            --a.length;
            --b.length;
        }
    } else if (a.length) {
        --a.length;
    } else if (b.length) {
        --b.length;
    }
}

} // namespace player
