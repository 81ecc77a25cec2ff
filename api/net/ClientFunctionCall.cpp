#include "api/net/ClientFunctionCall.h"

#include <vector>

#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundNetStream.h"
#include "api/system/shared/QvmBridgeCalls.h"
#include "player/core/EventDispatcherObject.h"
#include "player/stream/NetStreamCore.h"

namespace qvmplus {

bool callClientFunction(ScriptObject* owner, ScriptObject* client, const char* name,
                        const player::ScriptAtom* arguments, int32_t count, Atom* result) {
    if (result) *result = undefinedAtom;
    auto* bridge = dynamic_cast<EventDispatcherObject*>(owner);
    if (!bridge || !client) return false;
    std::vector<Atom> streams(size_t(count > 0 ? count : 0), undefinedAtom);
    bool anyStream = false;
    for (int32_t i = 0; i < count; ++i) {
        auto* bound =
            dynamic_cast<ScriptBoundNetStream*>(player::NetStreamCore::ofObject(arguments[i].asObject()));
        auto* stream = bound ? bound->object() : nullptr;
        if (!stream) continue;
        streams[size_t(i)] = stream->atom();
        anyStream = true;
    }
    return invokeBridgeCallback(bridge, client == owner ? nullptr : client, name, arguments, count, result,
                                anyStream ? streams.data() : nullptr);
}

} // namespace qvmplus
