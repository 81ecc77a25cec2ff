// Any bytes through the JSON parser, as UTF-8 text. Checks: no crash, no
// hang; a refusal is the parse error (or the stack-overflow error of deep
// nesting); an accepted text written back and parsed again gives the same
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    void stop() { TearDown(); }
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
        check(stringify(parse(first)) == first);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // One world for every input: building it is most of a run's time.
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    return 0;
}
