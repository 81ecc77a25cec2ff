// Tagged values: boxing at the 29-bit boundaries, conversions of every
// kind, typeof, strict equality, the relational comparison, the type tests
// and the atom barriers.
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "gc/GCRoot.h"
#include "vm/core/Namespace.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GC;
using AtomTest = QvmCoreTest;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(AtomTest, BoxingKeepsTheTwentyNineBitRangeInIntAtoms) {
    EXPECT_TRUE(atomIsIntptr(core->intToAtom(268435455)));
    EXPECT_TRUE(atomIsIntptr(core->intToAtom(-268435456)));
    EXPECT_TRUE(atomIsDouble(core->intToAtom(268435456)));
    EXPECT_TRUE(atomIsDouble(core->intToAtom(-(268435456 + 1))));
    EXPECT_EQ(atomGetDouble(core->intToAtom(268435456)), 268435456.0);
    EXPECT_TRUE(atomIsIntptr(core->uintToAtom(0x0FFFFFFF)));
    EXPECT_TRUE(atomIsDouble(core->uintToAtom(0x10000000)));
    EXPECT_EQ(atomGetDouble(core->uintToAtom(0xFFFFFFFFu)), 4294967295.0);

    const Atom negativeZero = core->doubleToAtom(-0.0);
    ASSERT_TRUE(atomIsDouble(negativeZero));
    EXPECT_TRUE(std::signbit(atomGetDouble(negativeZero)));
    EXPECT_EQ(text(core->atomToString(negativeZero)), "0");
    EXPECT_EQ(core->doubleToAtom(3.0), qvmplus::intToAtom(3));
    EXPECT_EQ(core->doubleToAtom(0.0), qvmplus::intToAtom(0));
    EXPECT_EQ(core->doubleToAtom(-268435456.0), qvmplus::intToAtom(-268435456));
    for (double d : {kNaN, 0.5, 268435456.0, -268435457.0, 1e300, kInf, -kInf})
        EXPECT_TRUE(atomIsDouble(core->doubleToAtom(d))) << d;
}

// The one-test form of "both are int atoms" against the two tests, over
// every pair of tags with payloads that set and clear the bits next to them.
TEST_F(AtomTest, BothIntTestAgreesWithTheTestOfEach) {
    std::vector<Atom> words;
    for (Atom tag = 0; tag < 8; tag++)
        for (Atom payload : {Atom(0), Atom(1), Atom(6), Atom(0x1234567), ~Atom(0) >> 3})
            words.push_back((payload << 3) | tag);
    for (Atom a : words)
        for (Atom b : words)
            EXPECT_EQ(atomsAreIntptr(a, b), atomIsIntptr(a) && atomIsIntptr(b)) << a << " " << b;
}

TEST_F(AtomTest, ConversionsByKind) {
    auto* ns = Namespace::create(gc, undefinedAtom, core->internStaticLatin1("12"), Namespace::kPublic, 0);
    struct Case {
        Atom atom;
        bool boolean;
        double number;
        const char* string;
        const char* type;
    };
    const Case cases[] = {
        {nullObjectAtom, false, 0, "null", "object"},
        {nullStringAtom, false, 0, "null", "object"},
        {nullNamespaceAtom, false, 0, "null", "object"},
        {0, false, 0, "null", "object"},
        {undefinedAtom, false, kNaN, "undefined", "undefined"},
        {trueAtom, true, 1, "true", "boolean"},
        {falseAtom, false, 0, "false", "boolean"},
        {qvmplus::intToAtom(-7), true, -7, "-7", "number"},
        {qvmplus::intToAtom(0), false, 0, "0", "number"},
        {core->allocDouble(kNaN), false, kNaN, "NaN", "number"},
        {core->allocDouble(-0.0), false, -0.0, "0", "number"},
        {core->allocDouble(2.5), true, 2.5, "2.5", "number"},
        {core->allocDouble(-kInf), true, -kInf, "-Infinity", "number"},
        {strAtom(" "), true, 0, " ", "string"},
        {strAtom(""), false, 0, "", "string"},
        {strAtom("0x1A"), true, 26, "0x1A", "string"},
        {ns->atom(), true, 12, "12", "object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(QvmCore::atomToBool(c.atom), c.boolean);
        EXPECT_EQ(QvmCore::atomToBooleanAtom(c.atom), booleanAtom(c.boolean));
        const double n = core->atomToNumber(c.atom);
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(n));
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(n), std::bit_cast<uint64_t>(c.number));
        EXPECT_EQ(text(core->atomToString(c.atom)), c.string);
        EXPECT_EQ(text(core->typeOf(c.atom)), c.type);
    }
    // undefined gives exactly the VM's NaN, and numberAtom its boxed NaN.
    EXPECT_EQ(std::bit_cast<uint64_t>(core->atomToNumber(undefinedAtom)), 0x7FFFFFFFE0000000ull);
    EXPECT_EQ(core->numberAtom(undefinedAtom), core->nanAtom());
    EXPECT_EQ(core->numberAtom(nullObjectAtom), Atom(6));
    EXPECT_EQ(core->numberAtom(trueAtom), qvmplus::intToAtom(1));
    EXPECT_EQ(core->numberAtom(strAtom("42")), qvmplus::intToAtom(42));
    EXPECT_EQ(atomGetDouble(core->numberAtom(strAtom("1.5"))), 1.5);
    const Atom box = core->allocDouble(7.25);
    EXPECT_EQ(core->numberAtom(box), box);
    // The typeof texts and the constants are the core's own objects.
    EXPECT_EQ(core->typeOf(undefinedAtom), core->kstr_undefined);
    EXPECT_EQ(core->atomToString(trueAtom), core->kstr_true);
    EXPECT_EQ(core->coerceToString(undefinedAtom), nullptr);
    EXPECT_EQ(core->coerceToString(nullObjectAtom), nullptr);
    EXPECT_EQ(core->atomToString(undefinedAtom), core->kstr_undefined);
}

TEST_F(AtomTest, ToInt32FollowsTheModularRule) {
    const std::pair<double, int32_t> cases[] = {
        {4294967296.0 + 5, 5},
        {-1.5, -1},
        {2147483648.0, -2147483647 - 1},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
        {-0.0, 0},
        {2147483647.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483649.0, 2147483647},
        {4294967295.0, -1},
        {-4294967297.5, -1},
        {1e20, 1661992960},
        {3.9, 3},
        {-3.9, -3},
    };
    for (auto [d, expected] : cases) {
        EXPECT_EQ(doubleToInt32(d), expected) << d;
        EXPECT_EQ(core->atomToInt32(core->allocDouble(d)), expected) << d;
    }
    EXPECT_EQ(core->atomToInt32(trueAtom), 1);
    EXPECT_EQ(core->atomToInt32(qvmplus::intToAtom(-268435456)), -268435456);
    EXPECT_EQ(core->atomToInt32(strAtom("4294967301")), 5);
    EXPECT_EQ(core->atomToInt32(undefinedAtom), 0);
}

TEST_F(AtomTest, StrictEqualityAndRelationalComparison) {
    const Atom nan = core->allocDouble(kNaN);
    EXPECT_EQ(core->strictEquals(qvmplus::intToAtom(5), core->allocDouble(5.0)), trueAtom);
    EXPECT_EQ(core->strictEquals(nan, nan), falseAtom);
    EXPECT_EQ(core->strictEquals(nullObjectAtom, nullStringAtom), trueAtom);
    EXPECT_EQ(core->strictEquals(nullObjectAtom, undefinedAtom), falseAtom);
    EXPECT_EQ(core->strictEquals(undefinedAtom, undefinedAtom), trueAtom);
    EXPECT_EQ(core->strictEquals(strAtom("same text"), strAtom("same text")), trueAtom);
    EXPECT_EQ(core->strictEquals(strAtom("5"), qvmplus::intToAtom(5)), falseAtom);
    EXPECT_EQ(core->strictEquals(core->allocDouble(0.0), core->allocDouble(-0.0)), trueAtom);
    EXPECT_EQ(core->strictEquals(trueAtom, qvmplus::intToAtom(1)), falseAtom);

    EXPECT_EQ(core->lessThan(strAtom("10"), strAtom("9")), trueAtom);
    EXPECT_EQ(core->lessThan(strAtom("a"), strAtom("ab")), trueAtom);
    EXPECT_EQ(core->lessThan(strAtom("ab"), strAtom("ab")), falseAtom);
    EXPECT_EQ(core->lessThan(qvmplus::intToAtom(1), nan), undefinedAtom);
    EXPECT_EQ(core->lessThan(undefinedAtom, qvmplus::intToAtom(1)), undefinedAtom);
    EXPECT_EQ(core->lessThan(qvmplus::intToAtom(-3), qvmplus::intToAtom(2)), trueAtom);
    EXPECT_EQ(core->lessThan(strAtom("10"), qvmplus::intToAtom(9)), falseAtom);
    EXPECT_EQ(core->lessThan(nullObjectAtom, trueAtom), trueAtom);
}

TEST_F(AtomTest, ObjectsConvertThroughTheirPrimitives) {
    FakeObject* o = fake(qvmplus::intToAtom(8), str("eight"));
    EXPECT_EQ(core->atomToNumber(o->atom()), 8);
    EXPECT_EQ(text(core->atomToString(o->atom())), "eight");
    EXPECT_TRUE(QvmCore::atomToBool(o->atom()));
    EXPECT_EQ(core->lessThan(o->atom(), qvmplus::intToAtom(9)), trueAtom);
    // An object whose primitive is another object is converted again.
    FakeObject* outer = fake(o->atom(), str("outer"));
    EXPECT_EQ(core->numberAtom(outer->atom()), qvmplus::intToAtom(8));
    EXPECT_EQ(core->toPrimitive(outer->atom()), o->atom());
    EXPECT_EQ(core->toPrimitive(trueAtom), trueAtom);

    EXPECT_EQ(text(core->typeOf(o->atom())), "object");
    FakeObject* list = fake(undefinedAtom, str(""), BUILTIN_xmlList);
    EXPECT_EQ(text(core->typeOf(list->atom())), "xml");
    Traits* functionType = types->type("Function", sizeof(FakeObject), false, BUILTIN_function);
    core->setBuiltinTraits(QvmCore::kTraitsFunction, functionType);
    FakeObject* f = fake(undefinedAtom, str("function"), BUILTIN_methodClosure, functionType);
    EXPECT_EQ(core->typeOf(f->atom()), core->kstr_function);
    core->setBuiltinTraits(QvmCore::kTraitsFunction, nullptr);

    // Two XML objects over one node are strictly equal; other objects only
    // to themselves.
    FakeObject* x1 = fake(undefinedAtom, str(""), BUILTIN_xml);
    FakeObject* x2 = fake(undefinedAtom, str(""), BUILTIN_xml);
    int node = 0;
    x1->node = x2->node = &node;
    EXPECT_EQ(core->strictEquals(x1->atom(), x2->atom()), trueAtom);
    EXPECT_EQ(core->strictEquals(o->atom(), outer->atom()), falseAtom);
    EXPECT_EQ(core->strictEquals(o->atom(), o->atom()), trueAtom);
}

TEST_F(AtomTest, TypeMembershipOfEveryKind) {
    auto* ns = Namespace::create(gc, undefinedAtom, core->kstr_empty, Namespace::kPublic, 0);
    struct Case {
        Atom atom;
        uint32_t code;
        bool member;
    };
    const Case cases[] = {
        {nullObjectAtom, BUILTIN_object, false},
        {nullObjectAtom, BUILTIN_null, true},
        {undefinedAtom, BUILTIN_void, true},
        {undefinedAtom, BUILTIN_object, false},
        {qvmplus::intToAtom(-1), BUILTIN_uint, false},
        {qvmplus::intToAtom(-1), BUILTIN_int, true},
        {qvmplus::intToAtom(3), BUILTIN_uint, true},
        {qvmplus::intToAtom(3), BUILTIN_number, true},
        {core->allocDouble(3.5), BUILTIN_number, true},
        {core->allocDouble(3.5), BUILTIN_int, false},
        {core->allocDouble(3.5), BUILTIN_uint, false},
        {core->allocDouble(-0.0), BUILTIN_int, true},
        {core->allocDouble(-0.0), BUILTIN_uint, true},
        {core->allocDouble(4294967295.0), BUILTIN_uint, true},
        {core->allocDouble(4294967295.0), BUILTIN_int, false},
        {core->allocDouble(kNaN), BUILTIN_int, false},
        {strAtom("s"), BUILTIN_string, true},
        {strAtom("s"), BUILTIN_object, true},
        {strAtom("s"), BUILTIN_number, false},
        {ns->atom(), BUILTIN_namespace, true},
        {trueAtom, BUILTIN_boolean, true},
        {trueAtom, BUILTIN_number, false},
        {trueAtom, 40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core->isAtomOfBuiltinType(c.atom, c.code), c.member) << c.atom << " code " << c.code;
    EXPECT_TRUE(core->isObjectAtomOfType(nullObjectAtom, nullptr));
    EXPECT_FALSE(core->isObjectAtomOfType(nullObjectAtom, reinterpret_cast<Traits*>(uintptr_t(0x1000))));

    FakeObject* date = fake(undefinedAtom, str(""), BUILTIN_date);
    EXPECT_TRUE(QvmCore::atomHasBuiltinType(date->atom(), BUILTIN_date));
    EXPECT_FALSE(QvmCore::atomHasBuiltinType(nullObjectAtom, BUILTIN_date));
    EXPECT_TRUE(QvmCore::atomHasBuiltinTypeIn(date->atom(), (1u << BUILTIN_date) | (1u << BUILTIN_array)));
    EXPECT_FALSE(QvmCore::atomHasBuiltinTypeIn(date->atom(), 1u << BUILTIN_array));
    EXPECT_FALSE(QvmCore::atomHasBuiltinTypeIn(strAtom("x"), ~0u));
}

// An atom array in a managed object, for the barriers.
struct AtomHolder : HXgc::GCTraceableBase {
    Atom slots[4];
};

// Doubles of magnitude 2^-126 up to 2^129 live in the word, above every
// address; the rest are boxed. Either form gives back the same bits, and a
// collection neither traces nor frees the word form.
TEST_F(AtomTest, NumbersInTheWordAndInBoxes) {
    struct Case {
        double value;
        bool inWord;
    } cases[] = {
        {1.5, true},
        {-1.5, true},
        {0.1, true},
        {-268435456.5, true},
        {4294967295.0, true},
        {std::ldexp(1.0, -126), true},
        {-std::ldexp(1.0, -126), true},
        {std::nextafter(std::ldexp(1.0, 129), 0.0), true},
        {std::numeric_limits<double>::max() / 4, false},
        {std::ldexp(1.0, 129), false},
        {std::nextafter(std::ldexp(1.0, -126), 0.0), false},
        {std::numeric_limits<double>::denorm_min(), false},
        {-0.0, false},
        {kInf, false},
        {-kInf, false},
        {kNaN, false},
        {1e300, false},
        {1e-300, false},
    };
    std::vector<Atom> boxes;
    for (const Case& c : cases) {
        const Atom a = core->allocDouble(c.value);
        EXPECT_EQ(atomKind(a), uint32_t(kDoubleType)) << c.value;
        EXPECT_EQ(atomIsInlineDouble(a), c.inWord) << c.value;
        EXPECT_EQ(a >= kInlineDoubleFloor, c.inWord) << c.value;
        EXPECT_EQ(std::bit_cast<uint64_t>(atomGetDouble(a)), std::bit_cast<uint64_t>(c.value)) << c.value;
        if (c.inWord) {
            EXPECT_EQ(core->allocDouble(c.value), a) << "one word per value";
        }
        if (!c.inWord) boxes.push_back(a);
    }
    // Every exponent of the range, both signs, with mantissa edges.
    for (int e = -126; e <= 128; e++)
        for (double m : {1.0, 1.5, std::nextafter(2.0, 1.0)})
            for (double s : {1.0, -1.0}) {
                const double d = s * std::ldexp(m, e);
                const Atom a = core->allocDouble(d);
                ASSERT_TRUE(atomIsInlineDouble(a)) << d;
                ASSERT_EQ(atomGetDouble(a), d);
            }
    // A slot of words and boxes survives a collection; the boxes stay boxes.
    auto* holder = static_cast<Atom*>(gc->allocate(sizeof(Atom) * 4, GC::kZero | GC::kContainsPointers));
    HXgc::GCRoot root(gc, &holder, sizeof holder);
    holder[0] = core->allocDouble(2.75);
    holder[1] = core->allocDouble(1e300);
    holder[2] = core->doubleToAtom(-0.125);
    gc->collect(false, true);
    EXPECT_EQ(atomGetDouble(holder[0]), 2.75);
    EXPECT_EQ(atomGetDouble(holder[1]), 1e300);
    EXPECT_EQ(atomGetDouble(holder[2]), -0.125);
    EXPECT_EQ(core->strictEquals(holder[0], core->allocDouble(2.75)), trueAtom);
    EXPECT_EQ(text(core->atomToString(holder[2])), "-0.125");
}

TEST_F(AtomTest, AtomBarriersCountAndClearArrays) {
    auto* holder = new (gc->allocate(sizeof(AtomHolder), GC::kZero | GC::kContainsPointers)) AtomHolder;
    HXgc::GCRoot root(gc, &holder, sizeof holder);
    String* s = str("counted text");
    EXPECT_EQ(s->refCount(), 0u);
    gc->barrierStoreAtomInit(holder, &holder->slots[0], s->atom());
    gc->barrierStoreAtom(holder, &holder->slots[1], s->atom());
    gc->barrierStoreAtom(holder, &holder->slots[2], core->allocDouble(1.5));
    gc->barrierStoreAtom(holder, &holder->slots[3], trueAtom);
    EXPECT_EQ(s->refCount(), 2u);
    gc->barrierStoreAtom(holder, &holder->slots[1], qvmplus::intToAtom(1));
    EXPECT_EQ(s->refCount(), 1u);
    HXgc::releaseAtomArray(holder->slots, 4);
    for (Atom a : holder->slots) EXPECT_EQ(a, Atom(1));
    EXPECT_EQ(s->refCount(), 0u);
    gc->barrierStoreAtom(holder, &holder->slots[0], s->atom());
    HXgc::clearAtomArray(holder->slots, 4);
    for (Atom a : holder->slots) EXPECT_EQ(a, Atom(0));
    EXPECT_EQ(s->refCount(), 0u);
}

TEST_F(AtomTest, StringWrappers) {
    EXPECT_EQ(text(core->textOfInt(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(text(core->textOfUint(4294967295u)), "4294967295");
    EXPECT_EQ(text(core->textOfNumber(1e21)), "1e+21");
    EXPECT_EQ(text(core->joinStrings(nullptr, str("x"))), "nullx");
    EXPECT_EQ(core->stringFromCString(nullptr), core->kstr_empty);
    EXPECT_EQ(core->stringFromUTF8("\xC3\xA9", -1)->codeUnitAt(0), 0xE9);
    EXPECT_EQ(core->stringFromUTF8("\xC3", -1, true), nullptr);
    static const char kStatic[] = "static text";
    String* view = core->stringFromStaticLatin1(kStatic);
    EXPECT_TRUE(view->isStatic());
    EXPECT_EQ(view->text(), kStatic);

    const char16_t bigEndian[] = {0x4100, 0x0A4E, 0};
    String* swapped = core->stringFromUTF16ByteOrder(false, bigEndian, -1);
    ASSERT_EQ(swapped->length(), 2);
    EXPECT_EQ(swapped->codeUnitAt(0), u'A');
    EXPECT_EQ(swapped->codeUnitAt(1), 0x4E0A);
    EXPECT_EQ(core->stringFromUTF16ByteOrder(true, bigEndian, 1)->codeUnitAt(0), 0x4100);
    EXPECT_EQ(core->stringFromUTF16ByteOrder(false, bigEndian, 0), core->kstr_empty);
    EXPECT_EQ(core->stringFromUTF16ByteOrder(false, nullptr, 5), core->kstr_empty);
    // Long texts are swapped in the collector's temporary stack.
    std::u16string longText(3000, char16_t(0x3100));
    String* big = core->stringFromUTF16ByteOrder(false, longText.data(), int32_t(longText.size()));
    ASSERT_EQ(big->length(), 3000);
    EXPECT_EQ(big->codeUnitAt(2999), 0x0031);
}

} // namespace
} // namespace qvmplus
