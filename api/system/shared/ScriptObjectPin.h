// Keeps a script object alive while something outside the heap (the
// mixer, a media stream's worker) still needs it: a count, so the
// zero-count reaper leaves it, and a root, so marking reaches it.
#pragma once

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ScriptObjectPin : public HXgc::GCRoot {
public:
    explicit ScriptObjectPin(ScriptObject* object)
        : GCRoot(HXgc::GC::collectorOf(object), true), object_(object) {
        HXgc::RCObject::incrementRef(object_);
    }
    ~ScriptObjectPin() override { HXgc::RCObject::decrementRef(object_); }
    bool gcTrace(HXgc::GC* gc, size_t) override {
        gc->tracePointer(object_);
        return false;
    }

    // Pins (pinned) or unpins object through pin, which holds the pin or null.
    static void set(ScriptObjectPin*& pin, ScriptObject* object, bool pinned) {
        if (pinned && !pin) {
            pin = new ScriptObjectPin(object);
        } else if (!pinned && pin) {
            ScriptObjectPin* old = pin;
            pin = nullptr;
            delete old;
        }
    }

private:
    ScriptObject* object_;
};

} // namespace qvmplus
