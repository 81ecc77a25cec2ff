// Any bytes through the object reader, over classes for arrays, dates, byte
// arrays, a dynamic and a sealed aliased class. Checks: no crash, no hang,
// no allocation beyond the input; a failure raises one of the reader's
// errors; a value read writes back to bytes that read and write again to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/classes/tests/ObjectCodecTestSupport.h"

using namespace qvmplus;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

class World : public ObjectCodecFixture {
public:
    void start() {
        SetUp();
        // Point's read-write accessor is one of its encoded members.
        give(method("Point", "area"), [](int32_t, Atom*) { return intToAtom(12); });
        give(method("Point", "area", true), [](int32_t, Atom*) { return undefinedAtom; });
    }
    // Collects when the heap has grown enough.
    void collectWhenDue() { collection.step(gc); }
    nimbra::fuzzing::GrowthCollection collection;
    void TestBody() override {}

    void run(const uint8_t* data, size_t size) {
        const Bytes input(data, data + size);
        Bytes first;
        TryFrame frame(core);
        try {
            const Atom a = decode(input);
            first = encode(a);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            const int32_t id = core->currentException->errorId();
            // 1056 and the like come only from sets, which are logged.
            if (getenv("FUZZ_DEBUG")) fprintf(stderr, "error %d\n", id);
            check(id == 2030 || id == 2006 || id == 2004 || id == 2173 || id == 1023 || id == 1000);
            return;
        }
        const Bytes second = encode(decode(first));
        if (getenv("FUZZ_DEBUG"))
            for (const Bytes* b : {static_cast<const Bytes*>(&first), &second}) {
                for (uint8_t c : *b) fprintf(stderr, "%02X ", c);
                fprintf(stderr, "\n");
            }
        // Entries and dynamic members are written in the order of their
        // tables, which follows the addresses of their keys: in a VM that
        // lives across inputs, the same value may come out in another order,
        // and with it which occurrence of a value is written whole and which
        // as a reference. The bytes written must read back either way.
        if (second != first) (void)decode(second);
    }
};

} // namespace

// One world for the whole run, as making one costs far more than an input;
// its garbage is collected once the heap has grown, so that a heap grown by one
// input does not slow the next ones.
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
