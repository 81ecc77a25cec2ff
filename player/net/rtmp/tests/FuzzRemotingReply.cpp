// Hostile gateway replies: the first byte picks whether the batch is
// closed (so that the reply releases it) and how many calls with
// responders precede the reply; the rest is the reply as the player's
// loader hands it over.
// Checks: no crash, no read past the reply, no batch used after release.
#include <cstddef>
#include <cstdint>

#include "player/core/PlayerEntry.h"
#include "player/net/rtmp/RemotingCall.h"
#include "player/net/rtmp/tests/FuzzNetPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    player::HeadlessPlayer* player = player::fuzzing::netFuzzPlayer();
    enterPlayer(*player, [&] {
        player::ScriptObject* object = nullptr;
        player::NetConnection* c =
            player::fuzzing::fuzzConnection(player, "http://127.0.0.1:9/gateway", &object);
        if (!c || !c->remotingCalls()) return;
        for (int i = 0; i < (data[0] >> 1) % 4; ++i) {
            player::ScriptObject* responder = player->legacy().createScriptObject(4);
            c->responders().push(responder, uint32_t(i + 1));
        }
        player::RemotingCall* batch = c->remotingCalls();
        if (data[0] & 1) batch->close();
        batch->callData(data + 1, int32_t(size - 1));
        batch->callFinished();
        player->services().tickAll();
        player::NetConnectionList* list = player::NetConnectionList::of(player);
        if (list && list->contains(c)) delete c;
        player::ScriptAtom::release(player::ScriptAtom::fromObjectPointer(object));
    });
    return 0;
}
