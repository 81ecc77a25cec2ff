#include "api/display/ScriptStreamCore.h"

#include "player/legacy/QvmBridgeObject.h"
#include "player/stream/NetStreamVideoLink.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

player::NetStreamCore* streamCoreOf(ScriptObject* stream) {
    auto* bridge = dynamic_cast<player::QvmBridgeObject*>(stream);
    return bridge ? player::streamOfLegacyObject(bridge->legacyPeer()) : nullptr;
}

} // namespace qvmplus
