// A current-script object that a legacy object stands for: the natives of
// the legacy class receive it in their call record (LegacyNativeCall's
// bridge) when the call comes from the current object's natives, and reach
// the current object through it.
#pragma once

namespace player {

class ScriptObject;

class QvmBridgeObject {
public:
    virtual ~QvmBridgeObject() = default;
    // The legacy object that stands for this one.
    virtual ScriptObject* legacyPeer() const = 0;
};

} // namespace player
