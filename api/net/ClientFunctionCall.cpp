#include "api/net/ClientFunctionCall.h"

#include "api/system/shared/QvmBridgeCalls.h"
#include "player/core/EventDispatcherObject.h"

namespace qvmplus {

bool callClientFunction(ScriptObject* owner, ScriptObject* client, const char* name,
                        const player::ScriptAtom* arguments, int32_t count, Atom* result) {
    if (result) *result = undefinedAtom;
    auto* bridge = dynamic_cast<EventDispatcherObject*>(owner);
    if (!bridge || !client) return false;
    return invokeBridgeCallback(bridge, client == owner ? nullptr : client, name, arguments, count, result);
}

} // namespace qvmplus
