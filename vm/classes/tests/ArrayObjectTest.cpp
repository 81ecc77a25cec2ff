// Arrays: the sparse rule, dense runs under pushes and in-order writes, the
// moves to the sparse store and that it is final, length changes, holes,
// indexes at and beyond 2^32 - 2, enumeration, the fast paths, the
// semi-sealed and element-less subclasses, and a model check against a map
// under a collector that collects often.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/classes/AotVectorAccess.h"
#include "vm/classes/tests/ClassesFixture.h"
#include "vm/core/String.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ArgTypeDescriptor.h"

namespace qvmplus::classes_test {
namespace {

class ArrayTest : public ClassesTest {
protected:
    Atom i(int32_t v) { return core->intToAtom(v); }
    // The array, kept alive by the test's root segment.
    ArrayObject* keep(ArrayObject* a, int slot = 0) {
        held.scratch[slot] = a;
        return a;
    }
    double number(Atom a) { return core->atomToNumber(a); }
};

TEST_F(ArrayTest, SparseRule) {
    struct Row {
        uint32_t n, u;
        bool sparse;
    };
    const Row rows[] = {
        {33, 7, true},
        {33, 8, false},
        {32, 0, false},
        {1, 0, false},
        {0, 0, false},
        {41, 2, true},
        {100, 24, false},
        {100, 23, true},
        {0x80000000u, 0x80000000u, true},
        {0x7FFFFFFFu, 0x1FFFFFFFu, false},
    };
    for (const Row& r : rows) EXPECT_EQ(ArrayObject::shouldBeSparse(r.n, r.u), r.sparse) << r.n << " " << r.u;
}

TEST_F(ArrayTest, StaysDenseUnderPushesAndInOrderWrites) {
    ArrayObject* a = keep(newArray());
    for (int32_t k = 0; k < 500; k++) {
        const Atom v = i(k);
        EXPECT_EQ(a->push(&v, 1), uint32_t(k + 1));
    }
    // The run's storage counts in the object's size.
    EXPECT_GE(a->memorySize(), newArray()->memorySize() + 500 * sizeof(Atom));
    ArrayObject* b = keep(newArray(), 1);
    for (uint32_t k = 0; k < 500; k++) b->setPropertyByIndex(k, i(int32_t(k)));
    for (ArrayObject* x : {a, b}) {
        EXPECT_TRUE(x->isDense());
        EXPECT_EQ(x->denseStart(), 0);
        EXPECT_EQ(x->denseUsed(), 500u);
        EXPECT_EQ(x->getArrayLength(), 500u);
        EXPECT_EQ(x->getPropertyByIndex(499), i(499));
    }
    // Writing downwards from 5 grows the run down.
    ArrayObject* c = keep(newArray(), 2);
    c->setPropertyByIndex(5, i(5));
    EXPECT_EQ(c->denseStart(), 5);
    EXPECT_EQ(c->denseLength(), 1u);
    EXPECT_EQ(c->getArrayLength(), 6u);
    for (int32_t k = 4; k >= 0; k--) c->setPropertyByIndex(uint32_t(k), i(k));
    EXPECT_TRUE(c->isDense());
    EXPECT_EQ(c->denseStart(), 0);
    for (int32_t k = 0; k <= 5; k++) EXPECT_EQ(c->getPropertyByIndex(uint32_t(k)), i(k));
}

TEST_F(ArrayTest, RestWordsOfACallSiteCopyTheDenseRun) {
    ArrayObject* a = keep(newArray());
    const Atom values[] = {i(1), nullObjectAtom, i(3)};
    a->push(values, 3);
    EXPECT_EQ(aotRestArgCount(nullptr, a), 3u);
    Atom* copy = aotRestArgAtoms(nullptr, a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<Atom>(copy, copy + 3), std::vector<Atom>(values, values + 3));
    // A copy: a later write leaves it alone.
    a->setPropertyByIndex(0, i(9));
    EXPECT_EQ(copy[0], i(1));
    // No extra arguments: {null, 0}.
    ArrayObject* empty = keep(newArray(), 1);
    EXPECT_EQ(aotRestArgCount(nullptr, empty), 0u);
    EXPECT_EQ(aotRestArgAtoms(nullptr, empty), nullptr);
    EXPECT_EQ(aotRestArgCount(nullptr, nullptr), 0u);
    EXPECT_EQ(aotRestArgAtoms(nullptr, nullptr), nullptr);

    // The rest and `arguments` arrays of generic calls are Arrays too.
    RestArrayFactory make = installedRestArrayFactory();
    ASSERT_NE(make, nullptr);
    ScriptObject* rest = make(toplevel(), values, 3);
    ASSERT_NE(rest, nullptr);
    ArrayObject* restArray = keep(rest->asArrayObject(), 2);
    ASSERT_NE(restArray, nullptr);
    EXPECT_EQ(restArray->getArrayLength(), 3u);
    EXPECT_EQ(restArray->getPropertyByIndex(2), i(3));
}

TEST_F(ArrayTest, GoesSparseByTheRuleAndStaysSparse) {
    ArrayObject* a = keep(newArray());
    a->setPropertyByIndex(40, i(40));
    EXPECT_TRUE(a->isDense()); // a run of one entry
    a->setPropertyByIndex(0, i(0));
    EXPECT_TRUE(a->isSparse()); // N 41 > 4 * 2 + 4
    EXPECT_EQ(a->getPropertyByIndex(40), i(40));
    EXPECT_EQ(a->getPropertyByIndex(0), i(0));
    EXPECT_EQ(a->getArrayLength(), 41u);
    // Emptied, refilled in order: still sparse.
    a->setArrayLength(0);
    EXPECT_FALSE(a->hasPropertyByIndex(0));
    for (int32_t k = 0; k < 10; k++) a->push(&(const Atom&)i(k), 1);
    EXPECT_TRUE(a->isSparse());
    EXPECT_EQ(a->getPropertyByIndex(9), i(9));

    // A gap after the run: 33 entries with 7 used go sparse, with 8 stay.
    ArrayObject* b = keep(newArray(), 1);
    for (uint32_t k = 0; k < 6; k++) b->setPropertyByIndex(k, i(1));
    b->setPropertyByIndex(32, i(1)); // N 33, U 7
    EXPECT_TRUE(b->isSparse());
    ArrayObject* c = keep(newArray(), 2);
    for (uint32_t k = 0; k < 7; k++) c->setPropertyByIndex(k, i(1));
    c->setPropertyByIndex(32, i(1)); // N 33, U 8
    EXPECT_TRUE(c->isDense());
    // A delete that leaves the run too empty.
    c->deletePropertyByIndex(0); // N 33, U 7
    EXPECT_TRUE(c->isSparse());
    EXPECT_EQ(c->getPropertyByIndex(32), i(1));
    ArrayObject* d = keep(newArray(), 3);
    for (uint32_t k = 0; k < 100; k++) d->setPropertyByIndex(k, i(1));
    for (uint32_t k = 0; k < 77; k++) d->deletePropertyByIndex(k);
    EXPECT_TRUE(d->isSparse()); // N 100, U 23
    EXPECT_EQ(d->getArrayLength(), 100u);
    EXPECT_EQ(d->getPropertyByIndex(99), i(1));
    EXPECT_FALSE(d->hasPropertyByIndex(76));
    // Raising the length of a run too far.
    ArrayObject* e = keep(newArray(), 4);
    e->setPropertyByIndex(0, i(0));
    e->setArrayLength(1000);
    EXPECT_TRUE(e->isSparse());
    EXPECT_EQ(e->getPropertyByIndex(0), i(0));
}

TEST_F(ArrayTest, LargeIndexes) {
    ArrayObject* a = keep(newArray());
    // 2^32 - 1 is no index: a plain property, the length does not change.
    // By name it leaves the run alone; by index it takes the element path,
    // which stores every element at 2^31 or beyond sparsely.
    a->setPropertyByName(name("4294967295"), i(0));
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(a->getArrayLength(), 0u);
    a->setPropertyByIndex(4294967295u, i(1));
    EXPECT_EQ(a->getArrayLength(), 0u);
    EXPECT_TRUE(a->isSparse());
    EXPECT_EQ(a->getPropertyByName(name("4294967295")), i(1));
    // 2^32 - 2 is the last index.
    a->setPropertyByName(name("4294967294"), i(2));
    EXPECT_TRUE(a->isSparse());
    EXPECT_EQ(a->getArrayLength(), 4294967295u);
    EXPECT_EQ(a->getPropertyByIndex(4294967294u), i(2));
    EXPECT_EQ(number(a->getPropertyByName(name("length"))), 4294967295.0);
    // Lowering the length drops the index, not the plain property.
    a->setArrayLength(10);
    EXPECT_FALSE(a->hasPropertyByIndex(4294967294u));
    EXPECT_EQ(a->getPropertyByName(name("4294967295")), i(1));

    ArrayObject* b = keep(newArray(), 1);
    b->setPropertyByIndex(0, i(0));
    b->setPropertyByIndex(2147483648u, i(9));
    EXPECT_TRUE(b->isSparse());
    EXPECT_EQ(b->getArrayLength(), 2147483649u);
    EXPECT_EQ(number(b->getPropertyByName(name("length"))), 2147483649.0);
    EXPECT_EQ(b->getPropertyByIndex(2147483648u), i(9));
    EXPECT_EQ(b->getPropertyByIndex(0), i(0));
    // Non-canonical names are plain properties.
    b->setPropertyByName(name("007"), i(7));
    EXPECT_EQ(b->getArrayLength(), 2147483649u);
    EXPECT_FALSE(b->hasPropertyByIndex(7));
}

TEST_F(ArrayTest, LengthHolesPopAndReverse) {
    ArrayObject* a = keep(newArray());
    a->setArrayLength(10);
    EXPECT_EQ(a->denseLength(), 0u);
    a->setPropertyByIndex(3, name("v"));
    EXPECT_EQ(a->denseStart(), 3);
    EXPECT_EQ(a->getArrayLength(), 10u);
    EXPECT_EQ(a->pop(), undefinedAtom);
    EXPECT_EQ(a->getArrayLength(), 9u);
    EXPECT_EQ(a->getPropertyByIndex(3), name("v"));

    ArrayObject* b = keep(newArray(), 1);
    b->setArrayLength(10);
    b->setPropertyByIndex(3, name("v"));
    ASSERT_TRUE(b->tryReverse());
    EXPECT_EQ(b->getPropertyByIndex(6), name("v"));
    EXPECT_FALSE(b->hasPropertyByIndex(3));

    // Truncation releases entries; growing adds holes.
    ArrayObject* c = keep(newArray(), 2);
    for (int32_t k = 0; k < 8; k++) c->push(&(const Atom&)i(k), 1);
    c->setPropertyByName(name("length"), i(3));
    EXPECT_EQ(c->getArrayLength(), 3u);
    EXPECT_EQ(c->denseUsed(), 3u);
    EXPECT_EQ(c->getPropertyByIndex(3), undefinedAtom);
    c->setArrayLength(6);
    EXPECT_FALSE(c->hasPropertyByIndex(4));
    EXPECT_EQ(c->getPropertyByIndex(2), i(2));
    // Holes show what the prototype has.
    arrayClass()->prototype()->setPropertyByIndex(4, name("proto"));
    EXPECT_EQ(c->getPropertyByIndex(4), name("proto"));
    EXPECT_FALSE(c->hasPropertyByIndex(4));
    arrayClass()->prototype()->deletePropertyByIndex(4);

    // Deleting the last used entry empties the run; the length stays.
    ArrayObject* d = keep(newArray(), 3);
    d->setPropertyByIndex(7, i(7));
    EXPECT_TRUE(d->deletePropertyByIndex(7));
    EXPECT_EQ(d->denseLength(), 0u);
    EXPECT_EQ(d->denseStart(), 0);
    EXPECT_EQ(d->getArrayLength(), 8u);

    // Push onto a run that ends below the length fills the gap with holes.
    ArrayObject* e = keep(newArray(), 4);
    e->push(&(const Atom&)i(0), 1);
    e->setArrayLength(5);
    e->push(&(const Atom&)i(5), 1);
    EXPECT_TRUE(e->isDense());
    EXPECT_EQ(e->getArrayLength(), 6u);
    EXPECT_EQ(e->getPropertyByIndex(5), i(5));
    EXPECT_FALSE(e->hasPropertyByIndex(3));
    EXPECT_EQ(e->denseUsed(), 2u);

    // Pop of a sparse array.
    ArrayObject* f = keep(newArray(), 5);
    f->setPropertyByIndex(100, i(100));
    f->setPropertyByIndex(0, i(0));
    ASSERT_TRUE(f->isSparse());
    EXPECT_EQ(f->pop(), i(100));
    EXPECT_EQ(f->pop(), undefinedAtom);
    EXPECT_EQ(f->getArrayLength(), 99u);
}

TEST_F(ArrayTest, NamesAndNumbers) {
    ArrayObject* a = keep(newArray());
    a->setPropertyByName(name("2"), i(2));
    EXPECT_EQ(a->getPropertyByIndex(2), i(2));
    EXPECT_TRUE(a->hasPropertyByName(name("2")));
    EXPECT_TRUE(a->isEnumerableByName(name("2")));
    ArrayObject::setIntProperty(a, -1, i(-1));
    EXPECT_EQ(a->getPropertyByName(name("-1")), i(-1));
    EXPECT_EQ(ArrayObject::getIntProperty(a, -1), i(-1));
    EXPECT_EQ(a->getArrayLength(), 3u);
    ArrayObject::setDoubleProperty(a, 1.5, i(15));
    EXPECT_EQ(a->getPropertyByName(name("1.5")), i(15));
    ArrayObject::setDoubleProperty(a, 1.0, i(1));
    EXPECT_EQ(ArrayObject::getDoubleProperty(a, 1.0), i(1));
    EXPECT_EQ(a->getPropertyByIndex(1), i(1));
    EXPECT_EQ(a->getArrayLength(), 3u);
    EXPECT_TRUE(a->deletePropertyByName(name("2")));
    EXPECT_FALSE(a->hasPropertyByIndex(2));
    EXPECT_EQ(a->getLength(), 3u);
    a->setLength(1);
    EXPECT_EQ(a->getPropertyByName(name("length")), core->uintToAtom(1));
}

// The indexes and values an enumeration gives, with the named keys as -1.
std::map<int64_t, Atom> enumerate(QvmCore* core, ScriptObject* o) {
    std::map<int64_t, Atom> out;
    for (int32_t k = o->enumNextIndex(0); k; k = o->enumNextIndex(k)) {
        const Atom n = o->enumName(k);
        int64_t index = -1;
        if (atomIsIntptr(n)) index = atomGetInt(n);
        uint32_t u;
        if (atomIsString(n) && static_cast<String*>(atomPtr(n))->toArrayIndex(u)) index = u;
        if (atomKind(n) == kDoubleType) index = int64_t(core->atomToNumber(n));
        out[index] = o->enumValue(k);
    }
    return out;
}

TEST_F(ArrayTest, Enumeration) {
    ArrayObject* a = keep(newArray());
    a->setPropertyByIndex(2, i(2));
    a->setPropertyByIndex(4, i(4));
    a->setPropertyByName(name("x"), i(-1));
    EXPECT_EQ(enumerate(core, a), (std::map<int64_t, Atom>{{-1, i(-1)}, {2, i(2)}, {4, i(4)}}));
    a->setPropertyByIndex(300000000u, i(3));
    ASSERT_TRUE(a->isSparse());
    EXPECT_EQ(enumerate(core, a),
              (std::map<int64_t, Atom>{{-1, i(-1)}, {2, i(2)}, {4, i(4)}, {300000000, i(3)}}));
}

TEST_F(ArrayTest, FastPaths) {
    ArrayObject* a = keep(newArray());
    for (int32_t k = 0; k < 4; k++) a->push(&(const Atom&)i(k), 1);
    Atom out = 0;
    ASSERT_TRUE(a->tryShift(&out));
    EXPECT_EQ(out, i(0));
    EXPECT_EQ(a->getArrayLength(), 3u);
    EXPECT_EQ(a->getPropertyByIndex(0), i(1));
    const Atom front[2] = {name("a"), name("b")};
    EXPECT_EQ(a->unshift(front, 2), 5u);
    EXPECT_EQ(a->getPropertyByIndex(0), name("a"));
    EXPECT_EQ(a->getPropertyByIndex(4), i(3));

    ArrayObject* b = keep(newArray(), 1);
    b->setArrayLength(2);
    b->push(&(const Atom&)i(9), 1); // [hole, hole, 9]
    ASSERT_TRUE(a->tryConcat(b));
    EXPECT_EQ(a->getArrayLength(), 8u);
    EXPECT_EQ(a->getPropertyByIndex(7), i(9));
    EXPECT_FALSE(a->hasPropertyByIndex(5));
    EXPECT_EQ(a->denseUsed(), 6u);

    ArrayObject* values = keep(arrayClass()->newArrayFromAtoms(front, 2), 2);
    EXPECT_EQ(values->denseUsed(), 2u);
    ArrayObject* removed = a->trySplice(1, 2, 3, values, 0);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->getArrayLength(), 3u);
    EXPECT_EQ(removed->getPropertyByIndex(0), name("b"));
    EXPECT_EQ(removed->getPropertyByIndex(2), i(2));
    EXPECT_EQ(a->getArrayLength(), 7u);
    EXPECT_EQ(a->getPropertyByIndex(1), name("a"));
    EXPECT_EQ(a->getPropertyByIndex(2), name("b"));
    EXPECT_EQ(a->getPropertyByIndex(3), i(3));
    // Outside the run: no fast path.
    EXPECT_EQ(a->trySplice(20, 0, 1, values, 0), nullptr);

    ArrayObject* c = keep(newArray(), 3);
    c->push(&(const Atom&)i(5), 1);
    ASSERT_TRUE(c->tryUnshiftArray(values));
    EXPECT_EQ(c->getArrayLength(), 3u);
    EXPECT_EQ(c->getPropertyByIndex(0), name("a"));
    EXPECT_EQ(c->getPropertyByIndex(2), i(5));

    // Sparse unshift moves everything up; holes become undefined.
    ArrayObject* d = keep(newArray(), 4);
    d->setPropertyByIndex(0, i(0));
    d->setPropertyByIndex(50, i(50));
    ASSERT_TRUE(d->isSparse());
    EXPECT_FALSE(d->tryShift(&out));
    EXPECT_EQ(d->unshift(front, 1), 52u);
    EXPECT_EQ(d->getPropertyByIndex(0), name("a"));
    EXPECT_EQ(d->getPropertyByIndex(1), i(0));
    EXPECT_EQ(d->getPropertyByIndex(51), i(50));
    EXPECT_TRUE(d->hasPropertyByIndex(10));

    Atom* copy = values->copyDenseValues();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[1], name("b"));
    EXPECT_EQ(newArray()->copyDenseValues(), nullptr);
}

// Compiled code's element fast paths take an Array by the builtin type its
// method table carries: an exact Array, never a subclass's instance or a
// plain Object, which go to the general paths.
TEST_F(ArrayTest, CompiledCodeFastPathsTakeExactArraysOnly) {
    ArrayObject* a = keep(newArray());
    const Atom v = i(7);
    a->push(&v, 1);
    auto* sealed = static_cast<ArrayObject*>(instance(kSealedListClass));
    keep(sealed, 1);
    sealed->push(&v, 1);
    ScriptObject* plain = objectClass()->newObject();
    held.scratch[2] = plain;
    for (ScriptObject* o : {static_cast<ScriptObject*>(a), static_cast<ScriptObject*>(sealed), plain})
        EXPECT_EQ(o->vtable()->builtinType(), o->traits()->builtinType);
    EXPECT_EQ(a->vtable()->builtinType(), BUILTIN_array);

    Atom out = 0;
    uint32_t length = 0;
    EXPECT_TRUE(aotArrayRead(a, 0, out));
    EXPECT_EQ(out, v);
    EXPECT_TRUE(aotArrayWrite(a, 0, i(8)));
    EXPECT_EQ(a->getPropertyByIndex(0), i(8));
    EXPECT_TRUE(aotArrayLength(a, length));
    EXPECT_EQ(length, 1u);
    EXPECT_FALSE(aotArrayRead(a, 1, out)); // past the run

    for (ScriptObject* o : {static_cast<ScriptObject*>(sealed), plain, static_cast<ScriptObject*>(nullptr)}) {
        out = 0;
        EXPECT_FALSE(aotArrayRead(o, 0, out));
        EXPECT_EQ(out, 0u);
        EXPECT_FALSE(aotArrayWrite(o, 0, i(9)));
        EXPECT_FALSE(aotArrayLength(o, length));
    }
    EXPECT_EQ(sealed->denseLength(), 1u);
}

TEST_F(ArrayTest, FromTypedVariableLists) {
    using D = ArgTypeDescriptor;
    MethodEnv* env = envOf(kPtClass, "who");
    String* s = core->internStaticLatin1("s");
    const uint64_t args[4] = {uint64_t(uint32_t(-3)), std::bit_cast<uint64_t>(2.5), 1,
                              reinterpret_cast<uint64_t>(s)};
    ArrayObject* a = keep(arrayClass()->newArrayFromNativeArgs(
        env, args, D::make({D::kInt, D::kNumber, D::kBoolean, D::kString})));
    EXPECT_EQ(a->getArrayLength(), 4u);
    EXPECT_EQ(a->denseUsed(), 4u);
    EXPECT_EQ(a->getPropertyByIndex(0), i(-3));
    EXPECT_EQ(number(a->getPropertyByIndex(1)), 2.5);
    EXPECT_EQ(a->getPropertyByIndex(2), trueAtom);
    EXPECT_EQ(a->getPropertyByIndex(3), name("s"));
    // The byte-string form, for longer lists: nine untyped values.
    std::vector<uint64_t> many;
    for (int32_t k = 0; k < 9; k++) many.push_back(i(k));
    const uint8_t codes[] = {0xAA, 0xAA, 0xAA, 0xAA, 0xA0};
    ArrayObject* b = keep(arrayClass()->newArrayFromNativeArgs(env, many.data(), codes), 1);
    EXPECT_EQ(b->getArrayLength(), 9u);
    EXPECT_EQ(b->getPropertyByIndex(8), i(8));
    EXPECT_EQ(keep(arrayClass()->newArrayFromNativeArgs(env, nullptr, 0u), 2)->getArrayLength(), 0u);
}

TEST_F(ArrayTest, PopThroughTheNativeTable) {
    ArrayObject* a = keep(newArray());
    a->push(&(const Atom&)i(1), 1);
    a->push(&(const Atom&)i(2), 1);
    MethodEnv* pop = envOf(kArrayClass, "pop");
    EXPECT_EQ(execMgr()->callWithArgs(pop, a->atom(), 0, nullptr), i(2));
    EXPECT_EQ(a->getArrayLength(), 1u);
    // The Array class called as a function constructs.
    Atom argv[1] = {undefinedAtom};
    const Atom made = arrayClass()->call(0, argv);
    ASSERT_TRUE(atomIsObject(made));
    EXPECT_NE(static_cast<ScriptObject*>(atomPtr(made))->asArrayObject(), nullptr);
}

TEST_F(ArrayTest, SemiSealedRefusals) {
    auto* s = static_cast<ArrayObject*>(instance(kSealedListClass));
    keep(s);
    ASSERT_NE(dynamic_cast<SemiSealedArrayObject*>(s), nullptr);
    EXPECT_EQ(s->denseStart(), 0);
    const Atom v = name("v");
    EXPECT_EQ(s->push(&v, 1), 1u); // the run takes it
    EXPECT_EQ(s->denseLength(), 1u);
    // By index or name only the prototype chain answers; a miss is the
    // sealed object's ReferenceError.
    EXPECT_EQ(raisedId([&] { s->getPropertyByIndex(0); }), 1069);
    EXPECT_EQ(s->getPropertyByIndex(987654321), undefinedAtom); // never interned
    EXPECT_FALSE(s->hasPropertyByIndex(0));
    EXPECT_FALSE(s->hasPropertyByName(name("0")));
    EXPECT_FALSE(s->deletePropertyByIndex(0));
    EXPECT_FALSE(s->deletePropertyByName(name("0")));
    EXPECT_FALSE(s->isEnumerableByName(name("0")));
    arrayClass()->prototype()->setPropertyByIndex(0, name("proto"));
    EXPECT_EQ(s->getPropertyByIndex(0), name("proto"));
    arrayClass()->prototype()->deletePropertyByIndex(0);
    EXPECT_EQ(raisedMessage([&] { s->setPropertyByIndex(0, v); }),
              "Error #1056: Cannot create property 0 on SealedList.");
    EXPECT_EQ(raisedId([&] { s->setPropertyByName(name("x"), v); }), 1056);
    EXPECT_EQ(raisedId([&] { s->setEnumerableByName(name("x"), false); }), 1056);
    EXPECT_EQ(raisedId([&] { s->getPropertyByName(name("missing")); }), 1069);
    s->setArrayLength(0);
    EXPECT_EQ(s->getArrayLength(), 1u);
    ArrayObject* values = keep(newArray(), 1);
    EXPECT_EQ(raisedId([&] { s->trySplice(0, 0, 1, values, 0); }), 1069);
    ArrayObject* none = s->trySplice(1, 0, 0, values, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getArrayLength(), 0u);
    // A concatenation that would need the sparse store it cannot have.
    ArrayObject* holey = keep(newArray(), 3);
    holey->setPropertyByIndex(99, v);
    EXPECT_FALSE(s->tryConcat(holey));
    EXPECT_TRUE(s->isDense());
    EXPECT_EQ(s->getArrayLength(), 1u);
    Atom out = 0;
    EXPECT_EQ(s->pop(), v);

    // A non-dynamic subclass in new content holds no elements at all.
    auto* f = static_cast<ArrayObject*>(instance(kFixedListClass));
    keep(f, 2);
    EXPECT_EQ(f->denseStart(), ArrayObject::kNoElements);
    EXPECT_EQ(raisedId([&] { f->push(&v, 1); }), 1056);
    EXPECT_EQ(raisedId([&] { f->setPropertyByIndex(3, v); }), 1056);
    f->setArrayLength(5);
    EXPECT_EQ(f->getArrayLength(), 0u);
    EXPECT_FALSE(f->tryShift(&out));
}

// ---- The model check

class ArrayModelTest : public ArrayTest {
protected:
    // A collector that runs a full collection on every allocation.
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.mode = HXgc::kGCModeGreedy;
        return config;
    }
    // A value that names its tag: an integer, a boxed double, a new string or
    // an object with the tag in a property, so a value the array let the
    // collector take reads back wrong.
    Atom valueOf(int32_t tag) {
        switch (tag % 4) {
        case 0:
            return i(tag);
        case 1:
            return num(tag + 0.5);
        case 2:
            return core->stringFromLatin1(("v" + std::to_string(tag)).c_str(), -1)->atom();
        default: {
            ScriptObject* o = objectClass()->newObject();
            o->setPropertyByName(name("t"), i(tag));
            return o->atom();
        }
        }
    }
    int64_t tagOf(Atom a) {
        if (a == undefinedAtom) return -1;
        if (atomIsIntptr(a)) return atomGetInt(a);
        if (atomKind(a) == kDoubleType) return int64_t(core->atomToNumber(a) - 0.5);
        if (atomIsString(a)) return std::stoll(text(static_cast<String*>(atomPtr(a))).substr(1));
        if (atomIsObject(a))
            return atomGetInt(static_cast<ScriptObject*>(atomPtr(a))->getPropertyByName(name("t")));
        return -2;
    }
};

TEST_F(ArrayModelTest, AgreesWithAMapUnderRandomOperations) {
    std::mt19937 rng(20261217);
    const uint32_t collectionsBefore = gc->collectionsCompleted;
    int explicitCollections = 0;
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        ArrayObject* a = keep(newArray());
        std::map<uint32_t, int32_t> model;
        uint32_t length = 0;
        bool wentSparse = false;
        int32_t nextTag = 0;
        // Most indexes lie close together; some far away or past 2^28.
        auto pickIndex = [&]() -> uint32_t {
            const uint32_t r = rng() % 100;
            if (r < 80) return rng() % (round < 3 ? 64 : 400);
            if (r < 95) return rng() % 2000;
            if (r < 98) return 0x10000000u + rng() % 8;
            return 0x80000000u + rng() % 8;
        };
        for (int op = 0; op < 1500; op++) {
            const uint32_t kind = rng() % 100;
            if (kind < 45) {
                const uint32_t index = pickIndex();
                const int32_t tag = nextTag++;
                a->setPropertyByIndex(index, valueOf(tag));
                model[index] = tag;
                if (index >= length) length = index + 1;
            } else if (kind < 60) {
                const uint32_t index = pickIndex();
                a->deletePropertyByIndex(index);
                model.erase(index);
            } else if (kind < 75 && length < 0x7FFFFFF0u) {
                const int32_t tag = nextTag++;
                const Atom v = valueOf(tag);
                EXPECT_EQ(a->push(&v, 1), length + 1);
                model[length++] = tag;
            } else if (kind < 85) {
                const Atom v = a->pop();
                if (length) {
                    auto it = model.find(length - 1);
                    EXPECT_EQ(tagOf(v), it == model.end() ? -1 : it->second);
                    if (it != model.end()) model.erase(it);
                    length--;
                } else {
                    EXPECT_EQ(v, undefinedAtom);
                }
            } else if (kind < 95) {
                const uint32_t n =
                    rng() % 3 == 0 ? length / 2 : std::min<uint64_t>(length + rng() % 40, 0xFFFFFFFFu);
                a->setArrayLength(n);
                model.erase(model.lower_bound(n), model.end());
                length = n;
            } else {
                collectFromRoots();
                explicitCollections++;
            }
            wentSparse = wentSparse || a->isSparse();
            ASSERT_FALSE(wentSparse && !a->isSparse()) << "dense again at op " << op;
            ASSERT_EQ(a->getArrayLength(), length) << "op " << op;
            if (op % 10 == 0 || op > 1490) {
                for (auto& [index, tag] : model) {
                    ASSERT_TRUE(a->hasPropertyByIndex(index)) << index << " op " << op;
                    ASSERT_EQ(tagOf(a->getPropertyByIndex(index)), tag) << index << " op " << op;
                }
                for (int probe = 0; probe < 20; probe++) {
                    const uint32_t index = pickIndex();
                    if (model.count(index)) continue;
                    ASSERT_FALSE(a->hasPropertyByIndex(index)) << index << " op " << op;
                    ASSERT_EQ(a->getPropertyByIndex(index), undefinedAtom);
                }
            }
        }
        // Enumeration gives exactly the model's indexes, in no particular order.
        std::set<int64_t> seen;
        for (auto& [index, value] : enumerate(core, a)) {
            seen.insert(index);
            EXPECT_EQ(tagOf(value), model.at(uint32_t(index)));
        }
        std::set<int64_t> expected;
        for (auto& [index, tag] : model) expected.insert(index);
        EXPECT_EQ(seen, expected);
        if (round >= 3) {
            EXPECT_TRUE(wentSparse);
        }
    }
    // The collector also ran on its own, between the operations.
    EXPECT_GT(gc->collectionsCompleted - collectionsBefore, uint32_t(explicitCollections));
}

} // namespace
} // namespace qvmplus::classes_test
