// A weak handle of a legacy object: it reads as the object while it lives,
// and re-finds a timeline's object by the timeline's target path once the
// object it was made for is gone (the timeline made a new one).
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
class GCWeakRef;
} // namespace HXgc

namespace player {

class LegacyPlayer;
class ScriptObject;

class ScriptObjectHandle : public HXgc::GCFinalizedObject {
public:
    // A handle of object on the host's collector, with the target path of
    // its timeline when it belongs to one.
    static ScriptObjectHandle* create(LegacyPlayer* host, ScriptObject* object);
    // Frees the path.
    ~ScriptObjectHandle() override;

    // The object, or the one its path names once it is gone; null when
    // neither is there, or (unless noAccessCheck) when the running code
    // may not script the object.
    ScriptObject* resolve(LegacyPlayer* host, bool noAccessCheck = false) const;
    // Null when the object belongs to no timeline.
    const char* targetPath() const { return path_; }

private:
    ScriptObjectHandle(HXgc::GCWeakRef* ref, char* path) : ref_(ref), path_(path) {}

    HXgc::GCWeakRef* ref_;
    char* path_;
    uint8_t resolvable_ = 1;
};

} // namespace player
