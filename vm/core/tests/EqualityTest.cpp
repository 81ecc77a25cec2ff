// The script == operator: the rules the Node.js differential cannot reach
// (namespaces, the typed nulls, how often objects are converted, exceptions
// from a conversion) and the edge cases of the operator itself.
#include <limits>
#include <stdexcept>

#include "vm/core/Namespace.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using EqualityTest = QvmCoreTest;

TEST_F(EqualityTest, PrimitivePairs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Atom one = qvmplus::intToAtom(1);
    const Atom zero = qvmplus::intToAtom(0);
    struct Case {
        Atom a, b;
        bool equal;
    } cases[] = {
        {nullObjectAtom, undefinedAtom, true},
        {nullStringAtom, nullNamespaceAtom, true}, // every typed null is the one null
        {nullObjectAtom, zero, false},
        {undefinedAtom, falseAtom, false}, // false becomes 0, which meets undefined
        {nullStringAtom, strAtom("null"), false},
        {one, core->allocDouble(1.0), true}, // an int and a boxed 1.0
        {strAtom("1"), one, true},
        {trueAtom, strAtom("1"), true},
        {falseAtom, strAtom(""), true},
        {core->allocDouble(nan), core->allocDouble(nan), false},
        {core->doubleToAtom(-0.0), zero, true},
        {strAtom("abc"), strAtom("abc"), true}, // distinct Strings, same units
        {strAtom("abc"), strAtom("abd"), false},
        {strAtom(" 0x10 "), qvmplus::intToAtom(16), true},
        {trueAtom, trueAtom, true},
        {trueAtom, falseAtom, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core->equals(c.a, c.b), booleanAtom(c.equal))
            << text(core->atomToString(c.a)) << " == " << text(core->atomToString(c.b));
        EXPECT_EQ(core->equals(c.b, c.a), booleanAtom(c.equal)) << "swapped";
    }
}

TEST_F(EqualityTest, NamespacesCompareByUriAndVersionAndMeetNothingElse) {
    String* uri = core->internStaticLatin1("urn:x");
    auto* a = Namespace::create(gc, core->kstr_empty->atom(), uri, Namespace::kPublic, 0);
    auto* b = Namespace::create(gc, strAtom("p"), uri, Namespace::kPublic, 0);
    auto* other = Namespace::create(gc, core->kstr_empty->atom(), core->internStaticLatin1("urn:y"),
                                    Namespace::kPublic, 0);
    EXPECT_EQ(core->equals(a->atom(), b->atom()), trueAtom);
    EXPECT_EQ(core->equals(a->atom(), other->atom()), falseAtom);
    // A namespace is neither a String nor an object here: its URI text does
    // not make it equal to a String, nor does null.
    EXPECT_EQ(core->equals(a->atom(), uri->atom()), falseAtom);
    EXPECT_EQ(core->equals(uri->atom(), a->atom()), falseAtom);
    EXPECT_EQ(core->equals(a->atom(), nullObjectAtom), falseAtom);
}

TEST_F(EqualityTest, ObjectsConvertOnlyWhenMeetingAStringOrANumber) {
    FakeObject* five = fake(qvmplus::intToAtom(5), str("5"));
    FakeObject* other = fake(qvmplus::intToAtom(5), str("5"));
    EXPECT_EQ(core->equals(five->atom(), five->atom()), trueAtom);
    EXPECT_EQ(core->equals(five->atom(), other->atom()), falseAtom); // identity only
    EXPECT_EQ(core->equals(five->atom(), nullObjectAtom), falseAtom);
    EXPECT_EQ(core->equals(undefinedAtom, five->atom()), falseAtom);
    EXPECT_EQ(five->calls, 0);

    EXPECT_EQ(core->equals(five->atom(), strAtom("5")), trueAtom);
    EXPECT_EQ(core->equals(core->allocDouble(5.0), five->atom()), trueAtom);
    EXPECT_EQ(five->calls, 2);
    // A Boolean becomes 1 first, then meets the object's default value.
    FakeObject* unit = fake(strAtom("1"), str("1"));
    EXPECT_EQ(core->equals(trueAtom, unit->atom()), trueAtom);
    EXPECT_EQ(core->equals(unit->atom(), falseAtom), falseAtom);
    EXPECT_EQ(unit->calls, 2);
    // A default value that is an object is converted again.
    FakeObject* outer = fake(five->atom(), str("outer"));
    EXPECT_EQ(core->equals(outer->atom(), qvmplus::intToAtom(5)), trueAtom);
}

// What a conversion throws passes through the comparison unchanged.
class RaisingObject : public FakeObject {
public:
    using FakeObject::FakeObject;
    Atom toPrimitiveNumberHint() override { throw std::runtime_error("valueOf threw"); }
};

TEST_F(EqualityTest, AConversionThatThrowsPassesThrough) {
    FakeObject* shape = fake(undefinedAtom, nullptr);
    auto* o = new (ScriptObject::allocate(shape->vtable(), sizeof(RaisingObject)))
        RaisingObject(shape->vtable(), undefinedAtom, nullptr);
    EXPECT_THROW(core->equals(qvmplus::intToAtom(1), o->atom()), std::runtime_error);
    EXPECT_THROW(core->equals(o->atom(), strAtom("x")), std::runtime_error);
    EXPECT_EQ(core->equals(o->atom(), nullObjectAtom), falseAtom); // no conversion: no throw
}

} // namespace
} // namespace qvmplus
