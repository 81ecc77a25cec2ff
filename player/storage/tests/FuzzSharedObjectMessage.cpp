// Hostile server messages for a connected remote object: the first byte
// picks the message type (QMF0 or QMF3), the connection's encoding and
// whether the initial synchronisation is still pending; the rest is the
// message. Whatever the events did, the object's changes are sent again.
// Checks: no crash, no read past the message or past an event's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/storage/SharedObjectNatives.h"
#include "player/storage/SharedObjectPaths.h"
#include "player/storage/tests/FuzzSharedObjectPlayer.h"
#include "player/storage/tests/SilentSharedObjectChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    player::HeadlessPlayer* player = player::fuzzing::fuzzPlayer();
    static player::fuzzing::SilentChannel channel;
    enterPlayer(*player, [&] {
        using namespace player::sharedobjects;
        SharedObjectCore* object = player::fuzzing::fuzzObject(player, "game", false);
        channel.context = object->context;
        channel.encoding = (data[0] & 2) ? 3 : 0;
        object->remoteUri = channel.connectionUri();
        SharedObjectPathRequest request;
        request.context = object->context;
        request.remoteUri = object->remoteUri.c_str();
        request.name = "game";
        request.resolve = false;
        buildSharedObjectPaths(player::fuzzing::fuzzStore(player), request, &object->paths);
        object->connection = &channel;
        object->initialSync = (data[0] & 4) != 0;
        const uint8_t type = (data[0] & 1) ? kSharedObjectMessageQmf3 : kSharedObjectMessageQmf0;
        dispatchSharedObjectMessage(player::fuzzing::fuzzStore(player), type, data + 1, int32_t(size - 1),
                                    &channel);
        sendChanges(*object, true);
        detachFromConnection(*object);
        object->closeAndDetach();
        delete object;
    });
    return 0;
}
