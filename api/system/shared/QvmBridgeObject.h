// The native half that every script class standing for a legacy peer
// shares (connections, streams, shared objects, play options): the script
// object keeps no network state of its own, its legacy peer does the work.
// The bridge makes the peer by its legacy class name, calls the peer's
// legacy methods by (class id, method index) with the script arguments
// converted and the answer converted back, sets the peer's properties, and
// keeps the peer alive exactly as long as itself.
//
// Script values handed to the legacy side are wrapped (the legacy side
// holds the very script object) or, for a bridge that asks for copies,
// copied property by property. Within one argument list an object met
// twice arrives as one wrapper or one copy; bridges arrive as their peers.
#pragma once

#include <cstdint>

#include "player/core/EventDispatcherObject.h"
#include "player/legacy/QvmBridgeObject.h"
#include "player/legacy/ScriptAtom.h"

namespace player {
class CorePlayer;
class LegacySeenMap;
class ScriptObject;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ArrayObject;

class QvmBridgeObject : public EventDispatcherObject, public player::QvmBridgeObject {
public:
    // How script values reach the legacy side.
    static constexpr uint8_t kWrapValues = 0;
    static constexpr uint8_t kCopyValues = 1;

    QvmBridgeObject(VTable* ivtable, ScriptObject* prototype);
    ~QvmBridgeObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    player::ScriptObject* legacyPeer() const override { return peer_.get().unboxed().asObject(); }
    int32_t legacyClassId() const { return legacyClassId_; }
    uint8_t deepCopy() const { return deepCopy_; }
    player::CorePlayer* player() const;

    // Constructs the peer as legacy code would (new className(arguments...))
    // with the class found on the legacy _global, or on the object that
    // _global's holderName holds when that is an object. Anything but an
    // object as the answer leaves the bridge without a peer.
    void createPeer(const char* className, int32_t classId, const Atom* argv, uint32_t argc,
                    const char* holderName);
    // A peer made by the class's own natives (null drops the peer).
    void setPeer(player::ScriptObject* peer, int32_t classId);

    // One value in the legacy form this bridge hands over.
    void toLegacy(player::ScriptAtom* out, Atom value);
    // The legacy method (legacy class id, index) on the peer with the
    // arguments converted; undefined at once, nothing converted, without a
    // peer.
    Atom invoke(uint32_t index, const Atom* argv, uint32_t argc);
    // invoke with an Array's elements (its length first, then each
    // element), every one of them.
    Atom invokeWithArgsArray(uint32_t index, ArrayObject* args);
    // invoke, with last in place of the last argument's conversion unless
    // last is undefined (a value converted before, such as a deep copy).
    Atom invokeWithConvertedLast(uint32_t index, const Atom* argv, uint32_t argc, player::ScriptAtom last);
    // Sets the named variable of the peer to the value's legacy form, in the
    // calling code's security context. Nothing without a peer.
    void setPeerProperty(const char* name, Atom value);

protected:
    // The legacy answer of (class id, index) with the values converted; the
    // natives of the subclasses call it directly. Undefined without a peer.
    player::ScriptAtom callLegacy(uint32_t index, const Atom* values, uint32_t count,
                                  player::ScriptAtom last = player::ScriptAtom::undefined());
    // One value of an argument list; seen is the list's own map, so that an
    // object met twice converts once. Subclasses whose messages carry
    // copies of their arguments choose otherwise per value.
    virtual void convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen);
    // Runs the legacy method: by default the handler of the legacy class
    // id's row in the legacy table, with this bridge in the call record, in
    // the calling code's security context (the peer's when no code runs).
    virtual void callPeer(uint32_t index, const Atom* values, const player::ScriptAtom* arguments,
                          int32_t count, player::ScriptAtom* result);
    // The security context a call on the peer runs in: the calling code's,
    // or the peer's when no script runs (a call the legacy side makes on
    // its own).
    player::SecurityContext* callingContext(player::ScriptObject* peer);

    uint8_t deepCopy_ = kWrapValues;

private:
    player::RCScriptAtom peer_;
    int32_t legacyClassId_ = -1;
};

} // namespace qvmplus
