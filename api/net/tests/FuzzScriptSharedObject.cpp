// Hostile bytes for the shared objects of current script: the first byte
// picks what they are. Bit 0 clear: the stored data of a local object (its
// encoding word, then names, values and state bytes, read into the object's
// data in the older or the newer encoding). Bit 0 set: a server message
// for a connected remote object, of the newer message type with bit 1, over
// a connection in the newer encoding with bit 2, with the initial
// synchronisation pending with bit 3; its events change the data, call the
// client, and dispatch "sync" and "netStatus". After either, the data are
// written again. Checks: no crash, no hang, no read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/net/SharedObjectObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"
#include "player/storage/SharedObjectPaths.h"
#include "player/storage/tests/SilentSharedObjectChannel.h"
#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

namespace {

namespace so = player::sharedobjects;

using player::fuzzing::SilentChannel;

class World : public player::testing::SystemApiTest {
public:
    void TestBody() override {}
    void start() {
        static char root[] = "/tmp/fuzz-script-shared-objects-XXXXXX";
        if (mkdtemp(root)) {
            setenv("NIMBRA_USER_ROOT", root, 1);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(root, ignored);
            });
        }
        SetUp();
        makeCore(&player::testing::systemTestLibrary(), true);
        inCore([&] { toplevel = toplevelFor(file("http://www.example.com/g.qvf")); });
    }

    void run(const uint8_t* data, size_t size) {
        inCore([&] {
            player::testing::RunningContent running(core, toplevel->codeContext());
            qvmplus::TryFrame frame(core);
            try {
                if (data[0] & 1)
                    message(data[0], data + 1, int32_t(size - 1));
                else
                    storedData(data + 1, int32_t(size - 1));
            } catch (const qvmplus::ScriptThrow&) {
                frame.resumeAfterThrow();
            }
        });
        collection.step(core->gc());
    }

private:
    qvmplus::SharedObjectClass* sharedObjects() {
        return dynamic_cast<qvmplus::SharedObjectClass*>(
            toplevel->playerClassNamed("vantel.net:SharedObject"));
    }

    void storedData(const uint8_t* bytes, int32_t length) {
        qvmplus::SharedObjectObject* object = sharedObjects()->getLocal(str("stored"), nullptr, false);
        so::SharedObjectCore* stored = object ? object->storeObject() : nullptr;
        if (!stored) return;
        player::Qmf0Stream reader(bytes, length, &player()->legacy(), 0);
        stored->readBody(reader, length);
        player::Qmf0Stream writer(&player()->legacy(), 0);
        (void)stored->writeBody(writer);
    }

    void message(uint8_t flags, const uint8_t* bytes, int32_t length) {
        qvmplus::SharedObjectObject* object = sharedObjects()->getRemote(
            str("game"), str("rtmp://media.example.com/app"), qvmplus::falseAtom, false);
        so::SharedObjectCore* remote = object ? object->storeObject() : nullptr;
        if (!remote) return;
        channel_.context = remote->context;
        channel_.encoding = (flags & 4) ? 3 : 0;
        remote->remoteUri = channel_.connectionUri();
        so::SharedObjectPathRequest request;
        request.context = remote->context;
        request.remoteUri = remote->remoteUri.c_str();
        request.name = "game";
        request.resolve = false;
        so::SharedObjectList& list = *dynamic_cast<so::SharedObjectList*>(
            player()->services().get(player::PlayerServiceSlot::sharedObjectManager));
        buildSharedObjectPaths(list, request, &remote->paths);
        remote->connection = &channel_;
        remote->initialSync = (flags & 8) != 0;
        const uint8_t type = (flags & 2) ? so::kSharedObjectMessageQmf3 : so::kSharedObjectMessageQmf0;
        const bool taken = so::dispatchSharedObjectMessage(list, type, bytes, length, &channel_);
        if (getenv("FUZZ_DEBUG")) fprintf(stderr, "message %s\n", taken ? "taken" : "refused");
        so::sendChanges(*remote, true);
        so::detachFromConnection(*remote);
    }

    SilentChannel channel_;
    nimbra::fuzzing::GrowthCollection collection;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    return 0;
}
