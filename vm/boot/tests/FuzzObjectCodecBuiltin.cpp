// Any bytes through the object reader of a core over the real builtin block,
// so that every class the encoding knows is there (vectors of each family,
// dictionaries, dates, byte arrays; XML left out). Checks: no crash, no hang,
// no allocation beyond the input; a failure raises one of the reader's
// errors; a value read writes back to bytes that read and write again to
// bytes of the same value. The same value, not the same bytes: the world
// lives across inputs and collects, so the keys of a second reading lie
// elsewhere and hash tables list them in another order.
//
// Each value is written while its reader lives: the reader's tables hold
// every object it made, and only they hold the keys of a weakly keyed
// dictionary, whose entries go with the first collection that finds nothing
// else referring to them. Written after the reader, such a dictionary kept
// or lost entries as the collector's state, which the inputs before leave,
// had it; the second reading is written after the zero-count table has been
// reaped, so that a value the reader does not hold shows on every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vm/boot/tests/BootTestSupport.h"
#include "vm/boot/tests/Qmf3Canonical.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/QvmStreamWrappers.h"

using namespace qvmplus;

namespace {

using Bytes = std::vector<uint8_t>;

void check(bool ok) {
    if (!ok) std::abort();
}

class World : public BootTest {
public:
    void TestBody() override {}
    // Collections as a long run needs them.
    HXgc::GCConfig collectorConfig() override { return HXgc::GCConfig{}; }
    // A small heap limit and stack window, so that an input asking for
    // much more than its size, or nesting without bound, shows.
    HXgc::GCHeapConfig heapConfig() override {
        HXgc::GCHeapConfig config = BootTest::heapConfig();
        config.hardLimitPages = 16384; // 64 MB
        return config;
    }

    void start() {
        SetUp();
        core->stackGuard = HostStackGuard(core, 192 * 1024);
        types_ = ObjectEncodingTypes::of(toplevel());
        types_.xmlClass = nullptr;
    }

    // Reads one value from bytes and writes it back, the reader alive until
    // the value is written; reap asks for a reaping of the zero-count table
    // in between.
    Bytes roundTrip(const Bytes& bytes, bool reap) {
        ByteArray source(toplevel());
        if (!bytes.empty()) source.write(bytes.data(), uint32_t(bytes.size()));
        source.setPosition(0);
        QvmInputWrapper in(toplevel(), &source, types_);
        const Atom value = in.readAtom();
        if (reap) gc->reapZeroCountTable(true);
        return encode(value);
    }
    Bytes encode(Atom value) {
        ByteArray sink(toplevel());
        QvmOutputWrapper out(toplevel(), &sink, types_);
        out.writeAtom(value);
        return sink.getLength() ? Bytes(sink.bytes(), sink.bytes() + sink.getLength()) : Bytes{};
    }

    void run(const uint8_t* data, size_t size) {
        const Bytes input(data, data + size);
        Bytes first, second;
        const int32_t id = errorOf([&] { first = roundTrip(input, false); });
        if (id != 0) {
            if (getenv("FUZZ_DEBUG")) fprintf(stderr, "error %d\n", id);
            check(id == 2030 || id == 2006 || id == 2004 || id == 2173 || id == 1023 || id == 1000);
            return;
        }
        check(errorOf([&] { second = roundTrip(first, true); }) == 0);
        if (getenv("FUZZ_DEBUG"))
            for (const Bytes* b : {&first, &second}) {
                for (uint8_t c : *b) fprintf(stderr, "%02X ", c);
                fprintf(stderr, "\n");
            }
        // A value the canonical form cannot show (a cycle, an
        // externalizable object) at least keeps its size.
        std::string firstText, secondText;
        if (qmf3test::Canonical(first).text(firstText) && qmf3test::Canonical(second).text(secondText))
            check(firstText == secondText);
        else
            check(second.size() == first.size());
    }

private:
    ObjectEncodingTypes types_;
};

} // namespace

// One world for the process: starting the builtin block per input would
// spend the run on start-up. Each input gets its own reader and writer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    static World* world = [] {
        auto* w = new World;
        w->start();
        return w;
    }();
    world->run(data, size);
    return 0;
}
