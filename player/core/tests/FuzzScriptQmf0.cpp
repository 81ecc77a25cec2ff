// Any bytes through the older encoding's script-value reader (with the
// newer encoding after a switch marker), over classes for arrays, dates,
// byte arrays, a dynamic and a sealed aliased class. Checks: no crash, no
// hang, no allocation beyond the input; a value read writes back to bytes
// that read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "player/core/ScriptQmf0Codec.h"
#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/classes/tests/ObjectCodecTestSupport.h"

using namespace qvmplus;

namespace {

class World : public ObjectCodecFixture {
public:
    void start() { SetUp(); }
    void collectWhenDue() { collection.step(gc); }
    nimbra::fuzzing::GrowthCollection collection;
    void TestBody() override {}

    Atom read(const Bytes& bytes) {
        ByteArray source(toplevel());
        if (!bytes.empty()) source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        player::ScriptQmf0Input in(toplevel(), &source);
        return in.readQmf0();
    }
    Bytes write(Atom value) {
        ByteArray sink(toplevel());
        player::ScriptQmf0Output out(toplevel(), &sink, true);
        out.writeQmf0(value);
        return Bytes(sink.bytes(), sink.bytes() + sink.getLength());
    }

    void run(const uint8_t* data, size_t size) {
        const Bytes input(data, data + size);
        TryFrame frame(core);
        try {
            (void)read(write(read(input)));
        } catch (const ScriptThrow&) {
            // Short, out-of-range and too deep input, and values a sealed
            // class refuses, end in a script error.
            frame.resumeAfterThrow();
            if (getenv("FUZZ_DEBUG")) fprintf(stderr, "error %d\n", core->currentException->errorId());
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    world->collectWhenDue();
    return 0;
}
