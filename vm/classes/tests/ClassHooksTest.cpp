// What the execution runtime gets from the core classes through its hooks:
// rest and `arguments` values as Arrays, closures as callable function
// objects, and the String natives behind compiled code's String shortcuts.
#include <cmath>
#include <string>

#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/tests/ClassesFixture.h"
#include "vm/core/String.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/AotObjectHelpers.h"
#include "vm/runtime/FunctionEnv.h"

namespace qvmplus::classes_test {

namespace {

class ClassHooksTest : public ClassesTest {
protected:
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }
    String* s(const char* t) { return core->internStaticLatin1(t); }
    std::string textOf(String* v) { return v ? text(v) : "<null>"; }
    MethodEnv* env() { return envOf(kPtClass, "who"); }
};

TEST_F(ClassHooksTest, ArgumentsAndRestAreArraysAndTheCalleeOfABoundMethodIsItsClosure) {
    ASSERT_NE(installedRestArrayFactory(), nullptr);
    held.scratch[0] = instance(kPtClass);
    const Atom receiver = held.scratch[0]->atom();
    // add(a, b) called with four values: two declared, two extra.
    MethodEnv* add = envOf(kPtClass, "add");
    Atom argv[] = {receiver, core->intToAtom(1), str("two"), core->intToAtom(3), str("four")};

    ScriptObject* arguments = add->createArguments(argv, 4);
    ASSERT_NE(arguments, nullptr);
    held.scratch[1] = arguments;
    ArrayObject* a = arguments->asArrayObject();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getDelegate(), arrayClass()->prototype());
    EXPECT_EQ(a->getArrayLength(), 4u);
    EXPECT_EQ(a->getPropertyByIndex(0), core->intToAtom(1));
    EXPECT_EQ(a->getPropertyByIndex(3), str("four"));
    // The callee of a bound method is the method closure of it on the
    // receiver: the one a read of the method gives.
    const Atom callee = arguments->getPropertyByName(name("callee"));
    auto* closure = dynamic_cast<MethodClosure*>(QvmCore::atomToScriptObject(callee));
    ASSERT_NE(closure, nullptr);
    EXPECT_EQ(callee, read(receiver, "add"));
    EXPECT_FALSE(arguments->isEnumerableByName(name("callee")));
    // Compiled code sets it the same way on the Array it makes.
    held.scratch[2] = arrayClass()->newArrayFromAtoms(argv + 1, 2);
    aotSetArgumentsCallee(add, held.scratch[2], receiver);
    EXPECT_EQ(held.scratch[2]->getPropertyByName(name("callee")), callee);

    ScriptObject* rest = add->createRest(argv, 4);
    ASSERT_NE(rest, nullptr);
    ArrayObject* r = rest->asArrayObject();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getArrayLength(), 2u);
    EXPECT_EQ(r->getPropertyByIndex(0), core->intToAtom(3));
    EXPECT_EQ(r->getPropertyByIndex(1), str("four"));
    ScriptObject* none = add->createRest(argv, 1);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(none->asArrayObject(), nullptr);
    EXPECT_EQ(none->asArrayObject()->getArrayLength(), 0u);
}

TEST_F(ClassHooksTest, NewFunctionGivesACallableFunctionObject) {
    std::vector<Atom> seen;
    give(method(kPlain), [&](int32_t argc, Atom* argv) {
        seen.assign(argv, argv + 1 + argc);
        return core->intToAtom(40 + argc);
    });
    uintptr_t cache = 0;
    ScriptObject* made = aotNewFunction(env(), &cache, nullptr, 0, 0, nullptr, kPlain);
    ASSERT_NE(made, nullptr);
    held.scratch[0] = made;
    auto* f = dynamic_cast<FunctionObject*>(made);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getDelegate(), toplevel()->functionClass()->prototype());
    // Its own prototype is a plain Object whose hidden constructor is f.
    ScriptObject* proto = f->prototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_NE(proto, toplevel()->functionClass()->prototype());
    EXPECT_EQ(proto->getPropertyByName(name("constructor")), f->atom());
    EXPECT_FALSE(proto->isEnumerableByName(name("constructor")));

    Atom argv[] = {held.global->atom(), core->intToAtom(7), str("x")};
    EXPECT_EQ(f->call(2, argv), core->intToAtom(42));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], core->intToAtom(7));
    EXPECT_EQ(seen[2], str("x"));

    // A second closure is another object over another environment.
    ScriptObject* second = aotNewFunction(env(), &cache, nullptr, 0, 0, nullptr, kPlain);
    held.scratch[1] = second;
    EXPECT_NE(second, made);
    auto* g = dynamic_cast<FunctionObject*>(second);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->getCallEnv(), f->getCallEnv());
    EXPECT_NE(g->prototype(), proto);
}

TEST_F(ClassHooksTest, StringShortcutsRunTheStringNatives) {
    MethodEnv* e = env();
    String* hello = s("hello world");
    EXPECT_EQ(textOf(aotStringCharAt(e, hello, 4)), "o");
    EXPECT_EQ(textOf(aotStringCharAt(e, hello, 40)), "");
    EXPECT_EQ(aotStringCharCodeAt(e, hello, 0), 104.0);
    EXPECT_TRUE(std::isnan(aotStringCharCodeAt(e, hello, -1)));
    EXPECT_EQ(aotStringIndexOf(e, hello, s("o"), 0), 4);
    EXPECT_EQ(aotStringIndexOf(e, hello, s("o"), 5), 7);
    EXPECT_EQ(aotStringLastIndexOf(e, hello, s("o"), 0x7FFFFFFF), 7);
    EXPECT_EQ(aotStringIndexOf(e, hello, s("z"), 0), -1);
    EXPECT_EQ(textOf(aotStringSubstring(e, hello, 6, 0x7FFFFFFF)), "world");
    EXPECT_EQ(textOf(aotStringSubstring(e, hello, 5, 0)), "hello");
    EXPECT_EQ(textOf(aotStringSubstr(e, hello, -5, 3)), "wor");
    EXPECT_EQ(textOf(aotStringSlice(e, hello, -5, -2)), "wor");
    EXPECT_EQ(textOf(aotStringReplace(e, hello, str("o"), str("0"))), "hell0 world");
    EXPECT_EQ(aotStringReplaceToAtom(e, hello, str("world"), str("there")) & 7, uintptr_t(kStringType));
    // A text pattern needs the RegExp class, which this world lacks: a
    // script error, not a null class.
    EXPECT_EQ(raisedId([&] { aotStringSearch(e, hello, str("o")); }), 1001);
    // A null String receiver reads "null".
    EXPECT_EQ(aotStringIndexOf(e, nullptr, s("ul"), 0), 1);
    EXPECT_EQ(textOf(aotStringCharAt(e, nullptr, 0)), "n");

    // split: the limit through ToInt32, 2147483647 none.
    String* csv = s("a,b,c,d");
    const struct {
        Atom limit;
        uint32_t length;
    } limits[] = {{core->intToAtom(0x7FFFFFFF), 4},
                  {core->doubleToAtom(2147483647.0), 4},
                  {core->intToAtom(2), 2},
                  {core->doubleToAtom(3.7), 3},
                  {core->intToAtom(0), 0},
                  {str("1"), 1},
                  {core->doubleToAtom(4294967298.0), 2}};
    for (const auto& c : limits) {
        ScriptObject* parts = aotStringSplit(e, csv, str(","), c.limit);
        ASSERT_NE(parts, nullptr);
        ArrayObject* a = parts->asArrayObject();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getArrayLength(), c.length) << "limit atom " << c.limit;
        if (c.length > 1) {
            EXPECT_EQ(a->getPropertyByIndex(1), str("b"));
        }
    }
}

} // namespace

} // namespace qvmplus::classes_test
