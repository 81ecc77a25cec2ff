// How script reaches a stream: the call record of every request, the
// method indexes and the one handler that takes them (NetStreamNatives.cpp),
// registered as the row of the legacy stream class (2101), and the row of
// the legacy Video natives. A caller that only makes requests needs no more
// of the stream than this.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class CorePlayer;
class QvmBridgeObject;

// The call record of every request of the handler. For the requests script
// makes through `call`, argv is [stream object, command name, responder or
// null, command arguments...].
struct NativeCallInfo {
    CorePlayer* player = nullptr;
    int32_t argc = 0;
    const ScriptAtom* argv = nullptr;
    bool construct = false;
    ScriptAtom result = ScriptAtom::undefined();
    ScriptAtom thisAtom = ScriptAtom::undefined();
    uint32_t methodIndex = 0;
    // The calling script object (the bridge of the script NetStream).
    QvmBridgeObject* scriptObject = nullptr;

    ScriptAtom arg(int32_t i) const {
        return i >= 0 && i < argc ? argv[i].unboxed() : ScriptAtom::undefined();
    }
};

// The method indexes of the handler: the script's operation codes (one
// table), then the indexes script never passes through invoke.
struct NetStreamMethods {
    enum Method : uint32_t {
#define NET_STREAM_METHOD(name, code) name = code,
#include "player/stream/NetStreamMethods.def"
#undef NET_STREAM_METHOD
        kGetCheckPolicyFile = 5,
        kSetCheckPolicyFile = 6,
        kConstructLegacy = 200,
        kStreamIdAssigned = 201,
        kConstruct = 203,
    };
};

// The one entry of the script side; registered as the class-2101 row.
void netStreamNativeHandler(NativeCallInfo& call);

// Fills the row of the legacy Video natives (class id 667).
bool legacyVideoNativesRegistered();

} // namespace player
