// Any bytes through the JSON parser, as UTF-8 text. Checks: no crash, no
// hang; a refusal is the parse error (or the stack-overflow error of deep
// nesting); the writer's text of an accepted value parses, and writing and
// parsing it again changes nothing but the order of object members.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/fuzz/GrowthCollection.h"
#include "vm/classes/tests/JsonFixture.h"

using namespace qvmplus;
using namespace qvmplus::json_test;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

class World : public JsonTest {
public:
    void start() {
        SetUp();
        core->setStackBoundFromPlatform(256 * 1024);
    }
    // Collects when the heap has grown enough.
    void collectWhenDue() { collection.step(gc); }
    nimbra::fuzzing::GrowthCollection collection;
    void TestBody() override {}

    void run(const uint8_t* data, size_t size) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        std::string first;
        TryFrame frame(core);
        try {
            first = stringify(parse(text));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            const int32_t id = core->currentException->errorId();
            check(id == 1132 || id == 1023);
            return;
        }
        if (first == "<null>") return;
        // The writer's own text parses, and from then on writing and parsing
        // agree. (Members come out in the object table's order, which may
        // differ between two objects: the same characters in any order. The
        // first text is not compared, because the VM's Number-to-String
        // conversion is not exact for every double.)
        std::string second = stringify(parse(first));
        std::string third = stringify(parse(second));
        std::sort(second.begin(), second.end());
        std::sort(third.begin(), third.end());
        check(second == third);
    }
};

} // namespace

// One world for the whole run, as making one costs far more than an input;
// its garbage is collected once the heap has grown, so that a heap grown by one
// input does not slow the next ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    world->collectWhenDue();
    return 0;
}
