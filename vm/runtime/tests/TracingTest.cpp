// The windowed tracing convention of the VM's exactly traced arrays: 500
// elements per gcTrace call, "more" while elements remain after the window,
// nothing traced and false for a cursor past the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gc/ExactStructContainer.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/TracedListData.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

class TracingTest : public ObjectModelTest {
protected:
    // The answers of gcTrace for cursors 0, 1, … up to two past the last
    // "more" (the collector's loop stops at the first false).
    static std::vector<bool> answers(HXgc::GCTraceableBase* object, HXgc::GC* gc) {
        std::vector<bool> out;
        size_t cursor = 0;
        while (object->gcTrace(gc, cursor)) {
            out.push_back(true);
            cursor++;
        }
        out.push_back(false);
        // Past the end: nothing more, however far.
        out.push_back(object->gcTrace(gc, cursor + 1));
        out.push_back(object->gcTrace(gc, cursor + 1000));
        return out;
    }
    static std::vector<bool> expected(size_t calls) {
        std::vector<bool> out(calls - 1, true);
        out.insert(out.end(), {false, false, false});
        return out;
    }
};

// Empty elements throughout: tracing pushes nothing, only the windows count.
TEST_F(TracingTest, ArraysAreTracedIn500ElementWindows) {
    struct Case {
        const char* what;
        std::function<HXgc::GCTraceableBase*(uint32_t)> make;
        uint32_t length;
        size_t calls;
    };
    auto list = [&](uint32_t n) {
        auto* data = TracedListData<Atom>::create(gc, n ? n : 1);
        data->length = n;
        return static_cast<HXgc::GCTraceableBase*>(data);
    };
    auto names = [&](uint32_t n) {
        return static_cast<HXgc::GCTraceableBase*>(
            HXgc::ExactStructContainer<HeapMultiname>::create(gc, nullptr, n));
    };
    // The atom container traces its power-of-two table: 1,000 slots hold a
    // table of 512 atoms, 2,048 slots one of 2,048.
    auto atoms = [&](uint32_t n) {
        return static_cast<HXgc::GCTraceableBase*>(InlineHashtable::AtomContainer::create(gc, n));
    };
    for (const Case& c : std::vector<Case>{
             {"list", list, 0, 1},
             {"list", list, 1, 1},
             {"list", list, 500, 1},
             {"list", list, 501, 2},
             {"list", list, 1000, 2},
             {"list", list, 1001, 3},
             {"names", names, 0, 1},
             {"names", names, 500, 1},
             {"names", names, 501, 2},
             {"atoms", atoms, 500, 1},
             {"atoms", atoms, 1000, 2},
             {"atoms", atoms, 2048, 5},
         }) {
        EXPECT_EQ(answers(c.make(c.length), gc), expected(c.calls)) << c.what << " of " << c.length;
    }
}

TEST_F(TracingTest, AMultinameTableTracesItsQuadsInOneCall) {
    using Quads = MultinameHashtable<Traits*, GCObjectType>::QuadContainer;
    for (uint32_t capacity : {0u, 2u, 2048u})
        EXPECT_FALSE(Quads::create(gc, capacity)->gcTrace(gc, 0)) << capacity;
}

} // namespace
} // namespace qvmplus
