// A current-API object that stands for a legacy object of the player (a
// camera or a microphone handle): converted to the legacy side it becomes
// that object rather than a copy or a wrapper.
#pragma once

namespace player {

class ScriptObject;

class LegacyPeerObject {
public:
    virtual ~LegacyPeerObject() = default;
    // The legacy object, or null when the handle holds none.
    virtual ScriptObject* legacyPeer() const = 0;
};

} // namespace player
