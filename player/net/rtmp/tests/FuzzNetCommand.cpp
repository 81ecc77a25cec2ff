// Hostile commands of a server on stream 0: the first byte picks the
// message type (20, or 17 with its leading byte) and how many copies of
// the rest arrive; each goes through the tick's command step of a fresh
// connection, whose answers are then drained.
// Checks: no crash, no read past a message, at most 16 commands a tick.
#include <cstddef>
#include <cstdint>

#include "player/core/PlayerEntry.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/tests/FuzzNetPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    player::HeadlessPlayer* player = player::fuzzing::netFuzzPlayer();
    enterPlayer(*player, [&] {
        player::ScriptObject* object = nullptr;
        player::NetConnection* c = player::fuzzing::fuzzConnection(player, "rtmp:/app", &object);
        if (!c) return;
        const uint8_t type = (data[0] & 1) ? 17 : 20;
        const int copies = 1 + (data[0] >> 1) % 20;
        for (int i = 0; i < copies; ++i) {
            auto* m = new player::StreamMessage(uint32_t(size - 1));
            m->setType(type);
            m->appendPayload(data + 1, uint32_t(size - 1));
            c->commandChannel()->deliver(m);
        }
        c->dispatchCommand();
        c->dispatchCommand();
        int32_t id = 0, ts = 0;
        while (player::StreamMessage* sent =
                   player::MessageChannel::nextToSend(c->commandChannel(), 0, &id, &ts))
            delete sent;
        // The stopped transport ends the connection at the next pass.
        player->services().tickAll();
        player::NetConnectionList* list = player::NetConnectionList::of(player);
        if (list && list->contains(c)) delete c;
        player::ScriptAtom::release(player::ScriptAtom::fromObjectPointer(object));
    });
    return 0;
}
