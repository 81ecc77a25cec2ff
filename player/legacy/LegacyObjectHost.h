// What legacy objects and their handles need of their player: its
// collector, the target paths of timelines, and the scripting access test.
// The player object implements it.
#pragma once

#include <string>

namespace HXgc {
class GC;
}

namespace player {

class ScriptObject;

class LegacyObjectHost {
public:
    virtual ~LegacyObjectHost() = default;

    // The player's collector, on which legacy objects and values live.
    virtual HXgc::GC* collector() const = 0;
    // The dotted target path of the timeline the object belongs to; false
    // when it belongs to none.
    virtual bool targetPathOf(const ScriptObject* object, std::string& path) const {
        (void)object;
        (void)path;
        return false;
    }
    // The legacy object a target path names from the root movie's root
    // object, or null.
    virtual ScriptObject* findTargetObject(const char* path) {
        (void)path;
        return nullptr;
    }
    // Whether the running code may script the object.
    virtual bool canScriptAccess(const ScriptObject* object) const {
        (void)object;
        return true;
    }
};

} // namespace player
