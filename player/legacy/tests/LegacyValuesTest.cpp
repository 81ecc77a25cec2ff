// The legacy value word, its box, counting, the rooted value stack and the
// weak object handle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

class LegacyValuesTest : public LegacyPlayerTest {};

TEST_F(LegacyValuesTest, NumbersAreIntegersWhileTheyFitTwentyNineBits) {
    struct Case {
        double value;
        bool integer;
    } cases[] = {
        {268435455, true}, {268435456, false}, {-268435456, true}, {-268435457, false}, {3, true},
        {-0.0, true},      {0.5, false},       {-7.25, false},     {NAN, false},        {INFINITY, false},
    };
    for (const Case& c : cases) {
        const A atom = A::fromNumber(c.value, gc);
        EXPECT_EQ(atom.kind(), c.integer ? A::kInteger : A::kNumber) << c.value;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(atom.toNumberFast()));
        else
            EXPECT_EQ(atom.toNumberFast(), c.value) << c.value;
        if (c.value == std::trunc(c.value) && std::fabs(c.value) < 2147483648.0) {
            const A fromInt = A::fromInt(int32_t(c.value), gc);
            EXPECT_EQ(fromInt.kind(), atom.kind()) << c.value;
            EXPECT_EQ(fromInt.toNumberFast(), c.value) << c.value;
        }
    }
    EXPECT_EQ(A::fromInt(268435455, gc).word(), 0x7FFFFFF8u);
    EXPECT_EQ(A::fromNumber(3.0, gc).word(), 24u);
    EXPECT_EQ(A::fromNumber(-0.0, gc).word(), 0u);
    EXPECT_EQ(A::fromInt(-5, gc).intValue(), -5);
    // The word 1 has the number tag but is no pointer: it reads as 0.
    EXPECT_EQ(A::fromWord(1).toNumberFast(), 0.0);
}

TEST_F(LegacyValuesTest, ConstantsHaveTheirKindsAndReadersLookThroughABox) {
    EXPECT_EQ(A::undefined().kind(), A::kUndefined);
    EXPECT_EQ(A::null().kind(), A::kNull);
    EXPECT_EQ(A::fromBool(false).word(), 18u);
    EXPECT_EQ(A::fromBool(true).word(), 50u);
    EXPECT_EQ(A::fromBool(true).kind(), A::kBoolean);
    EXPECT_TRUE(A::fromBool(true).booleanValue());
    EXPECT_FALSE(A::fromBool(false).booleanValue());

    ScriptObject* object = ScriptObject::create(&*player);
    const A values[] = {A::fromBool(true), A::null(), A::fromInt(42, gc), A::fromNumber(2.5, gc),
                        A::fromObjectPointer(object)};
    for (A value : values) {
        BoundValueBox* box = BoundValueBox::create(gc, A::undefined(), value);
        const A boxed = A::fromBox(box);
        EXPECT_EQ(boxed.tag(), A::kBoxTag);
        EXPECT_EQ(boxed.kind(), value.kind()) << value.word();
        EXPECT_EQ(boxed.unboxed(), value);
        EXPECT_EQ(boxed.pointerValue(), value.pointerValue());
        EXPECT_EQ(boxed.booleanValue(), value.booleanValue());
        if (value.kind() <= A::kNumber) {
            EXPECT_EQ(boxed.toNumberFast(), value.toNumberFast());
        }
        // A box put into a box holds the inner value.
        BoundValueBox* outer = BoundValueBox::create(gc, A::undefined(), boxed);
        EXPECT_EQ(outer->value(), value);
        box->setValue(A::undefined());
    }
    EXPECT_EQ(A::fromObjectPointer(object).asObject(), object);
}

TEST_F(LegacyValuesTest, OnlyObjectsAndBoxesAreCounted) {
    ScriptObject* object = ScriptObject::create(&*player);
    EXPECT_EQ(object->refCount(), 0u);
    A::retain(A::fromObjectPointer(object));
    A::retain(A::fromObjectPointer(object));
    EXPECT_EQ(object->refCount(), 2u);
    EXPECT_FALSE(object->inTable());
    A::release(A::fromObjectPointer(object));
    A::release(A::fromObjectPointer(object));
    EXPECT_EQ(object->refCount(), 0u);
    EXPECT_TRUE(object->inTable()); // unreferenced again

    // A box counts its value; releasing the box's value gives it back.
    BoundValueBox* box = BoundValueBox::create(gc, A::undefined(), A::fromObjectPointer(object));
    EXPECT_EQ(object->refCount(), 1u);
    A::retain(A::fromBox(box));
    EXPECT_EQ(box->refCount(), 1u);
    box->setValue(A::fromInt(1, gc));
    EXPECT_EQ(object->refCount(), 0u);

    // Words that are not counted are left alone.
    for (A plain :
         {A::fromInt(7, gc), A::fromNumber(0.5, gc), A::undefined(), A::fromWord(6), A::fromWord(7)}) {
        EXPECT_FALSE(plain.isCounted()) << plain.word();
        A::retain(plain);
        A::release(plain);
    }
}

TEST_F(LegacyValuesTest, TheStackGrowsByDoublingAndPopsToUndefined) {
    QuillonStack stack(gc);
    EXPECT_EQ(stack.pop(), A::undefined());
    const struct {
        uint32_t have, need, capacity;
    } growth[] = {{0, 1, 128}, {0, 128, 128}, {0, 129, 129}, {200, 201, 400}, {200, 900, 900}};
    for (auto g : growth) {
        QuillonStack s(gc);
        if (g.have) s.reserve(g.have);
        s.pushUndefined(g.have);
        const uint32_t before = s.size();
        s.reserve(g.need - before);
        EXPECT_EQ(s.capacity(), g.capacity) << g.have << " -> " << g.need;
    }

    for (int i = 0; i < 300; ++i) stack.push(A::fromInt(i, gc)); // grows twice on the way
    EXPECT_EQ(stack.size(), 300u);
    EXPECT_EQ(stack.at(0).intValue(), 0);
    for (int i = 299; i >= 250; --i) EXPECT_EQ(stack.pop().intValue(), i);
    EXPECT_EQ(stack.pushUndefined(3), 250u);
    EXPECT_EQ(stack.top(), A::undefined());
    stack.drop(1000); // more than there are: nothing
    EXPECT_EQ(stack.size(), 253u);
    stack.drop(253);
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(stack.at(0), A::undefined()); // vacated slots hold undefined
}

// What a stack holds survives a collection that does not scan the C stack;
// once popped it dies.
__attribute__((noinline)) HXgc::GCWeakRef* pushNewObject(LegacyPlayer* player, QuillonStack& stack) {
    ScriptObject* object = ScriptObject::create(player);
    stack.push(A::fromObjectPointer(object));
    return HXgc::GC::weakRefFor(object);
}

TEST_F(LegacyValuesTest, TheStackIsARootOfTheCollector) {
    QuillonStack stack(gc);
    stack.push(A::undefined());
    HXgc::GCWeakRef* ref = pushNewObject(&*player, stack);
    void* keep[1] = {ref};
    HXgc::GCRoot root(gc, keep, sizeof keep);
    for (int i = 0; i < 200; ++i) stack.push(A::fromInt(i, gc)); // the block moves
    collect();
    ASSERT_NE(ref->referent(), nullptr);
    EXPECT_EQ(stack.at(1).asObject(), ref->referent());
    stack.drop(201);
    collect();
    EXPECT_EQ(ref->referent(), nullptr);
}

struct HandleHost : LegacyTestPlayer {
    explicit HandleHost(HXgc::GC* gc) : LegacyTestPlayer(gc), gc(gc) {}
    bool targetPathOf(const ScriptObject* object, std::string& path) const override {
        if (object != timelineObject) return false;
        path = "_level0.clip";
        return true;
    }
    ScriptObject* findTargetObject(const char* path) override {
        lookedUp = path;
        return replacement;
    }
    bool canScriptAccess(const ScriptObject* object) const override { return object != denied; }

    HXgc::GC* gc;
    const ScriptObject* timelineObject = nullptr;
    ScriptObject* replacement = nullptr;
    const ScriptObject* denied = nullptr;
    std::string lookedUp;
};

__attribute__((noinline)) ScriptObjectHandle* handleOfNewObject(HandleHost& host, bool timeline) {
    ScriptObject* object = ScriptObject::create(&host);
    if (timeline) host.timelineObject = object;
    return object->handle(&host);
}

TEST_F(LegacyValuesTest, HandlesAreWeakAndReFindATimelinesObjectByItsPath) {
    HandleHost host(gc);
    ScriptObject* live = ScriptObject::create(&*player);
    A::retain(A::fromObjectPointer(live)); // held by a counted slot
    ScriptObjectHandle* liveHandle = live->handle(&host);
    EXPECT_EQ(live->handle(&host), liveHandle); // one per object
    EXPECT_EQ(liveHandle->targetPath(), nullptr);
    EXPECT_EQ(liveHandle->resolve(&host), live);
    host.denied = live;
    EXPECT_EQ(liveHandle->resolve(&host), nullptr);
    EXPECT_EQ(liveHandle->resolve(&host, true), live);
    host.denied = nullptr;

    ScriptObjectHandle* plain = handleOfNewObject(host, false);
    ScriptObjectHandle* onTimeline = handleOfNewObject(host, true);
    ASSERT_STREQ(onTimeline->targetPath(), "_level0.clip");
    ScriptObject* replacement = ScriptObject::create(&*player);
    A::retain(A::fromObjectPointer(replacement));
    void* keep[4] = {plain, onTimeline, live, replacement};
    HXgc::GCRoot root(gc, keep, sizeof keep);
    collect();
    host.replacement = replacement;
    EXPECT_EQ(plain->resolve(&host), nullptr);
    EXPECT_EQ(host.lookedUp, "");
    EXPECT_EQ(onTimeline->resolve(&host), replacement);
    EXPECT_EQ(host.lookedUp, "_level0.clip");
    EXPECT_EQ(liveHandle->resolve(&host), live);
}

} // namespace
} // namespace player
