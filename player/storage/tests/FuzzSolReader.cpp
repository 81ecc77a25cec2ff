// Hostile shared-object files through the store's reader: whatever is
// accepted is encoded again; a file that is not the object's (too short, of
// another tag, signature, version or name, a length past its end) leaves the
// object empty. Checks: no crash, no read past the file or past tag 2.
#include <cstddef>
#include <cstdint>

#include "player/core/PlayerEntry.h"
#include "player/storage/SharedObjectFile.h"
#include "player/storage/tests/FuzzSharedObjectPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    player::HeadlessPlayer* player = player::fuzzing::fuzzPlayer();
    enterPlayer(*player, [&] {
        using namespace player::sharedobjects;
        SharedObjectCore* object = player::fuzzing::fuzzObject(player, "n", true);
        readSharedObjectImage(*object, data, uint32_t(size));
        bool empty = false, failed = false;
        object->encode(&empty, &failed);
        object->closeAndDetach();
        delete object;
    });
    return 0;
}
