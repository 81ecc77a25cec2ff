// A tracer made from a field list keeps exactly the listed fields alive.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <optional>

#include "gc/GCFinalizedObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/core/GCList.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"
#include "vm/core/TraceFields.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GC;
using HXgc::GCAtomSlot;
using HXgc::GCMember;
using HXgc::GCRCMember;
using HXgc::GCWeakRef;
using HXgc::RCObject;

// A pointer-free managed leaf.
struct Leaf : HXgc::GCFinalizedObject {
    static Leaf* create(GC* gc) { return new (gc->allocate(sizeof(Leaf), GC::kZero | GC::kFinalize)) Leaf; }
};

struct Base : HXgc::GCFinalizedObject {
    GCMember<Leaf> inBase;
    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, inBase)
};

struct Holder : Base {
    static Holder* create(GC* gc) {
        void* memory =
            gc->allocate(sizeof(Holder), GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
        return new (memory) Holder(gc);
    }
    explicit Holder(GC* gc) : list(gc, 0) {}
    ~Holder() override { list.destroy(); }

    GCMember<Leaf> member;
    GCRCMember<String> counted;
    GCAtomSlot atom;
    Leaf* raw = nullptr;
    Multiname name;
    GCList<Leaf> list;
    // Kept alive by someone else by design: not listed.
    Leaf* unlisted = nullptr;

    QVM_TRACE_FIELDS(Base, member, counted, atom, raw, name, list)
};

// Clears stack words below the caller that might still hold test pointers.
// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

class TraceFieldsTest : public QvmCoreTest {
protected:
    String* text(const char* s) { return core->stringFromCString(s); }
    static void collectAll(GC* gc) {
        scrubStack();
        gc->collect(false, true);
    }
};

TEST_F(TraceFieldsTest, ListedFieldsSurviveAndUnlistedDoNot) {
    // The holder, and the weak references themselves.
    void* slots[10] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<GCWeakRef**>(slots + 1);
    [&] {
        Holder* h = Holder::create(gc);
        slots[0] = h;
        Leaf* leaves[5];
        for (Leaf*& l : leaves) l = Leaf::create(gc);
        h->inBase = leaves[0];
        h->member = leaves[1];
        h->raw = leaves[2];
        h->list.add(leaves[3]);
        h->unlisted = leaves[4];
        String* counted = text("counted");
        h->counted = counted;
        Atom boxed = core->allocDouble(1e300); // too large for the word: boxed
        h->atom = boxed;
        String* name = text("name");
        Namespace* ns = Namespace::create(gc, undefinedAtom, text("uri"), Namespace::kPublic, 0);
        RCObject::incrementRef(name);
        RCObject::incrementRef(ns);
        h->name = Multiname(name, ns, true);
        for (int i = 0; i < 5; ++i) refs[i] = GC::weakRefFor(leaves[i]);
        refs[5] = GC::weakRefFor(counted);
        refs[6] = GC::weakRefFor(atomPtr(boxed));
        refs[7] = GC::weakRefFor(name);
        refs[8] = GC::weakRefFor(ns);
    }();
    collectAll(gc);
    for (int i = 0; i < 9; ++i) {
        if (i == 4)
            EXPECT_EQ(refs[i]->referent(), nullptr) << "the unlisted field was kept";
        else
            EXPECT_NE(refs[i]->referent(), nullptr) << "listed field " << i << " was lost";
    }
    auto* h = static_cast<Holder*>(slots[0]);
    EXPECT_EQ(h->list.get(0), refs[3]->referent());
    EXPECT_EQ(h->name.getName(), refs[7]->referent());
    // Dropping the holder frees what it alone kept.
    h->counted.clear();
    slots[0] = nullptr;
    h = nullptr;
    collectAll(gc);
    EXPECT_EQ(refs[1]->referent(), nullptr);
    EXPECT_EQ(refs[3]->referent(), nullptr);
}

TEST_F(TraceFieldsTest, NamespaceSetOfAMultinameIsTraced) {
    void* slots[2] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    GCWeakRef*& setRef = reinterpret_cast<GCWeakRef*&>(slots[1]);
    [&] {
        Holder* h = Holder::create(gc);
        slots[0] = h;
        NamespaceSet* set = NamespaceSet::create(gc, 1);
        setRef = GC::weakRefFor(set);
        h->name = Multiname(nullptr, set);
    }();
    collectAll(gc);
    EXPECT_NE(setRef->referent(), nullptr);
}

} // namespace
} // namespace qvmplus
