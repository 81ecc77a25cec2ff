// Legacy objects: counting and the storing constructors, the slot table and
// its index, lookups and iteration, setting and deleting variables, array
// lengths and elements, the native block and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/DisplayScriptObject.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/VariableIndex.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/VariableTable.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

class LegacyObjectsTest : public LegacyPlayerTest {
public:
    using LegacyPlayerTest::name;
    using LegacyPlayerTest::player;
    A integer(int32_t i) { return A::fromInt(i, gc); }
    // The value of a variable, undefined when absent.
    A get(ScriptObject* object, const char* text) {
        ScriptVariable* slot = object->findVariable(name(text));
        return slot ? slot->value.unboxed() : A::undefined();
    }
    bool has(ScriptObject* object, const char* text) { return object->findVariable(name(text)) != nullptr; }
    std::string text(ScriptVariable* slot) {
        StringRep16* s = slot->name();
        std::string out;
        for (int i = 0; i < s->length(); ++i) out.push_back(char(s->chars()[i]));
        return out;
    }
    std::vector<std::string> names(ScriptObject* object, bool backwards = false) {
        std::vector<std::string> out;
        VariableIterator it(object, backwards);
        while (ScriptVariable* slot = it.next()) out.push_back(text(slot));
        return out;
    }
};

// ---- Counting and stores

TEST_F(LegacyObjectsTest, CountsFollowTheCollectorsCountWordAndGoStickyAt255) {
    ScriptObject* object = player->createScriptObject(4);
    EXPECT_EQ(object->composite & 0xFF, 1u); // the base: nothing refers to it
    EXPECT_TRUE(object->inTable());
    A slots[254];
    for (A& slot : slots) A::assignCounted(&slot, A::fromObjectPointer(object));
    EXPECT_TRUE(object->isSticky()); // the low byte reached 255
    EXPECT_FALSE(object->inTable());
    const uint32_t word = object->composite;
    for (A& slot : slots) A::release(&slot);
    EXPECT_EQ(object->composite, word); // releases leave a sticky word alone
    EXPECT_EQ(slots[0], A::undefined());

    ScriptObject* other = player->createScriptObject(4);
    RCScriptAtom slot(A::fromObjectPointer(other));
    EXPECT_EQ(other->refCount(), 1u);
    // The same word again, directly or through a box of it, counts nothing.
    A::assign(slot.slot(), A::fromObjectPointer(other));
    BoundValueBox* box = BoundValueBox::create(gc, A::undefined(), A::fromObjectPointer(other));
    EXPECT_EQ(other->refCount(), 2u);
    A::assign(slot.slot(), A::fromBox(box));
    EXPECT_EQ(other->refCount(), 2u);
    EXPECT_EQ(box->refCount(), 0u);
    A::assignCounted(slot.slot(), slot.get()); // a slot given itself: nothing
    EXPECT_EQ(other->refCount(), 2u);
    slot.set(A::fromInt(3, gc));
    EXPECT_EQ(other->refCount(), 1u); // the box's reference remains
    EXPECT_FALSE(other->inTable());

    A constant = A::fromObjectPointer(other);
    A::retain(constant);
    A::setNull(&constant);
    EXPECT_EQ(constant, A::null());
    A::setBool(&constant, true);
    EXPECT_EQ(constant.word(), 50u);
    A::reset(&constant);
    EXPECT_EQ(constant.word(), 0u);
}

TEST_F(LegacyObjectsTest, TheStoringConstructorsMakeTheirAtoms) {
    A slot = A::undefined();
    makeIntAtom(&slot, 268435455, &*player);
    EXPECT_EQ(slot.kind(), A::kInteger);
    makeIntAtom(&slot, 268435456, &*player);
    EXPECT_EQ(slot.kind(), A::kNumber);
    EXPECT_EQ(slot.toNumberFast(), 268435456.0);
    makeNumberAtom(&slot, -0.0, &*player);
    EXPECT_EQ(slot.word(), 0u);

    struct TextCase {
        const char* text;
        int32_t version;
        bool legacy;
        std::u16string units;
    } texts[] = {
        {"caf\xc3\xa9", 6, false, u"caf\u00e9"},      // UTF-8 from version 6
        {"caf\xc3\xa9", 5, true, u"caf\u00c3\u00a9"}, // 8-bit text below
        {"", 5, false, u""},
    };
    for (const TextCase& c : texts) {
        makeStringAtom(&slot, &*player, c.text, c.version);
        ASSERT_EQ(slot.kind(), A::kString) << c.text;
        StringRep16* s = slot.asString();
        EXPECT_EQ(std::u16string(s->chars(), size_t(s->length())), c.units) << c.text;
        if (*c.text) {
            EXPECT_EQ(s->isLegacy(), c.legacy) << c.text;
        }
    }
    makeStringAtom(&slot, &*player, "", 10);
    EXPECT_EQ(slot.asString(), player->emptyString());
    // A null text: the empty string from version 6, nothing below.
    makeIntAtom(&slot, 4, &*player);
    makeStringAtom(&slot, &*player, nullptr, 5);
    EXPECT_EQ(slot.intValue(), 4);
    makeStringAtom(&slot, &*player, nullptr, 6);
    EXPECT_EQ(slot.asString(), player->emptyString());

    // Objects are counted; one the code may not script reads as undefined;
    // a display object is its timeline's handle.
    ScriptObject* object = player->createScriptObject(4);
    makeObjectAtom(&slot, object);
    EXPECT_EQ(slot.asObject(), object);
    EXPECT_EQ(object->refCount(), 1u);
    makeObjectAtom(&slot, nullptr);
    EXPECT_EQ(slot, A::undefined());
    EXPECT_EQ(object->refCount(), 0u);
    player->denied = object;
    makeObjectAtom(&slot, object);
    EXPECT_EQ(slot, A::undefined());
    EXPECT_EQ(object->refCount(), 0u);
    player->denied = nullptr;
    auto* timeline = reinterpret_cast<ScriptThread*>(0x40);
    DisplayScriptObject* clip = DisplayScriptObject::create(timeline, &*player);
    EXPECT_EQ(clip->displayTimeline(), timeline);
    EXPECT_EQ(clip->slotCapacity(), 4u);
    makeObjectAtom(&slot, clip);
    ASSERT_EQ(slot.kind(), A::kHandle);
    EXPECT_EQ(slot.asHandle()->resolve(&*player), clip);
}

TEST_F(LegacyObjectsTest, BindingASlotBoxesItsValueAndUnbindingUnboxesIt) {
    ScriptObject* object = player->createScriptObject(4);
    RCScriptAtom slot(A::fromObjectPointer(object));
    A::bindToPath(slot.slot(), name("_level0:x"), gc);
    ASSERT_EQ(slot.get().tag(), A::kBoxTag);
    EXPECT_EQ(slot.get().box()->name(), name("_level0:x"));
    EXPECT_EQ(slot.get().asObject(), object); // readers see the value
    EXPECT_EQ(object->refCount(), 1u);        // now held by the box
    A::bindToPath(slot.slot(), A::undefined(), gc);
    EXPECT_EQ(slot.get(), A::fromObjectPointer(object));
    // The unreferenced box lets go of its value when the table reaps it.
    HXgc::graph::wipeStack();
    gc->reapZeroCountTable(false);
    EXPECT_EQ(object->refCount(), 1u);
}

TEST_F(LegacyObjectsTest, NamingASlotBoxesItAndAPlainNameUnboxesIt) {
    ScriptObject* object = player->createScriptObject(4);
    for (bool barriered : {true, false}) {
        auto setName = [&](A* slot, A name) {
            if (barriered)
                A::setName(slot, &*player, name);
            else
                A::setNameUnbarriered(slot, &*player, name);
        };
        RCScriptAtom slot(A::fromObjectPointer(object));
        setName(slot.slot(), name("field"));
        ASSERT_EQ(slot.get().tag(), A::kBoxTag);
        EXPECT_EQ(slot.get().nameOf(), name("field"));
        EXPECT_EQ(slot.get().asObject(), object);
        EXPECT_EQ(object->refCount(), 1u); // the box's reference
        EXPECT_EQ(slot.get().box()->refCount(), 1u);
        // A text that is no interned name unboxes the slot.
        setName(slot.slot(), A::fromCString("field", &*player, 10));
        EXPECT_EQ(slot.get(), A::fromObjectPointer(object));
        EXPECT_EQ(slot.get().nameOf(), A::undefined());
        HXgc::graph::wipeStack();
        gc->reapZeroCountTable(false);
        EXPECT_EQ(object->refCount(), 1u);
        // On a plain slot it changes nothing.
        setName(slot.slot(), A::undefined());
        EXPECT_EQ(slot.get(), A::fromObjectPointer(object));
    }
}

TEST_F(LegacyObjectsTest, SlotStoresCountObjectsAndBoxesOnly) {
    ScriptObject* a = player->createScriptObject(4);
    ScriptObject* b = player->createScriptObject(4);
    A slot;
    A::slotStore(gc, &slot, A::fromObjectPointer(a));
    EXPECT_EQ(a->refCount(), 1u);
    // Storing the same object again keeps one reference.
    A::slotStore(gc, &slot, slot);
    EXPECT_EQ(a->refCount(), 1u);
    A::slotStore(gc, &slot, A::fromObjectPointer(b));
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 1u);
    A::slotStore(gc, &slot, A::fromInt(7, gc));
    EXPECT_EQ(b->refCount(), 0u);
    EXPECT_EQ(slot.intValue(), 7);
}

TEST_F(LegacyObjectsTest, NewObjectsArraysAndTheirTexts) {
    RCScriptAtom slot;
    A::setNewObject(slot.slot(), &*player);
    ASSERT_TRUE(slot.get().isObject());
    EXPECT_EQ(slot.get().asObject()->refCount(), 1u);
    A::setNewArray(slot.slot(), &*player);
    ASSERT_TRUE(slot.get().isObject());
    EXPECT_EQ(slot.get().asObject()->kind(), kArrayKind);
    EXPECT_TRUE(A::newObject(&*player).isObject());
    EXPECT_EQ(A::newArray(&*player).asObject()->kind(), kArrayKind);

    EXPECT_EQ(A::stringUtf8Copy(A::fromCString("gr\xc3\xbcn", &*player, 10)), "gr\xc3\xbcn");
    EXPECT_EQ(A::stringUtf8Copy(name("x")), "x");
    for (A constant : {A::undefined(), A::null(), A::fromBool(true), A::fromInt(3, gc)})
        EXPECT_EQ(A::stringUtf8Copy(constant), "");
}

TEST_F(LegacyObjectsTest, DisplayObjectsBecomeHandlesAndHandlesTheirNodes) {
    FixtureTree& tree = player->tree();
    FixtureNode* clip = tree.add(tree.root(), "clip");
    const A atom = A::fromDisplayObject(clip->node(), &*player);
    ASSERT_EQ(atom.kind(), A::kHandle);
    EXPECT_EQ(atom.asHandle()->resolve(&*player), clip->object);
    EXPECT_EQ(A::toDisplayNode(atom, &*player), clip->node());
    EXPECT_EQ(A::toDisplayNode(A::fromObjectPointer(clip->object), &*player), clip->node());
    // A path text names no node, nor does a plain object.
    EXPECT_EQ(A::toDisplayNode(A::fromCString("_level0.clip", &*player, 10), &*player), nullptr);
    EXPECT_EQ(A::toDisplayNode(A::fromObjectPointer(player->createScriptObject(4)), &*player), nullptr);
    EXPECT_EQ(A::fromDisplayObject(nullptr, &*player), A::undefined());
}

// A managed container whose first slot the constructors write into.
__attribute__((noinline)) void storeWhileMarking(LegacyTestPlayer* player, A* container,
                                                 HXgc::GCWeakRef** refs) {
    makeStringAtom(&container[0], player, "written late", 10);
    makeNumberAtom(&container[1], 0.25, player);
    refs[0] = HXgc::GC::weakRefFor(container[0].pointerValue());
    refs[1] = HXgc::GC::weakRefFor(container[1].pointerValue());
    container[2] = A::undefined();
}

TEST_F(LegacyObjectsTest, AValueStoredIntoAMarkedContainerDuringMarkingSurvives) {
    auto* container =
        static_cast<A*>(gc->allocate(4 * sizeof(A), HXgc::GC::kContainsPointers | HXgc::GC::kZero));
    for (int i = 0; i < 4; ++i) container[i] = A::undefined();
    HXgc::GCWeakRef* refs[2] = {};
    void* keep[3] = {container, nullptr, nullptr};
    HXgc::GCRoot root(gc, keep, sizeof keep);
    HXgc::graph::wipeStack();
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(HXgc::GC::isMarked(container));
    storeWhileMarking(&*player, container, refs);
    keep[1] = refs[0];
    keep[2] = refs[1];
    HXgc::graph::wipeStack();
    gc->finishIncrementalMark(false, true);
    ASSERT_NE(refs[0]->referent(), nullptr);
    ASSERT_NE(refs[1]->referent(), nullptr);
    EXPECT_EQ(container[1].toNumberFast(), 0.25);
    EXPECT_EQ(container[0].asString()->length(), 12);
}

// ---- The table, the index, lookups and iteration

TEST_F(LegacyObjectsTest, CapacityAndTheIndex) {
    const struct {
        uint32_t asked, slots;
        bool index;
    } cases[] = {{0, 4, false}, {3, 4, false}, {4, 4, false}, {5, 5, false},
                 {7, 7, false}, {8, 8, true},  {40, 40, true}};
    for (auto c : cases) {
        ScriptObject* object = player->createScriptObject(c.asked);
        EXPECT_EQ(object->slotCapacity(), c.slots) << c.asked;
        EXPECT_EQ(object->index() != nullptr, c.index) << c.asked;
    }
    player->setContentError(true);
    EXPECT_EQ(player->createScriptObject(8)->index(), nullptr);
    player->setContentError(false);

    // Without one, the index comes with the ninth slot.
    ScriptObject* object = held(16);
    ScriptObject* small = held(4);
    (void)object;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(small->index() != nullptr, i == 8 ? false : i > 8) << i;
        small->setVariable(name(("v" + std::to_string(i)).c_str()), integer(i));
    }
    ASSERT_NE(small->index(), nullptr);
    EXPECT_EQ(small->index()->capacity(), 16u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(get(small, ("v" + std::to_string(i)).c_str()).intValue(), i);
}

TEST_F(LegacyObjectsTest, AFullTableDoublesWhenMostlyLiveAndCompactsOtherwise) {
    ScriptObject* full = held();
    for (const char* n : {"a", "b", "c", "d"}) full->setVariable(name(n), integer(1));
    VariableTable* before = full->table();
    full->setVariable(name("e"), integer(5));
    EXPECT_EQ(full->slotCapacity(), 8u);
    EXPECT_NE(full->table(), before);
    EXPECT_EQ(names(full), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    ScriptObject* holes = held();
    for (const char* n : {"a", "b", "c", "d"}) holes->setVariable(name(n), integer(1));
    holes->deleteVariable(name("a"));
    holes->deleteVariable(name("c"));
    before = holes->table();
    holes->setVariable(name("e"), integer(5));
    EXPECT_EQ(holes->slotCapacity(), 4u);
    EXPECT_EQ(holes->table(), before);
    EXPECT_EQ(holes->slotCount(), 3u);
    EXPECT_EQ(names(holes), (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(get(holes, "e").intValue(), 5);
    EXPECT_EQ(get(holes, "b").intValue(), 1);

    // Compaction with an index rebuilds it.
    ScriptObject* indexed = held(8);
    for (int i = 0; i < 8; ++i) indexed->setVariable(name(("k" + std::to_string(i)).c_str()), integer(i));
    for (int i = 0; i < 8; i += 2) indexed->deleteVariable(name(("k" + std::to_string(i)).c_str()));
    indexed->setVariable(name("z"), integer(99));
    EXPECT_EQ(indexed->slotCapacity(), 8u);
    for (int i = 1; i < 8; i += 2) EXPECT_EQ(get(indexed, ("k" + std::to_string(i)).c_str()).intValue(), i);
    EXPECT_FALSE(has(indexed, "k0"));
    EXPECT_EQ(get(indexed, "z").intValue(), 99);
}

TEST_F(LegacyObjectsTest, IterationSkipsHolesBothWays) {
    ScriptObject* object = held();
    for (const char* n : {"a", "b", "c"})
        object->setVariable(name(n), integer(1), n[0] == 'c' ? uint32_t(kVarHidden) : 0u);
    object->deleteVariable(name("b"));
    EXPECT_EQ(names(object), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(names(object, true), (std::vector<std::string>{"c", "a"}));
}

TEST_F(LegacyObjectsTest, CaseRulesAndAccessChecksOfLookups) {
    for (int version : {6, 7}) {
        player->version = version;
        ScriptObject* object = held();
        object->setVariable(name("foo"), integer(1));
        ScriptObject* indexed = held(8);
        indexed->setVariable(name("foo"), integer(2));
        const bool found = version == 6;
        EXPECT_EQ(object->findVariable(name("Foo")) != nullptr, found) << version;
        EXPECT_EQ(indexed->findVariable(name("Foo")) != nullptr, found) << version;
        EXPECT_EQ(object->findVariableNamed("FOO") != nullptr, found) << version;
        EXPECT_NE(object->findVariableNamedNoCase("FOO"), nullptr);
        EXPECT_EQ(object->findVariableInterned(name("Foo")), nullptr);
        // A set of "Foo" writes "foo" for root 6 and adds a twin for 7.
        object->setVariable(name("Foo"), integer(3));
        EXPECT_EQ(object->slotCount(), found ? 1u : 2u) << version;
        EXPECT_EQ(get(object, "foo").intValue(), found ? 3 : 1) << version;
    }
    ScriptObject* object = held();
    object->setVariable(name("x"), integer(1));
    player->denied = object;
    EXPECT_EQ(object->findVariable(name("x")), nullptr);
    EXPECT_EQ(object->lookupVariable(name("x"), true), nullptr);
    EXPECT_EQ(object->setVariable(name("x"), integer(2)), nullptr);
    player->denied = nullptr;
    EXPECT_EQ(get(object, "x").intValue(), 1);
}

// Objects of the running code's context are answered without the access
// check; whatever changes the context, or the object's, is refused again.
TEST_F(LegacyObjectsTest, AccessAnsweredForTheCurrentContextIsRefusedOnceItChanges) {
    int64_t storage[2] = {};
    const auto* a = reinterpret_cast<const SecurityContext*>(&storage[0]);
    const auto* b = reinterpret_cast<const SecurityContext*>(&storage[1]);
    player->useContextRule();
    player->context = a;
    for (uint32_t capacity : {4u, 8u}) { // a scan and an index
        SCOPED_TRACE(capacity);
        ScriptObject* object = held(capacity);
        ASSERT_EQ(object->securityContext(), a);
        const int32_t checks = player->accessChecks;
        ASSERT_NE(object->setVariable(name("x"), integer(1)), nullptr);
        EXPECT_EQ(get(object, "x").intValue(), 1);
        EXPECT_EQ(player->accessChecks, checks); // answered inline

        player->context = b; // another domain's code runs now
        EXPECT_EQ(object->findVariable(name("x")), nullptr);
        EXPECT_EQ(object->setVariable(name("x"), integer(2)), nullptr);
        EXPECT_EQ(object->setVariable(name("y"), integer(2)), nullptr);
        player->context = nullptr; // no content's code
        EXPECT_EQ(object->findVariable(name("x")), nullptr);
        EXPECT_EQ(object->setVariable(name("x"), integer(2)), nullptr);

        player->context = a;
        object->setOverrideContext(b); // the object stands for b's content
        EXPECT_EQ(object->findVariable(name("x")), nullptr);
        EXPECT_EQ(object->setVariable(name("x"), integer(2)), nullptr);
        object->setOverrideContext(nullptr);
        EXPECT_GT(player->accessChecks, checks);

        EXPECT_EQ(get(object, "x").intValue(), 1);
        EXPECT_FALSE(has(object, "y"));
    }
}

TEST_F(LegacyObjectsTest, TheIndexKeepsManyNamesAndTheirDeletions) {
    ScriptObject* object = held();
    for (int i = 0; i < 3000; ++i) object->setVariable(name(("n" + std::to_string(i)).c_str()), integer(i));
    for (int i = 0; i < 3000; i += 3)
        EXPECT_TRUE(object->deleteVariable(name(("n" + std::to_string(i)).c_str())));
    for (int i = 0; i < 3000; ++i) {
        const A value = get(object, ("n" + std::to_string(i)).c_str());
        if (i % 3 == 0)
            EXPECT_EQ(value, A::undefined()) << i;
        else
            EXPECT_EQ(value.intValue(), i) << i;
    }
    EXPECT_FALSE(object->deleteVariable(name("n0")));
}

__attribute__((noinline)) HXgc::GCWeakRef* bigObject(LegacyTestPlayer* player, HXgc::GC* gc, A* slot) {
    ScriptObject* object = player->createScriptObject(4);
    makeObjectAtom(slot, object);
    for (int i = 0; i < 2000; ++i) {
        const A text = A::fromCString(("value " + std::to_string(i)).c_str(), player, 10);
        object->setVariable(player->nameToAtom(("s" + std::to_string(i)).c_str()), text);
    }
    (void)gc;
    return HXgc::GC::weakRefFor(object->table()->slots()[1999].value.pointerValue());
}

TEST_F(LegacyObjectsTest, ALargeObjectSurvivesAnIncrementalCollection) {
    A* slot = static_cast<A*>(gc->allocRCRoot(sizeof(A)));
    *slot = A::undefined();
    HXgc::GCWeakRef* last = bigObject(&*player, gc, slot);
    void* keep[1] = {last};
    HXgc::GCRoot root(gc, keep, sizeof keep);
    HXgc::graph::wipeStack();
    gc->startIncrementalMark();
    while (!gc->markStack.isEmpty()) gc->incrementalMark();
    gc->finishIncrementalMark(false, true);
    ScriptObject* object = slot->asObject();
    ASSERT_NE(last->referent(), nullptr);
    for (int i = 0; i < 2000; i += 199) {
        StringRep16* s = get(object, ("s" + std::to_string(i)).c_str()).asString();
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->length(), int(("value " + std::to_string(i)).size()));
    }
    A::release(slot);
    gc->freeRCRoot(slot);
}

// ---- Setting and deleting

TEST_F(LegacyObjectsTest, TableOfSets) {
    struct Case {
        const char* what;
        int32_t version;
        bool array;
        void (*run)(LegacyObjectsTest& t, ScriptObject* o);
    };
    static const Case cases[] = {
        {"element 5 of an empty Array gives length 6", 10, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             EXPECT_NE(o->setVariable(t.name("5"), t.integer(1)), nullptr);
             EXPECT_EQ(o->arrayLength(), 6);
         }},
        {"length 2 on length 6 deletes elements 2 to 5", 10, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             for (int i = 0; i < 6; ++i) o->setElement(i, t.integer(i * 10));
             EXPECT_EQ(o->arrayLength(), 6);
             o->setVariable(t.name("length"), t.integer(2));
             EXPECT_EQ(o->arrayLength(), 2);
             EXPECT_EQ(t.get(o, "1").intValue(), 10);
             for (const char* n : {"2", "3", "4", "5"}) EXPECT_FALSE(t.has(o, n)) << n;
         }},
        {"3abc sets length 4 for root 6", 6, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("3abc"), t.integer(1));
             EXPECT_EQ(o->arrayLength(), 4);
         }},
        {"3abc leaves the length for root 7", 7, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("3abc"), t.integer(1));
             EXPECT_EQ(o->arrayLength(), 0);
         }},
        {"read-only keeps its value unless 64", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("r"), t.integer(1), kVarReadOnly);
             EXPECT_EQ(o->setVariable(t.name("r"), t.integer(2)), nullptr);
             EXPECT_EQ(t.get(o, "r").intValue(), 1);
             EXPECT_NE(o->setVariable(t.name("r"), t.integer(3), kSetOverrideReadOnly), nullptr);
             EXPECT_EQ(t.get(o, "r").intValue(), 3);
             // The override is no flag: a new slot made with it is writable.
             o->setVariable(t.name("w"), t.integer(1), kSetOverrideReadOnly | kSetNoInheritedSetter);
             EXPECT_EQ(variableFlags(o->findVariable(t.name("w"))), 0u);
         }},
        {"onEnterFrame sets its handler bit, deletion clears it", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("onEnterFrame"), t.integer(1));
             EXPECT_EQ(o->handlerBits(), 1u << 1);
             EXPECT_TRUE(t.player->hasHandlerObjects());
             o->setVariable(t.name("onPress"), t.integer(1));
             EXPECT_EQ(o->handlerBits(), (1u << 1) | (1u << 10));
             EXPECT_TRUE(o->deleteVariable(t.name("onEnterFrame")));
             EXPECT_EQ(o->handlerBits(), 1u << 10);
             o->setVariable(t.name("onwards"), t.integer(1)); // no handler name
             EXPECT_EQ(o->handlerBits(), 1u << 10);
             // A set of an existing handler variable still tells the player.
             t.player->setHandlerObjects(false);
             o->setVariable(t.name("onPress"), t.integer(2));
             EXPECT_TRUE(t.player->hasHandlerObjects());
             o->setVariable(t.name("onwards"), t.integer(2));
             EXPECT_EQ(o->handlerBits(), 1u << 10);
         }},
        {"handler names in another case set their bits for root 6 only", 6, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("ONENTERFRAME"), t.integer(1));
             o->setVariable(t.name("onpress"), t.integer(1));
             EXPECT_EQ(o->handlerBits(), (1u << 1) | (1u << 10));
             ScriptObject* exact = t.player->createScriptObject(4);
             ScriptAtom::retain(ScriptAtom::fromObjectPointer(exact));
             t.player->version = 7;
             exact->setVariable(t.name("ONENTERFRAME"), t.integer(1));
             EXPECT_EQ(exact->handlerBits(), 0u);
             exact->setVariable(t.name("onEnterFrame"), t.integer(1));
             EXPECT_EQ(exact->handlerBits(), 1u << 1);
         }},
        {"__proto__ keeps the prototype and the handler byte", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             ScriptObject* prototype = t.player->createScriptObject(4);
             prototype->setVariable(t.name("onLoad"), t.integer(1));
             t.player->setHandlerObjects(false);
             o->setProtoVariable(A::fromObjectPointer(prototype));
             EXPECT_EQ(o->prototype(), prototype);
             EXPECT_EQ(prototype->refCount(), 2u); // the variable and the field
             EXPECT_TRUE(t.player->hasHandlerObjects());
             EXPECT_EQ(variableFlags(o->findVariable(t.name("__proto__"))), kVarHidden | kVarPermanent);
             o->setVariable(t.name("__proto__"), t.integer(1));
             EXPECT_EQ(o->prototype(), nullptr);
             EXPECT_EQ(prototype->refCount(), 0u);
         }},
        {"__resolve holding an object sets flag 4, deletion clears it", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("__resolve"), t.integer(1));
             EXPECT_EQ(o->flags() & kObjectHasResolve, 0);
             o->setVariable(t.name("__resolve"), A::fromObjectPointer(t.player->createScriptObject(4)));
             EXPECT_EQ(o->flags() & kObjectHasResolve, kObjectHasResolve);
             EXPECT_NE(o->findResolveVariable(), nullptr);
             o->deleteVariable(t.name("__resolve"));
             EXPECT_EQ(o->flags() & kObjectHasResolve, 0);
         }},
        {"flag 256 goes with every store", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             ScriptVariable* slot = o->setVariable(t.name("h"), t.integer(1), kVarHiddenFrom6 | kVarHidden);
             EXPECT_EQ(variableFlags(slot), uint32_t(kVarHidden));
         }},
        {"version flags are kept by root 10", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             const uint32_t all = kVarVersion6 | kVarVersion7 | kVarVersion8 | kVarVersion9 | kVarVersion10;
             EXPECT_EQ(variableFlags(o->setVariable(t.name("v"), t.integer(1), all)), all);
             EXPECT_EQ(variableFlags(o->setVariable(t.name("v"), t.integer(2))), all);
         }},
        {"version flags above the root's are dropped by a plain set", 5, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             const uint32_t all = kVarVersion6 | kVarVersion7 | kVarVersion8 | kVarVersion9 | kVarVersion10;
             EXPECT_EQ(variableFlags(o->setVariable(t.name("v"), t.integer(1), all)), all);
             EXPECT_EQ(variableFlags(o->setVariable(t.name("v"), t.integer(2), kVarVersion8)),
                       uint32_t(kVarVersion8));
         }},
        {"root 8 keeps 4096 and drops 8192 and 16384", 8, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("v"), t.integer(1), kVarVersion8 | kVarVersion9 | kVarVersion10);
             EXPECT_EQ(variableFlags(o->setVariable(t.name("v"), t.integer(2))), uint32_t(kVarVersion8));
         }},
        {"a permanent variable is not deleted", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setVariable(t.name("p"), t.integer(1), kVarPermanent);
             EXPECT_FALSE(o->deleteVariable(t.name("p")));
             EXPECT_FALSE(o->deleteVariable(t.name("absent")));
             EXPECT_EQ(t.get(o, "p").intValue(), 1);
         }},
        {"bad names are refused", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             EXPECT_EQ(o->setVariable(A::fromStringRep(t.player->emptyString()), t.integer(1)), nullptr);
             EXPECT_EQ(o->setVariable(t.name(""), t.integer(1)), nullptr);
             EXPECT_EQ(o->setVariable(t.integer(3), t.integer(1)), nullptr);
             EXPECT_EQ(o->slotCount(), 0u);
         }},
        {"a slot with a property record but none found stops the content", 10, false,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             EXPECT_EQ(o->setVariable(t.name("watched"), t.integer(1), kVarHasRecord), nullptr);
             EXPECT_TRUE(t.player->contentError());
         }},
        {"the largest index saturates the length", 10, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             EXPECT_NE(o->setVariable(t.name("2147483647"), t.integer(1)), nullptr);
             EXPECT_EQ(o->arrayLength(), 2147483647);
         }},
        {"a huge length and back to 0 deletes by walking the table", 10, true,
         [](LegacyObjectsTest& t, ScriptObject* o) {
             o->setElement(0, t.integer(1));
             o->setElement(7, t.integer(2));
             o->setVariable(t.name("x"), t.integer(3));
             o->setVariable(t.name("length"), t.integer(2147483647));
             EXPECT_EQ(o->arrayLength(), 2147483647);
             const size_t interned = t.player->internedNames();
             o->setVariable(t.name("length"), t.integer(0));
             EXPECT_EQ(o->arrayLength(), 0);
             EXPECT_FALSE(t.has(o, "0"));
             EXPECT_FALSE(t.has(o, "7"));
             EXPECT_TRUE(t.has(o, "x"));
             EXPECT_LE(t.player->internedNames(), interned + 1); // no name per index
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->version = c.version;
        player->setContentError(false);
        ScriptObject* object = c.array ? player->createArray(4) : player->createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        c.run(*this, object);
    }
}

// A player whose bound fields and debugger hear of sets once it turns its
// hooks on (it has bound fields only then, as the hooks flag requires).
class HearingPlayer : public LegacyTestPlayer, public LegacyBoundFieldHost {
public:
    using LegacyTestPlayer::LegacyTestPlayer;
    LegacyBoundFieldHost* boundFieldHost() override { return this; }
    bool hasBoundTextFields() const override { return variableHooks(); }
    void refreshBoundTextFields(ScriptObject*, ScriptAtom) override { ++refreshed; }
    ScriptAtom boundTextFieldPath(ScriptObject*, ScriptAtom) override { return ScriptAtom::undefined(); }
    bool hasBinding(ScriptAtom) override { return false; }
    void recordBinding(ScriptAtom, BoundValueBox*) override {}
    void removeBinding(ScriptAtom) override {}
    void clearBoundTextFields(ScriptObject*, ScriptAtom) override {}
    void debuggerVariableChanged(ScriptObject*, ScriptVariable* slot) override { changed.push_back(slot); }
    int refreshed = 0;
    std::vector<ScriptVariable*> changed;
};

TEST_F(LegacyObjectsTest, SetsReachTheHooksOnlyWhileTheyAreOn) {
    HearingPlayer host(gc); // the collector's player from here on
    ScriptObject* object = host.createScriptObject(4);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    const A x = host.nameToAtom("x");
    ScriptVariable* slot = object->setVariable(x, integer(1));
    object->setVariable(x, integer(2)); // an existing plain variable
    EXPECT_EQ(object->findVariable(x)->value.intValue(), 2);
    EXPECT_EQ(host.refreshed, 0);
    EXPECT_TRUE(host.changed.empty());

    host.setVariableHooks(true);
    EXPECT_EQ(object->setVariable(x, integer(3)), slot);
    EXPECT_EQ(object->findVariable(x)->value.intValue(), 3);
    ScriptVariable* added = object->setVariable(host.nameToAtom("y"), integer(4));
    EXPECT_EQ(host.refreshed, 2);
    EXPECT_EQ(host.changed, (std::vector<ScriptVariable*>{slot, added}));
    ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

TEST_F(LegacyObjectsTest, ActivationMarkerFlagsStoredVariables) {
    ScriptObject* object = held();
    object->setActivationMarker(true);
    EXPECT_EQ(variableFlags(object->setVariable(name("local"), integer(1))), uint32_t(kVarActivation));
    player->setBuildingGlobalObject(true);
    EXPECT_EQ(variableFlags(object->setVariable(name("global"), integer(1))), 0u);
}

TEST_F(LegacyObjectsTest, TypedSettersInternTheirNames) {
    ScriptObject* object = held();
    EXPECT_TRUE(object->setStringVariable("s", "text"));
    EXPECT_TRUE(object->setNumberVariable("n", 2.5));
    EXPECT_TRUE(object->setBooleanVariable("b", true));
    EXPECT_TRUE(object->setValueVariable(name("v"), "value"));
    EXPECT_EQ(get(object, "s").asString()->length(), 4);
    EXPECT_EQ(get(object, "n").toNumberFast(), 2.5);
    EXPECT_EQ(get(object, "b").word(), 50u);
    EXPECT_EQ(get(object, "v").kind(), A::kString);
    EXPECT_FALSE(object->setStringVariable("", "x"));
    // Any value under a C-string name, interned as the lookups intern it.
    ScriptVariable* slot = object->setVariableByName("byName", integer(7));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(object->findVariable(name("byName")), slot);
    EXPECT_EQ(get(object, "byName").word(), integer(7).word());
}

TEST_F(LegacyObjectsTest, ElementOperationsOnArraysAndPlainObjects) {
    for (bool array : {true, false}) {
        SCOPED_TRACE(array ? "Array" : "plain object");
        ScriptObject* o = array ? player->createArray(4) : player->createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        for (int i = 0; i < 3; ++i) o->appendElement(integer(10 + i));
        EXPECT_EQ(o->arrayLength(), 3);
        A out = A::undefined();
        o->getElement(1, &out);
        EXPECT_EQ(out.intValue(), 11);
        out = integer(-1);
        o->getElement(3, &out); // past the length: untouched
        EXPECT_EQ(out.intValue(), -1);
        o->getElement(-1, &out);
        EXPECT_EQ(out.intValue(), -1);

        o->popElement(&out);
        EXPECT_EQ(out.intValue(), 12);
        EXPECT_FALSE(has(o, "2"));
        EXPECT_EQ(o->arrayLength(), array ? 2 : 3); // only Arrays shrink by themselves

        o->setArrayLength(2, true);
        o->shiftElements(2); // 10 11 -> _ _ 10 11
        EXPECT_EQ(o->arrayLength(), array ? 4 : 2);
        EXPECT_EQ(get(o, "2").intValue(), 10);
        EXPECT_EQ(get(o, "3").intValue(), 11);
        EXPECT_TRUE(has(o, "0"));
        EXPECT_EQ(get(o, "0"), A::undefined());
        o->setArrayLength(4, true);
        o->shiftElements(-3); // -> 11
        EXPECT_EQ(get(o, "0").intValue(), 11);
        EXPECT_EQ(o->arrayLength(), array ? 1 : 4);

        o->setElement(5, integer(55));
        o->moveElement(5, 0);
        EXPECT_EQ(get(o, "0").intValue(), 55);
        EXPECT_EQ(get(o, "5").intValue(), 55); // the source stays
        o->moveElement(9, 0);                  // an absent source moves undefined
        EXPECT_TRUE(has(o, "0"));
        EXPECT_EQ(get(o, "0"), A::undefined());
    }
    // The indexed fast path of a move.
    ScriptObject* big = held(16);
    for (int i = 0; i < 10; ++i) big->appendElement(integer(i));
    const uint32_t count = big->slotCount();
    big->moveElement(9, 2);
    EXPECT_EQ(big->slotCount(), count + 1);
    EXPECT_EQ(get(big, "2").intValue(), 9);
    A out = A::undefined();
    ScriptObject* empty = held();
    empty->popElement(&out);
    EXPECT_EQ(out, A::undefined());
}

// ---- Native block and destruction

int releases = 0;
uintptr_t releasedData = 0;

void countRelease(ScriptObject*, uintptr_t data) {
    ++releases;
    releasedData = data;
}

TEST_F(LegacyObjectsTest, TheNativeBlockBecomesPrivateOnlyOnAChange) {
    ScriptObject* object = held();
    EXPECT_TRUE(object->hasSharedNativeBlock());
    object->setNativeData(0);
    object->setSerializerIndex(-1);
    object->setNativeString(nullptr);
    object->setSoundPosition(5); // not a Sound
    object->setNativeAtom(A::undefined());
    EXPECT_TRUE(object->hasSharedNativeBlock());
    EXPECT_EQ(object->nativeBlock(), player->sharedNativeBlock());
    EXPECT_FALSE(object->isFunction());
    object->setNativeData(7);
    EXPECT_FALSE(object->hasSharedNativeBlock());
    EXPECT_EQ(object->nativeData(), 7u);
    EXPECT_EQ(player->sharedNativeBlock()->nativeData, 0u); // the shared block is untouched
    object->setNativeFunction([](LegacyPlayer&, LegacyNativeCall&) {});
    EXPECT_TRUE(object->isFunction());
}

__attribute__((noinline)) HXgc::GCWeakRef* objectWithValues(LegacyTestPlayer* player, ScriptObject* child,
                                                            const SecurityContext* context) {
    ScriptObject* object = player->createScriptObject(4);
    object->setSecurityContext(context);
    object->setVariable(player->nameToAtom("a"), ScriptAtom::fromObjectPointer(child));
    object->setVariable(player->nameToAtom("b"), ScriptAtom::fromObjectPointer(child));
    object->setProtoVariable(ScriptAtom::fromObjectPointer(child));
    object->setExtraAtom(ScriptAtom::fromObjectPointer(child));
    object->setNativeData(42);
    object->setNativeFinalizer(countRelease);
    return HXgc::GC::weakRefFor(object);
}

TEST_F(LegacyObjectsTest, DestructionRunsTheReleaseRoutineOnceAndReleasesEveryValue) {
    ScriptObject* child = held();
    auto* context = reinterpret_cast<const SecurityContext*>(&releases);
    releases = 0;
    HXgc::GCWeakRef* ref = objectWithValues(&*player, child, context);
    // The test's, two variables, "__proto__" and its field, the extra atom.
    EXPECT_EQ(child->refCount(), 6u);
    void* keep[1] = {ref};
    HXgc::GCRoot root(gc, keep, sizeof keep);
    HXgc::graph::wipeStack();
    gc->reapZeroCountTable(false);
    EXPECT_EQ(ref->referent(), nullptr);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(releasedData, 42u);
    // The routine ran with the object's context current, which was then
    // given back.
    ASSERT_EQ(player->contextsEntered.size(), 2u);
    EXPECT_EQ(player->contextsEntered[0], context);
    EXPECT_EQ(player->contextsEntered[1], nullptr);
    EXPECT_EQ(child->refCount(), 1u); // only the test's own reference
    collect();
    EXPECT_EQ(releases, 1);
}

TEST_F(LegacyObjectsTest, ObjectsOfOldContentLeaveTheZeroCountTable) {
    player->contextVersion = 8;
    EXPECT_FALSE(player->createScriptObject(4)->inTable());
    player->contextVersion = 9;
    EXPECT_TRUE(player->createScriptObject(4)->inTable());
    // Debugger ids count per player.
    const uint32_t id = player->createScriptObject(4)->debuggerId();
    EXPECT_EQ(player->createScriptObject(4)->debuggerId(), id + 1);
}

TEST_F(LegacyObjectsTest, AnInitObjectGoesToDisplayPropertiesAndVariables) {
    struct TimelinePlayer : LegacyTestPlayer {
        using LegacyTestPlayer::LegacyTestPlayer;
        void setDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom value) override {
            set.push_back({timeline, index, value.intValue()});
        }
        void timelineObjectGone(ScriptThread* timeline, ScriptObject*) override { gone.push_back(timeline); }
        struct Set {
            ScriptThread* timeline;
            int32_t index;
            int32_t value;
        };
        std::vector<Set> set;
        std::vector<ScriptThread*> gone;
    };
    player.reset();
    TimelinePlayer timelinePlayer(gc);
    auto* timeline = reinterpret_cast<ScriptThread*>(0x80);
    DisplayScriptObject* clip = DisplayScriptObject::create(timeline, &timelinePlayer);
    ScriptObject* init = timelinePlayer.createScriptObject(4);
    init->setVariable(timelinePlayer.nameToAtom("_x"), A::fromInt(30, gc));
    init->setVariable(timelinePlayer.nameToAtom("label"), A::fromInt(5, gc));
    init->setVariable(timelinePlayer.nameToAtom("secret"), A::fromInt(6, gc), kVarHidden);
    applyInitObject(clip, init);
    ASSERT_EQ(timelinePlayer.set.size(), 1u);
    EXPECT_EQ(timelinePlayer.set[0].timeline, timeline);
    EXPECT_EQ(timelinePlayer.set[0].value, 30);
    ScriptVariable* label = clip->findVariable(timelinePlayer.nameToAtom("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->value.intValue(), 5);
    EXPECT_EQ(clip->findVariable(timelinePlayer.nameToAtom("secret")), nullptr);
    EXPECT_EQ(clip->findVariable(timelinePlayer.nameToAtom("_x")), nullptr);
    HXgc::graph::wipeStack();
    gc->reapZeroCountTable(false);
    EXPECT_EQ(timelinePlayer.gone, std::vector<ScriptThread*>{timeline});
}

} // namespace
} // namespace player
