// What the mouse, touch and key input share: the script dispatcher of a
// display node, whether an input event of a type is heard on a target,
// a view point in a node's space, and the part of a propagation path that
// roll events reach (the path less the tail it shares with the path of the
// other side of an over and out change).
#pragma once

#include <cstdint>

#include "player/core/EventDispatcherObject.h"
#include "player/core/PropagationPath.h"
#include "player/display/SObject.h"

namespace qvmplus {
class ClassClosure;
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class CorePlayer;
class PlayerQvmCore;

// What one input record's sends look up again and again: the
// InteractiveObject class of the toplevel last asked for (the targets
// share one as a rule) and the interned event names of the core.
struct InputSendCache {
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::ClassClosure* cls = nullptr;
    PlayerQvmCore* core = nullptr;
    static constexpr int kNames = 8;
    const char* texts[kNames] = {};
    qvmplus::String* names[kNames] = {};
};

// The interned type when target is an interactive object and some object
// on its path listens for it; null otherwise (nothing to build).
qvmplus::String* heardInputType(qvmplus::EventDispatcherObject* target, const char* type,
                                InputSendCache* cache = nullptr);
// The view point (pixels) in node's space (the stage's without a node), in
// pixels, without rounding to whole twips.
void inputLocalPoint(CorePlayer* player, SObject* node, double x, double y, double* localX, double* localY);

inline qvmplus::EventDispatcherObject* inputDispatcherOf(const SObject* node) {
    void* object = node ? node->getScriptObject() : nullptr;
    return object ? qvmplus::EventDispatcherObject::ofNodeObject(object) : nullptr;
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
