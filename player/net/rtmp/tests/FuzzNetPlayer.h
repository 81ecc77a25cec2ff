// The headless player the connection fuzzers share: one heap, one
// collector and one player, made on first use, with a connection object of
// trusted local content whose "onStatus" and a method "m" are functions.
#pragma once

#include "player/core/tests/ProcessPlayer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"

namespace player::fuzzing {

inline HeadlessPlayer* netFuzzPlayer() {
    return testing::processHeadlessPlayer();
}

inline void ignoreCall(LegacyPlayer&, LegacyNativeCall&) {}

// A connection object connected to uri (its connection core, or null).
inline NetConnection* fuzzConnection(HeadlessPlayer* player, const char* uri, ScriptObject** objectOut) {
    SecurityContext* context = player->settings().securityContexts()->contextForUrlOrCreate(
        UrlResolution("file:///content/a.qvf"), player->rootContentVersion());
    if (!context) return nullptr;
    if (context->domain()) context->domain()->sandboxType = kSandboxLocalTrusted;
    SecurityContextScope scope(securityOf(player), context);
    ScriptObject* object = player->legacy().createScriptObject(4);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    const auto call = [&](uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args) {
        ScriptAtom function;
        makeLegacyNative(player->legacy(), NetConnection::kClassId, method, false, &function);
        LegacyNativeCall c;
        c.thisAtom = self;
        c.arguments = args.data();
        c.argumentCount = int32_t(args.size());
        player->legacy().callNative(function.asObject(), c);
        ScriptAtom::release(&function);
    };
    call(NetConnection::kConstructor, ScriptAtom::undefined(), {ScriptAtom::fromObjectPointer(object)});
    object->setVariable(player->legacy().nameToAtom("isConnected"), ScriptAtom::fromBool(false), 0);
    for (const char* name : {"onStatus", "m"}) {
        ScriptObject* f = player->legacy().createScriptObject(4);
        f->setNativeFunction(ignoreCall);
        object->setVariable(player->legacy().nameToAtom(name), ScriptAtom::fromObjectPointer(f), 0);
    }
    call(NetConnection::kConnect, ScriptAtom::fromObjectPointer(object),
         {ScriptAtom::fromCString(uri, &player->legacy(), 10)});
    *objectOut = object;
    NetConnectionList* list = NetConnectionList::of(player);
    for (NetConnection* c = list ? list->first() : nullptr; c; c = c->nextConnection)
        if (c->scriptObject() == object) return c;
    return nullptr;
}

} // namespace player::fuzzing
