// Coercion of arguments to their declared types: the fast cases (machine
// types, Object, atoms their kind already satisfies) against the toplevel's
// general coercion, which decides and raises everything else.
#include "vm/bytecode/Traits.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/AotValueHelpers.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {
namespace {

class CoerceTest : public QvmCoreTest {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        types = std::make_unique<TestTypes>(core);
    }
    Traits* typeOf(uint32_t code) { return types->type("T", sizeof(ScriptObject), false, uint8_t(code)); }
    Atom coerce(Atom a, uint32_t code) { return types->toplevel()->coerceToDeclaredType(a, typeOf(code)); }
};

TEST_F(CoerceTest, FastCases) {
    const Atom five = qvmplus::intToAtom(5);
    const Atom boxed = core->allocDouble(1.5);
    const Atom x = strAtom("x");
    struct Case {
        Atom value;
        uint32_t code;
        Atom expected; // the very word
    } cases[] = {
        {undefinedAtom, BUILTIN_object, nullObjectAtom},
        {nullObjectAtom, BUILTIN_object, nullObjectAtom},
        {nullStringAtom, BUILTIN_object, nullStringAtom}, // a typed null stays as it is
        {x, BUILTIN_object, x},
        {five, BUILTIN_uint, five},
        {five, BUILTIN_int, five},
        {five, BUILTIN_number, five},   // comes back as the int atom
        {boxed, BUILTIN_number, boxed}, // the same box
        {strAtom("5"), BUILTIN_int, five},
        {strAtom("5"), BUILTIN_number, five},
        {strAtom("1.5e0"), BUILTIN_int, qvmplus::intToAtom(1)},
        {boxed, BUILTIN_int, qvmplus::intToAtom(1)},
        {nullObjectAtom, BUILTIN_int, qvmplus::intToAtom(0)},
        {trueAtom, BUILTIN_boolean, trueAtom},
        {strAtom(""), BUILTIN_boolean, falseAtom},
        {five, BUILTIN_boolean, trueAtom},
        {undefinedAtom, BUILTIN_boolean, falseAtom},
        {x, BUILTIN_string, x}, // accepted by its kind
        {undefinedAtom, BUILTIN_void, undefinedAtom},
        {x, BUILTIN_any, x},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coerce(c.value, c.code), c.expected)
            << "code " << c.code << " value " << text(core->atomToString(c.value));
    // No declared type: unchanged.
    EXPECT_EQ(types->toplevel()->coerceToDeclaredType(undefinedAtom, nullptr), undefinedAtom);
}

TEST_F(CoerceTest, UintOfANegativeIntIsItsUnsignedPattern) {
    const Atom u = coerce(qvmplus::intToAtom(-1), BUILTIN_uint);
    ASSERT_TRUE(atomIsDouble(u)); // 4294967295 does not fit 29 bits
    EXPECT_EQ(atomGetDouble(u), 4294967295.0);
    EXPECT_EQ(atomGetDouble(coerce(core->allocDouble(-2.0), BUILTIN_uint)), 4294967294.0);
}

TEST_F(CoerceTest, TheRestIsDecidedByTheToplevel) {
    // Converted there: null to String, a number to String, null and
    // undefined to a class type.
    EXPECT_EQ(coerce(nullObjectAtom, BUILTIN_string), nullStringAtom);
    EXPECT_EQ(text(core->atomToString(coerce(qvmplus::intToAtom(5), BUILTIN_string))), "5");
    EXPECT_EQ(coerce(undefinedAtom, BUILTIN_none), nullObjectAtom);
    // An object of the declared class, and one that is not.
    Traits* declared = typeOf(BUILTIN_none);
    FakeObject* member = fake(undefinedAtom, str("m"), BUILTIN_none, declared);
    EXPECT_EQ(types->toplevel()->coerceToDeclaredType(member->atom(), declared), member->atom());
    FakeObject* stranger = fake(undefinedAtom, str("s"));
    TryFrame frame(core);
    frame.setKind(TryFrame::kCatchAll);
    ScriptException* e = nullptr;
    try {
        types->toplevel()->coerceToDeclaredType(stranger->atom(), declared);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        e = core->currentException;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1034);
}

// An untyped slot of an activation without an initializer holds the word 0:
// every consumer takes it for null, never for undefined or a pointer.
TEST_F(CoerceTest, TheEmptyWordOfAnUntypedSlotReadsAsNull) {
    const Atom empty = kUnusedAtomTag;
    EXPECT_EQ(text(core->typeOf(empty)), "object");
    EXPECT_EQ(text(core->atomToString(empty)), "null");
    EXPECT_EQ(core->coerceToString(empty), nullptr);
    EXPECT_EQ(core->atomToNumber(empty), 0);
    EXPECT_FALSE(QvmCore::atomToBool(empty));
    EXPECT_EQ(core->strictEquals(empty, nullObjectAtom), trueAtom);
    EXPECT_EQ(core->strictEquals(empty, undefinedAtom), falseAtom);
    EXPECT_EQ(core->equals(empty, undefinedAtom), trueAtom);
    EXPECT_EQ(core->equals(empty, qvmplus::intToAtom(0)), falseAtom);
    struct Case {
        uint32_t code;
        Atom expected;
    } cases[] = {
        {BUILTIN_object, nullObjectAtom},       {BUILTIN_string, nullStringAtom},
        {BUILTIN_namespace, nullNamespaceAtom}, {BUILTIN_none, nullObjectAtom},
        {BUILTIN_int, qvmplus::intToAtom(0)},   {BUILTIN_boolean, falseAtom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coerce(empty, c.code), c.expected) << "code " << c.code;
        EXPECT_EQ(types->toplevel()->coerceToType(empty, typeOf(c.code)), c.expected) << "code " << c.code;
    }
    EXPECT_EQ(aotCoerceToObjectAtom(nullptr, empty), nullObjectAtom);
    EXPECT_EQ(aotAtomToString(nullptr, empty), nullptr);
}

} // namespace
} // namespace qvmplus
