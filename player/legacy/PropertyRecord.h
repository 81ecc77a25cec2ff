// The watch and the accessors of one name of a legacy object: the watch
// callback with its user data, the getter and the setter (counted atoms),
// and the two re-entry guards of running callbacks: a depth for content
// of version 7 and up, a busy byte below. Kept in the object's
// PropertyTable; the object releases what a record holds.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
}

namespace player {

class PropertyRecord : public HXgc::GCFinalizedObject {
public:
    // Deepest nesting of callbacks for content of version 7 and up.
    static constexpr uint8_t kMaxDepth = 64;

    static PropertyRecord* create(HXgc::GC* gc);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void setWatch(ScriptAtom callback, ScriptAtom data);
    void setAccessors(ScriptAtom getter, ScriptAtom setter);
    // Getter and setter undefined; true when no watch callback remains.
    bool clearAccessors();
    // Releases all four atoms.
    void releaseAll();

    ScriptAtom watchCallback = ScriptAtom::undefined();
    ScriptAtom watchData = ScriptAtom::undefined();
    ScriptAtom getter = ScriptAtom::undefined();
    ScriptAtom setter = ScriptAtom::undefined();
    uint8_t depth = 0;
    uint8_t busy = 0;

private:
    PropertyRecord() = default;
    void noteStore();
};

} // namespace player
