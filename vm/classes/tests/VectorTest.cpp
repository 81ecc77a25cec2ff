// Typed vectors: names and indexes with and without the range-error switch,
// coercion per family, bounds, growth and length, enumeration, the Number
// index entry points; type application and its cache, construction,
// conversion; the instance and static natives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/tests/ClassesFixtureSupport.h"
#include "vm/classes/tests/VectorWorld.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/runtime/AotPropertyAccess.h"

namespace qvmplus::vector_test {
namespace {

class VectorTest : public classes_world_support::WorldTest<VectorWorld> {
protected:
    // Content version 1 has the vector range-error switch off, later ones on.
    void rangeSwitch(bool on) { core->defaultCompatibilityFlags()->initForVersion(on ? 13 : 1); }

    void collectFromRoots() {
        testing::scrubStack();
        gc->collect(false, true);
    }

    template <class V>
    V* keep(V* v, int slot) {
        held.scratch[slot] = v;
        return v;
    }
    IntVectorObject* ints(std::initializer_list<int32_t> values, int slot = 0) {
        IntVectorObject* v = keep(intVectors()->newVector(), slot);
        for (int32_t x : values) v->setAt(v->getVectorLength(), x);
        return v;
    }
    ObjectVectorObject* objects(std::initializer_list<Atom> values, int slot = 0) {
        ObjectVectorObject* v = keep(objectVectors()->newVector(), slot);
        for (Atom x : values) v->setPropertyByIndex(v->getVectorLength(), x);
        return v;
    }
    // The class Vector.<c>, applied as compiled code applies it.
    ClassClosure* applied(Atom type) {
        Atom argv[1] = {type};
        return QvmCore::atomToScriptObject(toplevel()->applyTypeArgs(vectorClass()->atom(), 1, argv))
            ->asClassClosure();
    }
    // Elements as text, comma separated ("null" for null, "obj" for an
    // object).
    std::string show(ScriptObject* v) {
        std::string out;
        for (uint32_t i = 0, n = v->getLength(); i < n; i++) {
            const Atom e = v->getPropertyByIndex(i);
            out += (i ? "," : "") + (e == nullObjectAtom ? std::string("null")
                                     : atomIsObject(e)   ? std::string("obj")
                                                         : text(core->atomToString(e)));
        }
        return out;
    }
    Atom construct(ClassClosure* c, std::vector<Atom> args) {
        args.insert(args.begin(), c->atom());
        return c->construct(int32_t(args.size() - 1), args.data());
    }
    Atom call(ClassClosure* c, std::vector<Atom> args) {
        args.insert(args.begin(), c->atom());
        return c->call(int32_t(args.size() - 1), args.data());
    }
    // A function running f (argv[0] the receiver), kept in scratch slot 7.
    FunctionObject* function(std::function<Atom(int32_t, Atom*)> f) {
        give(method(kPlain), std::move(f));
        return keep(plainFunction(kPlain), 7);
    }
    ScriptObject* pt(int slot) { return keep(instance(kPtClass), slot); }
    Atom num(double d) { return core->doubleToAtom(d); }
    Atom i(int32_t v) { return core->intToAtom(v); }
};

// ---- Names

TEST_F(VectorTest, IndexNamesParseAsTheirNumbers) {
    using K = VectorBaseObject::IndexKind;
    const struct {
        const char* name;
        K kind;
        int64_t index;
    } cases[] = {
        {"0", K::kValidIndex, 0},     {"01", K::kValidIndex, 1},  {"1.0", K::kValidIndex, 1},
        {"1e2", K::kValidIndex, 100}, {"-0", K::kValidIndex, 0},  {"4294967294", K::kValidIndex, 4294967294},
        {"1.5", K::kBadNumber, -9},   {"-1", K::kBadNumber, -1},  {"4294967295", K::kBadNumber, -9},
        {" 1", K::kNotNumeric, -9},   {"+1", K::kNotNumeric, -9}, {"a", K::kNotNumeric, -9},
        {"", K::kNotNumeric, -9},     {"-x", K::kNotNumeric, -9}, {"length", K::kNotNumeric, -9},
    };
    for (const auto& c : cases) {
        int64_t index = -9;
        EXPECT_EQ(VectorBaseObject::parseIndexName(name(c.name), &index), c.kind) << c.name;
        if (c.index != -9) {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    int64_t index = 0;
    EXPECT_EQ(VectorBaseObject::parseIndexName(i(7), &index), K::kValidIndex);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(VectorBaseObject::parseIndexName(trueAtom, &index), K::kNotNumeric);
}

TEST_F(VectorTest, ReadsByNameWithAndWithoutTheSwitch) {
    IntVectorObject* v = ints({});
    v->setVectorLength(101);
    for (uint32_t k = 0; k < 101; k++) v->setAt(k, int32_t(k * 10));
    for (bool on : {true, false}) {
        rangeSwitch(on);
        EXPECT_EQ(v->getPropertyByName(name("-0")), i(0));
        EXPECT_EQ(v->getPropertyByName(name("01")), i(10));
        EXPECT_EQ(v->getPropertyByName(name("1.0")), i(10));
        EXPECT_EQ(v->getPropertyByName(name("1e2")), i(1000));
        EXPECT_EQ(raisedId([&] { v->getPropertyByName(name("101")); }), 1125);
        EXPECT_EQ(raisedId([&] { v->getPropertyByName(name("1.5")); }), on ? 1125 : 1069);
        EXPECT_EQ(raisedId([&] { v->getPropertyByName(name("-1")); }), on ? 1125 : 1069);
        EXPECT_EQ(raisedId([&] { v->getPropertyByName(name("nothing")); }), 1069);
    }
    EXPECT_EQ(raisedMessage([&] { v->getPropertyByName(name("200")); }),
              "Error #1125: The index 200 is out of range 101.");
    // Off, a negative name and any other name read the prototype chain.
    rangeSwitch(false);
    v->getDelegate()->setPropertyByName(name("-1"), strAtom("proto"));
    v->getDelegate()->setPropertyByName(name("tag"), strAtom("tagged"));
    EXPECT_EQ(text(core->atomToString(v->getPropertyByName(name("-1")))), "proto");
    EXPECT_EQ(text(core->atomToString(v->getPropertyByName(name("tag")))), "tagged");
    // Nothing can be stored under a name, so the base answer is false.
    EXPECT_FALSE(v->hasPropertyByName(name("-1")));
    EXPECT_FALSE(v->hasPropertyByName(name("1.5")));
    EXPECT_TRUE(v->hasPropertyByName(name("100")));
    EXPECT_FALSE(v->hasPropertyByName(name("101")));
    rangeSwitch(true);
    EXPECT_EQ(raisedId([&] { v->getPropertyByName(name("-1")); }), 1125);
    EXPECT_FALSE(v->hasPropertyByName(name("-1")));
}

TEST_F(VectorTest, WritesByNameNeverMakeProperties) {
    ObjectVectorObject* v = objects({i(1)});
    for (bool on : {true, false}) {
        rangeSwitch(on);
        EXPECT_EQ(raisedId([&] { v->setPropertyByName(name("tag"), i(2)); }), 1056);
        EXPECT_EQ(raisedId([&] { v->setPropertyByName(name("-1"), i(2)); }), on ? 1125 : 1056);
        EXPECT_EQ(raisedId([&] { v->setPropertyByName(name("1.5"), i(2)); }), on ? 1125 : 1056);
        EXPECT_FALSE(v->hasPropertyByName(name("tag")));
    }
    v->setPropertyByName(name("1"), i(5));
    v->setPropertyByName(name("01"), i(6));
    EXPECT_EQ(show(v), "1,6");
    // Deleting answers true and changes nothing.
    EXPECT_TRUE(v->deletePropertyByName(name("0")));
    EXPECT_TRUE(v->deletePropertyByIndex(1));
    EXPECT_EQ(show(v), "1,6");
}

// ---- Families and bounds

TEST_F(VectorTest, StoredValuesConvertPerFamily) {
    ScriptObject* p = pt(1);
    ClassClosure* strings = keep(applied(cls(kStringClass)->atom()), 2);
    ClassClosure* pts = keep(applied(cls(kPtClass)->atom()), 3);
    ClassClosure* anything = objectVectors();
    const struct {
        ClassClosure* cls;
        Atom value;
        const char* stored; // nullptr: TypeError 1034
    } cases[] = {
        {intVectors(), num(1.7), "1"},
        {intVectors(), strAtom("2"), "2"},
        {intVectors(), nullObjectAtom, "0"},
        {intVectors(), num(4294967297.0), "1"},
        {uintVectors(), i(-1), "4294967295"},
        {uintVectors(), num(2.9), "2"},
        {doubleVectors(), strAtom("1.5"), "1.5"},
        {doubleVectors(), undefinedAtom, "NaN"},
        {anything, undefinedAtom, "null"},
        {anything, strAtom("s"), "s"},
        {strings, i(5), "5"},
        {strings, undefinedAtom, "null"},
        {strings, trueAtom, "true"},
        {pts, p->atom(), "obj"},
        {pts, undefinedAtom, "null"},
        {pts, i(1), nullptr},
        {pts, objectClass()->newObject()->atom(), nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto* v = static_cast<VectorBaseObject*>(QvmCore::atomToScriptObject(construct(c.cls, {i(1)})));
        keep(v, 0);
        if (!c.stored) {
            EXPECT_EQ(raisedId([&] { v->setPropertyByIndex(0, c.value); }), 1034) << n;
            EXPECT_EQ(v->getPropertyByIndex(0), nullObjectAtom) << n;
        } else {
            v->setPropertyByIndex(0, c.value);
            EXPECT_EQ(show(v), c.stored) << n;
        }
        n++;
    }
}

TEST_F(VectorTest, WritesAppendAtTheLengthOnlyWhenNotFixed) {
    for (bool fixed : {false, true}) {
        IntVectorObject* v = ints({1, 2, 3});
        v->setFixed(fixed);
        EXPECT_EQ(raisedMessage([&] { v->setPropertyByIndex(5, i(9)); }),
                  "Error #1125: The index 5 is out of range 3.");
        EXPECT_EQ(raisedId([&] { v->getPropertyByIndex(3); }), 1125);
        if (fixed) {
            EXPECT_EQ(raisedMessage([&] { v->setPropertyByIndex(3, i(9)); }),
                      "Error #1125: The index 3 is out of range 3.");
            EXPECT_EQ(v->getVectorLength(), 3u);
        } else {
            v->setPropertyByIndex(3, i(4));
            EXPECT_EQ(show(v), "1,2,3,4");
        }
        v->setPropertyByIndex(2, i(7));
        EXPECT_EQ(v->getAt(2), 7);
    }
    // Signed entry points report a negative index as such.
    IntVectorObject* v = ints({1});
    EXPECT_EQ(raisedMessage([&] { v->getAt(int32_t(-1)); }), "Error #1125: The index -1 is out of range 1.");
}

TEST_F(VectorTest, ConversionRunsBeforeTheIndexCheck) {
    int calls = 0;
    ScriptObject* o = keep(objectClass()->newObject(), 1);
    o->setPropertyByName(name("valueOf"), function([&](int32_t, Atom*) {
                                              calls++;
                                              return i(42);
                                          })->atom());
    IntVectorObject* v = ints({1});
    EXPECT_EQ(raisedId([&] { v->setPropertyByIndex(100, o->atom()); }), 1125);
    EXPECT_EQ(calls, 1);
    v->setPropertyByIndex(1, o->atom());
    EXPECT_EQ(show(v), "1,42");
}

TEST_F(VectorTest, LengthSetterResizesAndRefusesFixedVectors) {
    IntVectorObject* v = ints({});
    v->set_length(10);
    EXPECT_EQ(show(v), "0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(v->list().capacity(), 10u);
    const uint64_t size = v->memorySize();
    v->set_length(1000);
    EXPECT_GE(v->memorySize(), size + 990 * sizeof(int32_t));
    // Exact (up to the allocator's size rounding), not n + n/4.
    const uint32_t capacity = v->list().capacity();
    EXPECT_GE(capacity, 1000u);
    EXPECT_LT(capacity, 1250u);
    v->set_length(2);
    EXPECT_EQ(v->list().capacity(), capacity);
    v->set_length(0);
    v->set_length(1);
    EXPECT_EQ(show(v), "0");
    EXPECT_EQ(v->list().capacity(), capacity);

    // Dropped objects are released; growing again shows nulls.
    ObjectVectorObject* o = objects({strAtom("a"), strAtom("b"), strAtom("c")}, 1);
    o->set_length(1);
    o->set_length(3);
    EXPECT_EQ(show(o), "a,null,null");

    o->set_fixed(1);
    EXPECT_TRUE(o->get_fixed());
    EXPECT_EQ(raisedMessage([&] { o->set_length(3); }),
              "Error #1126: Cannot change the length of a fixed Vector.");
    EXPECT_EQ(raisedId([&] { o->setLength(4); }), 1126);
    EXPECT_EQ(o->get_length(), 3u);
    // Appends grow by a quarter of the needed size.
    IntVectorObject* g = ints({}, 2);
    for (int32_t k = 0; k < 5; k++) g->setAt(uint32_t(k), k);
    EXPECT_EQ(g->list().capacity(), 6u);
}

TEST_F(VectorTest, EnumerationYieldsTheElementsInOrder) {
    ObjectVectorObject* v = objects({strAtom("a"), strAtom("b"), strAtom("c")});
    std::string seen;
    for (int32_t k = v->enumNextIndex(0); k != 0; k = v->enumNextIndex(k)) {
        const Atom n = v->enumName(k);
        ASSERT_TRUE(atomIsIntptr(n));
        seen += std::to_string(atomGetInt(n)) + "=" + text(core->atomToString(v->enumValue(k))) + ";";
    }
    EXPECT_EQ(seen, "0=a;1=b;2=c;");
    EXPECT_EQ(v->enumName(4), nullStringAtom);
    EXPECT_EQ(v->enumValue(4), undefinedAtom);
}

TEST_F(VectorTest, NumberIndexEntryPoints) {
    rangeSwitch(false);
    DoubleVectorObject* v = keep(doubleVectors()->newVector(3), 0);
    v->setAt(1.0, 2.5);
    EXPECT_EQ(v->getAt(1.0), 2.5);
    EXPECT_EQ(raisedMessage([&] { v->getAt(3.0); }), "Error #1125: The index 3 is out of range 3.");
    EXPECT_EQ(raisedId([&] { v->getAt(3.5); }), 1069);
    EXPECT_EQ(raisedId([&] { v->getAt(-1.0); }), 1069);
    EXPECT_EQ(raisedId([&] { v->getAt(4294967295.0); }), 1069);
    EXPECT_EQ(raisedId([&] { v->setAt(3.5, 1.0); }), 1056);
    // Writes: 4294967295 is inside the range-error interval; the limit is
    // length + 1 - fixed.
    EXPECT_EQ(raisedMessage([&] { v->setAt(4294967295.0, 1.0); }),
              "Error #1125: The index 4294967295 is out of range 4.");
    v->setFixed(true);
    EXPECT_EQ(raisedMessage([&] { v->setAt(3.0, 1.0); }), "Error #1125: The index 3 is out of range 3.");
    rangeSwitch(true);
    EXPECT_EQ(raisedId([&] { v->getAt(3.5); }), 1125);
}

TEST_F(VectorTest, ObjectElementsSurviveCollection) {
    ObjectVectorObject* v = objects({});
    for (int k = 0; k < 50; k++) {
        ScriptObject* o = objectClass()->newObject();
        o->setPropertyByName(name("k"), i(k));
        v->setPropertyByIndex(uint32_t(k), o->atom());
    }
    collectFromRoots();
    collectFromRoots();
    int sum = 0;
    for (uint32_t k = 0; k < 50; k++)
        sum +=
            atomGetInt(QvmCore::atomToScriptObject(v->getPropertyByIndex(k))->getPropertyByName(name("k")));
    EXPECT_EQ(sum, 49 * 50 / 2);
}

TEST_F(VectorTest, CompiledIndexAccessReachesTheElements) {
    ObjectVectorObject* v = objects({strAtom("a")});
    // A late-bound read by a public name.
    EXPECT_EQ(text(core->atomToString(read(v->atom(), "0"))), "a");
    EXPECT_EQ(raisedId([&] { read(v->atom(), "1"); }), 1125);
    ASSERT_TRUE(aotPropertyHooks().isVector);
    EXPECT_TRUE(aotPropertyHooks().isVector(v));
    EXPECT_FALSE(aotPropertyHooks().isVector(newArray()));
    aotPropertyHooks().vectorSet(v, 1, strAtom("b"));
    EXPECT_EQ(text(core->atomToString(aotPropertyHooks().vectorGet(v, 1))), "b");
    EXPECT_EQ(raisedId([&] { aotPropertyHooks().vectorGet(v, 2); }), 1125);
}

// ---- Classes

TEST_F(VectorTest, TypeApplicationPicksOrMakesOneClassPerType) {
    EXPECT_EQ(applied(nullObjectAtom), objectVectors());
    EXPECT_EQ(applied(cls(kIntClass)->atom()), intVectors());
    EXPECT_EQ(applied(cls(kUintClass)->atom()), uintVectors());
    EXPECT_EQ(applied(cls(kNumberClass)->atom()), doubleVectors());
    ClassClosure* ofObject = keep(applied(objectClass()->atom()), 1);
    EXPECT_NE(ofObject, objectVectors());
    ClassClosure* ofString = keep(applied(cls(kStringClass)->atom()), 2);
    EXPECT_EQ(applied(cls(kStringClass)->atom()), ofString);
    EXPECT_EQ(text(ofString->itraits()->name), "Vector.<String>");
    EXPECT_EQ(static_cast<TypedVectorClassBase*>(ofString)->elementTraits(), cls(kStringClass)->itraits());
    // Specialised classes share the object family's prototype; their
    // instances are object vectors and instances of Vector$object.
    EXPECT_EQ(ofString->prototype(), objectVectors()->prototype());
    auto* sv = static_cast<ObjectVectorObject*>(QvmCore::atomToScriptObject(construct(ofString, {i(2)})));
    EXPECT_TRUE(sv->isSubtypeOf(objectVectors()->itraits()));
    EXPECT_EQ(show(sv), "null,null");
    // Both store anything; undefined becomes null.
    for (ClassClosure* c : {static_cast<ClassClosure*>(objectVectors()), ofObject}) {
        auto* v = static_cast<VectorBaseObject*>(QvmCore::atomToScriptObject(construct(c, {})));
        v->setPropertyByIndex(0, undefinedAtom);
        v->setPropertyByIndex(1, i(3));
        EXPECT_EQ(show(v), "null,3");
    }
    // Generic creation of a specialised class is refused.
    EXPECT_EQ(raisedId([&] { ofString->ivtable()->createInstanceProc()(ofString); }), 1107);
}

TEST_F(VectorTest, TypeApplicationErrors) {
    Atom two[2] = {nullObjectAtom, nullObjectAtom};
    EXPECT_EQ(raisedId([&] { vectorClass()->applyTypeArguments(2, two); }), 1128);
    EXPECT_EQ(raisedMessage([&] { vectorClass()->applyTypeArguments(2, two); }),
              "Error #1128: Incorrect number of type parameters for __QL3__.vec.Vector. Expected 1, got 2.");
    EXPECT_EQ(raisedId([&] { applied(undefinedAtom); }), 1107);
    EXPECT_EQ(raisedId([&] { applied(objectClass()->newObject()->atom()); }), 1107);
    EXPECT_EQ(raisedId([&] { applied(i(3)); }), 1107);
    Atom one[1] = {nullObjectAtom};
    EXPECT_EQ(raisedId([&] { intVectors()->applyTypeArguments(1, one); }), 1127);
    EXPECT_EQ(raisedId([&] { toplevel()->applyTypeArgs(intVectors()->atom(), 1, one); }), 1127);
    EXPECT_EQ(raisedId([&] { construct(vectorClass(), {}); }), 1007);
}

TEST_F(VectorTest, SpecialisedClassIsCachedWeakly) {
    keep(applied(cls(kPtClass)->atom()), 1);
    weakRef(0, held.scratch[1]);
    held.scratch[1] = nullptr;
    collectFromRoots();
    collectFromRoots();
    EXPECT_EQ(held.refs[0]->referent(), nullptr);
    // Made again on the next request, and cached again.
    ClassClosure* again = keep(applied(cls(kPtClass)->atom()), 1);
    EXPECT_EQ(applied(cls(kPtClass)->atom()), again);
    EXPECT_EQ(text(again->itraits()->name), "Vector.<Pt>");
}

TEST_F(VectorTest, ConstructionTakesLengthAndFixed) {
    EXPECT_EQ(show(QvmCore::atomToScriptObject(construct(intVectors(), {i(3)}))), "0,0,0");
    EXPECT_EQ(show(QvmCore::atomToScriptObject(construct(objectVectors(), {i(3)}))), "null,null,null");
    auto* f =
        static_cast<IntVectorObject*>(QvmCore::atomToScriptObject(construct(intVectors(), {i(3), trueAtom})));
    keep(f, 1);
    EXPECT_TRUE(f->isFixed());
    Atom one[1] = {i(1)};
    EXPECT_EQ(raisedId([&] { f->push(one, 1, {}); }), 1126);
    EXPECT_EQ(raisedId([&] { f->setPropertyByIndex(3, i(1)); }), 1125);
    f->setPropertyByIndex(2, i(1));
    EXPECT_EQ(show(f), "0,0,1");
    EXPECT_EQ(raisedId([&] { construct(doubleVectors(), {i(1), falseAtom, i(0)}); }), 1063);
    EXPECT_EQ(f->vectorClass(), intVectors());
    // Through the Vector class, for player code.
    VectorBaseObject* v = vectorClass()->newVector(cls(kNumberClass), 2);
    EXPECT_EQ(v->vectorClass(), doubleVectors());
    EXPECT_EQ(show(v), "0,0");
}

TEST_F(VectorTest, CallingAClassConverts) {
    ArrayObject* a = newArray();
    held.scratch[1] = a;
    Atom values[3] = {num(1.7), strAtom("2"), nullObjectAtom};
    a->push(values, 3);
    EXPECT_EQ(show(QvmCore::atomToScriptObject(call(intVectors(), {a->atom()}))), "1,2,0");
    IntVectorObject* v = ints({5, 6});
    EXPECT_EQ(call(intVectors(), {v->atom()}), v->atom());
    // Another family converts element by element.
    EXPECT_EQ(show(QvmCore::atomToScriptObject(call(doubleVectors(), {v->atom()}))), "5,6");
    EXPECT_EQ(raisedId([&] { call(intVectors(), {nullObjectAtom}); }), 1034);
    EXPECT_EQ(raisedId([&] { call(intVectors(), {i(3)}); }), 1034);
    EXPECT_EQ(raisedMessage([&] { call(intVectors(), {}); }),
              "Error #1112: Argument count mismatch on class coercion.  Expected 1, got 0.");
}

// ---- Natives

TEST_F(VectorTest, PushUnshiftPopShift) {
    ObjectVectorObject* o = objects({});
    Atom values[2] = {strAtom("a"), undefinedAtom};
    EXPECT_EQ(o->push(values, 2, {}), 2u);
    EXPECT_EQ(o->unshift(values, 1, {}), 3u);
    EXPECT_EQ(show(o), "a,a,null");
    EXPECT_EQ(o->pop(), nullObjectAtom);
    EXPECT_EQ(text(core->atomToString(o->shift())), "a");
    EXPECT_EQ(show(o), "a");
    o->pop();
    EXPECT_EQ(o->pop(), undefinedAtom);
    EXPECT_EQ(o->shift(), undefinedAtom);

    DoubleVectorObject* d = keep(doubleVectors()->newVector(), 1);
    EXPECT_EQ(d->pop(), 0.0);
    Atom nums[3] = {num(1.5), strAtom("2"), i(3)};
    d->push(nums, 3, {});
    EXPECT_EQ(d->shift(), 1.5);
    EXPECT_EQ(d->pop(), 3.0);
    d->setFixed(true);
    EXPECT_EQ(raisedId([&] { d->pop(); }), 1126);
    EXPECT_EQ(raisedId([&] { d->shift(); }), 1126);
    EXPECT_EQ(raisedId([&] { d->unshift(nums, 1, {}); }), 1126);
    EXPECT_EQ(show(d), "2");

    UIntVectorObject* u = keep(uintVectors()->newVector(), 2);
    Atom big[1] = {i(-2)};
    u->push(big, 1, {});
    EXPECT_EQ(u->pop(), 4294967294u);
}

TEST_F(VectorTest, ReverseAndNewThisType) {
    IntVectorObject* v = ints({1, 2, 3});
    v->setFixed(true);
    v->_reverse();
    EXPECT_EQ(show(v), "3,2,1");
    ClassClosure* pts = keep(applied(cls(kPtClass)->atom()), 1);
    auto* p = static_cast<ObjectVectorObject*>(QvmCore::atomToScriptObject(construct(pts, {i(1)})));
    keep(p, 2);
    ScriptObject* fresh = p->newThisType();
    EXPECT_EQ(static_cast<VectorBaseObject*>(fresh)->vectorClass(), pts);
    EXPECT_EQ(fresh->getLength(), 0u);
    EXPECT_FALSE(static_cast<VectorBaseObject*>(v->newThisType())->isFixed());
}

TEST_F(VectorTest, SpliceHelperSources) {
    // A vector of the same type is copied; itself too.
    IntVectorObject* v = ints({1, 2, 3, 4});
    IntVectorObject* w = ints({7, 8, 9}, 1);
    v->_spliceHelper(1, 2, 1, w->atom(), 1);
    EXPECT_EQ(show(v), "1,8,9,3,4");
    v->_spliceHelper(0, 2, 0, v->atom(), 3);
    EXPECT_EQ(show(v), "3,4,1,8,9,3,4");
    // A value that is no object only deletes.
    v->_spliceHelper(1, 5, 2, nullObjectAtom, 0);
    EXPECT_EQ(show(v), "3,8,9,3,4");
    v->_spliceHelper(0, 9, 1, i(4), 0);
    EXPECT_EQ(show(v), "8,9,3,4");
    // Any other object is read by index and converted.
    ArrayObject* a = newArray();
    held.scratch[2] = a;
    Atom values[3] = {num(5.5), strAtom("6"), trueAtom};
    a->push(values, 3);
    v->_spliceHelper(4, 3, 0, a->atom(), 0);
    EXPECT_EQ(show(v), "8,9,3,4,5,6,1");
    // A conversion failure keeps what was stored, the rest of the opened
    // slots reading null.
    ClassClosure* pts = keep(applied(cls(kPtClass)->atom()), 3);
    auto* p = static_cast<ObjectVectorObject*>(QvmCore::atomToScriptObject(construct(pts, {})));
    keep(p, 4);
    ArrayObject* mixed = newArray();
    held.scratch[5] = mixed;
    Atom ms[3] = {pt(6)->atom(), i(1), nullObjectAtom};
    mixed->push(ms, 3);
    EXPECT_EQ(raisedId([&] { p->_spliceHelper(0, 3, 0, mixed->atom(), 0); }), 1034);
    EXPECT_EQ(show(p), "obj,null,null");
}

TEST_F(VectorTest, FilterKeepsOnlyExactlyTrue) {
    IntVectorObject* v = ints({1, 2, 3, 4});
    std::vector<std::string> seen;
    FunctionObject* even = function([&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 3);
        EXPECT_EQ(argv[0], name("self"));
        EXPECT_EQ(argv[3], v->atom());
        seen.push_back(std::to_string(atomGetInt(argv[1])) + "@" + std::to_string(atomGetInt(argv[2])));
        return booleanAtom(atomGetInt(argv[1]) % 2 == 0);
    });
    auto* r = static_cast<IntVectorObject*>(QvmCore::atomToScriptObject(v->_filter(even, name("self"))));
    EXPECT_EQ(show(r), "2,4");
    EXPECT_EQ(r->vectorClass(), intVectors());
    EXPECT_EQ(seen, (std::vector<std::string>{"1@0", "2@1", "3@2", "4@3"}));
    FunctionObject* one = function([&](int32_t, Atom*) { return i(1); });
    EXPECT_EQ(show(QvmCore::atomToScriptObject(v->_filter(one, nullObjectAtom))), "");
    EXPECT_EQ(show(QvmCore::atomToScriptObject(v->_filter(nullptr, nullObjectAtom))), "");
    // A callback that shortens the receiver meets the read error.
    FunctionObject* shorten = function([&](int32_t, Atom*) {
        v->set_length(1);
        return trueAtom;
    });
    EXPECT_EQ(raisedId([&] { v->_filter(shorten, nullObjectAtom); }), 1125);
}

TEST_F(VectorTest, MapConvertsResults) {
    DoubleVectorObject* d = keep(doubleVectors()->newVector(), 0);
    Atom nums[3] = {num(1.5), i(2), i(3)};
    d->push(nums, 3, {});
    FunctionObject* twice =
        function([&](int32_t, Atom* argv) { return num(core->atomToNumber(argv[1]) * 2); });
    EXPECT_EQ(show(QvmCore::atomToScriptObject(d->_map(twice, nullObjectAtom))), "3,4,6");
    EXPECT_EQ(show(QvmCore::atomToScriptObject(d->_map(nullptr, nullObjectAtom))), "0,0,0");
    ObjectVectorObject* o = objects({i(1), i(2)}, 1);
    EXPECT_EQ(show(QvmCore::atomToScriptObject(o->_map(nullptr, nullObjectAtom))), "null,null");
    // Results convert to the element type.
    ClassClosure* pts = keep(applied(cls(kPtClass)->atom()), 2);
    auto* p = static_cast<ObjectVectorObject*>(QvmCore::atomToScriptObject(construct(pts, {i(2)})));
    keep(p, 3);
    FunctionObject* number = function([&](int32_t, Atom*) { return i(7); });
    EXPECT_EQ(raisedId([&] { p->_map(number, nullObjectAtom); }), 1034);
}

TEST_F(VectorTest, StaticsRunTheArrayLoopsAndSort) {
    IntVectorObject* v = ints({10, 2, 33, 4});
    TypedVectorClassBase* c = intVectors();
    FunctionObject* small =
        function([&](int32_t, Atom* argv) { return booleanAtom(atomGetInt(argv[1]) < 20); });
    EXPECT_FALSE(c->_every(v->atom(), small, nullObjectAtom));
    EXPECT_TRUE(c->_some(v->atom(), small, nullObjectAtom));
    int sum = 0;
    FunctionObject* add = function([&](int32_t, Atom* argv) {
        sum += atomGetInt(argv[1]);
        return undefinedAtom;
    });
    c->_forEach(v->atom(), add, nullObjectAtom);
    EXPECT_EQ(sum, 49);
    EXPECT_TRUE(c->_every(nullObjectAtom, small, nullObjectAtom));

    ArrayObject* args = newArray();
    held.scratch[1] = args;
    Atom numeric[1] = {i(16)};
    args->push(numeric, 1);
    c->_sort(v->atom(), args);
    EXPECT_EQ(show(v), "2,4,10,33");
    Atom descending[1] = {i(16 | 2)};
    args->setArrayLength(0);
    args->push(descending, 1);
    c->_sort(v->atom(), args);
    EXPECT_EQ(show(v), "33,10,4,2");
    // Default comparison is by String.
    args->setArrayLength(0);
    c->_sort(v->atom(), args);
    EXPECT_EQ(show(v), "10,2,33,4");
    EXPECT_EQ(c->_sort(undefinedAtom, args), undefinedAtom);
}

} // namespace
} // namespace qvmplus::vector_test
