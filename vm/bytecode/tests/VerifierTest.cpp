// The verifier over assembled bodies: the events its verified pass reports,
// the errors it raises, its merges, early binding on fixture classes, the
// handler table it attaches and the scopes its scope writer gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/CoreReaderToplevel.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/tests/VerifierTestSupport.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/TryFrame.h"

namespace qvmplus {
namespace {

using testing::RecordingWriter;
using testing::VerifierWorld;

// Classes for early binding and a free function.
const char* kFixtureClasses = R"(
.method @move
  name "move"
  returns "int"
  param "int"
  .body
    pushbyte 0
    returnvalue
.end
.method @len
  name "len"
  returns "int"
  .body
    pushbyte 0
    returnvalue
.end
.method @free
  name "free"
  .body
    returnvoid
.end
.class @point "Point"
  extends "Object"
  slot "x" id 1 : "int"
  slot "s" id 2 : "String"
  const "k" id 3 : "int"
  method "move" disp 1 @move
  getter "len" disp 2 @len
  iinit @pointInit
.end
.class @root "Root"
.end
.method @pointInit
  .body
    getlocal0
    pushbyte 1
    initproperty "k"
    returnvoid
.end
.method @ifaceInit
.end
.method @ifaceRun
  name "run"
.end
.class @ithing "IThing"
  flags interface
  iinit @ifaceInit
  method "run" disp 1 @ifaceRun
.end
)";

struct Case {
    const char* name;
    const char* signature;
    const char* body;
    int error;                       // 0: verifies
    std::vector<std::string> events; // checked when not empty
    std::vector<std::string> tops;   // stack tops after each instruction, when not empty
};

class VerifierTest : public ::testing::Test {
protected:
    // A block of the fixture classes and a script whose init is the method
    // under test (signature lines, then body lines).
    static std::string block(const std::string& signature, const std::string& body,
                             const std::string& scriptTraits = "") {
        return std::string(kFixtureClasses) + ".method @t\n  name \"t\"\n" + signature + "\n  .body\n" +
               body + "\n.end\n.script\n  init @t\n" + scriptTraits + "\n.end\n";
    }

    struct Outcome {
        int error = 0;
        std::string message;
        std::vector<std::string> events;
        std::vector<std::string> tops;
    };

    Outcome verify(MethodInfo* m, bool frames = false) {
        Outcome out;
        RecordingWriter rec(frames);
        try {
            ReaderToplevel toplevel;
            Verifier v(m, &toplevel, nullptr, world->gc());
            v.checkMethod(&rec);
        } catch (const VerifyError& e) {
            out.error = e.id();
            out.message = e.what();
        }
        out.events = rec.events;
        out.tops = rec.tops;
        return out;
    }

    Outcome verifyScript(const std::string& source, bool frames = false) {
        world.emplace(source);
        return verify(world->pool->scripts.back()->init, frames);
    }

    // Each case's script verified: its error, and its events and stack tops
    // where it lists them.
    void expectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Outcome o = verifyScript(block(c.signature, c.body));
            EXPECT_EQ(o.error, c.error) << o.message;
            if (!c.events.empty()) {
                EXPECT_EQ(o.events, c.events);
            }
            if (!c.tops.empty()) {
                EXPECT_EQ(o.tops, c.tops);
            }
        }
    }

    std::optional<VerifierWorld> world;
};

TEST_F(VerifierTest, BodiesGiveEventsOrErrors) {
    const std::vector<Case> cases = {
        {"empty code falls off the end", "", "", 1020, {}, {}},
        {"code without a return falls off", "", "    pushbyte 1\n    pop", 1020, {}, {}},
        {"pushnull then iftrue coerces to Boolean",
         "",
         "    pushnull\n    iftrue a\n  a: returnvoid",
         0,
         {"pushnull null", "coerce 1 Boolean", "iftrue 0 *", "returnvoid *"},
         {}},
        {"getlocal0 pushes the receiver, not null",
         "",
         "    getlocal0\n    pop\n    returnvoid",
         0,
         {},
         {"global!", "-", "-"}},
        {"an unwritten register is any, nullable",
         "",
         "    .local_count 2\n    getlocal1\n    pop\n    returnvoid",
         0,
         {},
         {"*", "-", "-"}},
        {"swap exchanges types and not-null flags",
         "  param \"String\"",
         "    pushbyte 1\n    getlocal1\n    swap\n    pop\n    pop\n    returnvoid",
         0,
         {},
         {"int!", "String", "int!", "String", "-", "-"}},
        {"hasnext2 with one register for both",
         "  param *\n  param \"int\"",
         "    hasnext2 1 1\n    returnvoid",
         1124,
         {},
         {}},
        {"hasnext2 index must be int",
         "  param *\n  param *",
         "    hasnext2 1 2\n    returnvoid",
         1058,
         {},
         {}},
        {"lookupswitch on any",
         "  param *",
         "    getlocal1\n    lookupswitch a a\n  a: returnvoid",
         1058,
         {},
         {}},
        {"lookupswitch table past the end",
         "",
         "    label\n    pushbyte 0\n    .byte 0x1B 0xFD 0xFF 0xFF 0x05",
         1012,
         {},
         {}},
        {"astype of its own class is dropped",
         "  param \"Point\"",
         "    getlocal1\n    astype \"Point\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "pop *", "returnvoid *"},
         {}},
        {"astype of Object, a machine type, is kept",
         "  param \"Point\"",
         "    getlocal1\n    astype \"Object\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "astype Object", "pop *", "returnvoid *"},
         {}},
        {"astype of a machine type gives Object",
         "  param *",
         "    getlocal1\n    astype \"int\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "astype int", "pop *", "returnvoid *"},
         {"*", "Object", "-", "-"}},
        {"add of int and nullable String is Object",
         "  param \"String\"",
         "    pushbyte 1\n    getlocal1\n    add\n    pop\n    returnvoid",
         0,
         {},
         {"int!", "String", "Object!", "-", "-"}},
        {"add of int and a String constant is String",
         "",
         "    pushbyte 1\n    pushstring \"a\"\n    add\n    pop\n    returnvoid",
         0,
         {},
         {"int!", "String!", "String!", "-", "-"}},
        {"add of two numbers is Number",
         "",
         "    pushbyte 1\n    pushdouble 2.5\n    add\n    pop\n    returnvoid",
         0,
         {},
         {"int!", "Number!", "Number!", "-", "-"}},
        {"lessthan of int and String coerces the String",
         "",
         "    pushbyte 1\n    pushstring \"a\"\n    lessthan\n    pop\n    returnvoid",
         0,
         {"pushbyte int", "pushstring String", "coerce 2 Number", "lessthan Boolean", "pop *",
          "returnvoid *"},
         {}},
        {"lessthan of two Strings coerces nothing",
         "",
         "    pushstring \"b\"\n    pushstring \"a\"\n    lessthan\n    pop\n    returnvoid",
         0,
         {"pushstring String", "pushstring String", "lessthan Boolean", "pop *", "returnvoid *"},
         {}},
        {"li8 then sxi8 reports lix8, then sxi8",
         "",
         "    pushbyte 0\n    li8\n    sxi8\n    pop\n    returnvoid",
         0,
         {"pushbyte int", "coerce 1 int", "lix8 *", "coerce 1 int", "sxi8 *", "pop *", "returnvoid *"},
         {}},
        {"newobject name typed any",
         "  param *",
         "    getlocal1\n    pushbyte 1\n    newobject 1\n    pop\n    returnvoid",
         1058,
         {},
         {}},
        {"newobject with a String name",
         "",
         "    pushstring \"a\"\n    pushbyte 1\n    newobject 1\n    pop\n    returnvoid",
         0,
         {},
         {"String!", "int!", "Object!", "-", "-"}},
        {"backward branch to a plain instruction", "", "  a: pushbyte 1\n    pop\n    jump a", 1021, {}, {}},
        {"a forward branch into an instruction's operand",
         "  param \"Boolean\"",
         "    getlocal1\n    iftrue #1\n    pushbyte 0x47\n    returnvoid",
         1021,
         {},
         {}},
        {"label first: a backward branch to 0 is a loop",
         "  param \"Boolean\"",
         "  a: label\n    getlocal1\n    iftrue a\n    returnvoid",
         0,
         {"label *", "getlocal1 *", "coerce 2 Boolean", "iftrue -6 *", "returnvoid *"},
         {}},
        {"stack depths 0 and 1 meet",
         "  param \"Boolean\"",
         "    getlocal1\n    iftrue a\n    pushbyte 1\n  a: returnvoid",
         1030,
         {},
         {}},
        {"scope depths 0 and 1 meet",
         "  param \"Boolean\"",
         "    getlocal1\n    iftrue a\n    getlocal0\n    pushscope\n  a: returnvoid",
         1031,
         {},
         {}},
        {"a with entry meets a scope entry",
         "  param \"Boolean\"",
         "    getlocal1\n    iftrue a\n    getlocal0\n    pushscope\n    jump b\n  a: getlocal0\n    "
         "pushwith\n  b: "
         "returnvoid",
         1068,
         {},
         {}},
        {"stack overflow",
         "",
         "    .max_stack 1\n    pushbyte 1\n    pushbyte 2\n    returnvoid",
         1023,
         {},
         {}},
        {"stack underflow", "", "    pop\n    returnvoid", 1024, {}, {}},
        {"register out of range", "", "    .local_count 1\n    getlocal 5\n    returnvoid", 1025, {}, {}},
        {"illegal opcode", "", "    .byte 0x3F\n    returnvoid", 1011, {}, {}},
        {"pool index out of range", "", "    pushstring #40\n    returnvoid", 1032, {}, {}},
        {"getglobalscope without any scope", "", "    getglobalscope\n    returnvoid", 1019, {}, {}},
        {"popscope of nothing", "", "    popscope\n    returnvoid", 1018, {}, {}},
        {"newactivation without the flag", "", "    newactivation\n    pop\n    returnvoid", 1113, {}, {}},
        {"callmethod never verifies", "", "    getlocal0\n    callmethod 1 0\n    returnvoid", 1051, {}, {}},
        {"callmethod with dispatch id 0",
         "",
         "    getlocal0\n    callmethod 0 0\n    returnvoid",
         1072,
         {},
         {}},
        {"getslot on any",
         "  param *",
         "    getlocal1\n    getslot 1\n    pop\n    returnvoid",
         1051,
         {},
         {}},
        {"getslot beyond the slot count",
         "  param \"Point\"",
         "    getlocal1\n    getslot 9\n    pop\n    returnvoid",
         1026,
         {},
         {}},
        {"getslot of an int slot",
         "  param \"Point\"",
         "    getlocal1\n    getslot 1\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "getslot *", "pop *", "returnvoid *"},
         {"Point", "int!", "-", "-"}},
        {"getlex of a runtime-qualified name",
         "",
         "    getlocal0\n    pushscope\n    pushnamespace package \"p\"\n    getlex rtqname(\"x\")\n    "
         "returnvoid",
         1078,
         {},
         {}},
        {"getlex without any scope", "", "    getlex \"x\"\n    returnvoid", 1013, {}, {}},
        {"callstatic of an unbound function",
         "",
         "    getlocal0\n    callstatic @free 0\n    returnvoid",
         1109,
         {},
         {}},
        {"callproperty of an attribute name",
         "",
         "    getlocal0\n    callproperty qnamea(package \"\", \"x\") 0\n    returnvoid",
         1078,
         {},
         {}},
        {"dxns without the flag", "", "    dxns \"a\"\n    returnvoid", 1015, {}, {}},
        {"argument count of an early-bound call",
         "  param \"Point\"",
         "    getlocal1\n    callproperty \"move\" 0\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "callproperty 8 0 *", "pop *", "returnvoid *"},
         {}},
    };
    expectCases(cases);
}

// Early binding: each access is rewritten where the static type allows it.
TEST_F(VerifierTest, EarlyBindingWhereTheTypesAllow) {
    const std::vector<Case> cases = {
        {"getproperty of an int slot reads the slot, not null",
         "  param \"Point\"",
         "    getlocal1\n    getproperty \"x\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "getslot 0 int", "pop *", "returnvoid *"},
         {"Point", "int!", "-", "-"}},
        {"getproperty of a String slot is nullable",
         "  param \"Point\"",
         "    getlocal1\n    getproperty \"s\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "getslot 1 String", "pop *", "returnvoid *"},
         {"Point", "String", "-", "-"}},
        {"getproperty of a getter calls for its type",
         "  param \"Point\"",
         "    getlocal1\n    getproperty \"len\"\n    pop\n    returnvoid",
         0,
         {},
         {"Point", "int!", "-", "-"}},
        {"getproperty on any stays late-bound",
         "  param *",
         "    getlocal1\n    getproperty \"x\"\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "getproperty 4 1 *", "pop *", "returnvoid *"},
         {}},
        {"setproperty of a variable slot writes the slot",
         "  param \"Point\"",
         "    getlocal1\n    pushbyte 3\n    setproperty \"x\"\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "coerce 3 int", "setslot 0 2 int", "returnvoid *"},
         {}},
        {"setproperty of a constant stays setproperty",
         "  param \"Point\"",
         "    getlocal1\n    pushbyte 3\n    setproperty \"k\"\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "setproperty 7 2 int", "returnvoid *"},
         {}},
        {"callproperty of a method calls it directly",
         "  param \"Point\"",
         "    getlocal1\n    pushbyte 3\n    callproperty \"move\" 1\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "coerce 3 int", "coerce 2 Point",
          "callmethod m0 disp 0 argc 1 int", "pop *", "returnvoid *"},
         {"Point", "int!", "int!", "-", "-"}},
        {"callpropvoid of a method calls it and pops",
         "  param \"Point\"",
         "    getlocal1\n    pushbyte 3\n    callpropvoid \"move\" 1\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "coerce 3 int", "coerce 2 Point",
          "callmethod m0 disp 0 argc 1 int", "pop *", "returnvoid *"},
         {}},
        {"callproperty on any stays late-bound",
         "  param *",
         "    getlocal1\n    pushbyte 3\n    callproperty \"move\" 1\n    pop\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "callproperty 8 1 *", "pop *", "returnvoid *"},
         {}},
        {"Math.max of two ints takes the numeric fast path",
         "",
         "    getlocal0\n    pushscope\n    getlex \"Math\"\n    pushbyte 1\n    pushbyte 2\n    "
         "callproperty \"max\" 2\n"
         "    pop\n    returnvoid",
         0,
         {},
         {"global!", "-", "Math$!", "int!", "int!", "Number!", "-", "-"}},
        {"Math.max of an int and a String keeps max",
         "",
         "    getlocal0\n    pushscope\n    getlex \"Math\"\n    pushbyte 1\n    pushstring \"a\"\n"
         "    callproperty \"max\" 2\n    pop\n    returnvoid",
         0,
         {},
         {"global!", "-", "Math$!", "int!", "String!", "*", "-", "-"}},
        {"getproperty of a Vector$double element by an int is Number",
         "  param \"Vector$double\"",
         "    getlocal1\n    pushbyte 0\n    getproperty multinamel([package \"\"])\n    pop\n    returnvoid",
         0,
         {},
         {"Vector.<Number>", "int!", "Number!", "-", "-"}},
        {"getproperty of a Vector$double element by any is any",
         "  param \"Vector$double\"\n  param *",
         "    getlocal1\n    getlocal2\n    getproperty multinamel([package \"\"])\n    pop\n    returnvoid",
         0,
         {},
         {"Vector.<Number>", "*", "*", "-", "-"}},
        {"callpropvoid on an interface calls through it, without a pop",
         "  param \"IThing\"",
         "    getlocal1\n    callpropvoid \"run\" 0\n    returnvoid",
         0,
         {"getlocal1 *", "checkNull 2", "coerce 2 IThing", "callpropvoid m5 disp 0 argc 0 *", "returnvoid *"},
         {}},
        {"initproperty of a constant from elsewhere stays initproperty",
         "  param \"Point\"",
         "    getlocal1\n    pushbyte 1\n    initproperty \"k\"\n    returnvoid",
         0,
         {"getlocal1 *", "pushbyte int", "checkNull 2", "initproperty 7 2 int", "returnvoid *"},
         {}},
        {"a call of int with one argument converts",
         "",
         "    getlocal0\n    pushscope\n    findpropstrict \"int\"\n    pushstring \"3\"\n    callproperty "
         "\"int\" 1\n"
         "    pop\n    returnvoid",
         0,
         {},
         {"global!", "-", "global!", "String!", "int!", "-", "-"}},
        {"a call of int with two arguments is late-bound",
         "",
         "    getlocal0\n    pushscope\n    findpropstrict \"int\"\n    pushstring \"3\"\n    pushbyte 1\n"
         "    callproperty \"int\" 2\n    pop\n    returnvoid",
         0,
         {},
         {"global!", "-", "global!", "String!", "int!", "*", "-", "-"}},
    };
    expectCases(cases);
}

TEST_F(VerifierTest, InitpropertyOfAConstantFromItsInitializerWritesTheSlot) {
    world.emplace(block("", "    returnvoid"));
    Traits* point = nullptr;
    for (Traits* c : world->pool->classes)
        if (testing::text(c->itraits->name) == "Point") point = c->itraits;
    ASSERT_NE(point, nullptr);
    Outcome o = verify(point->init);
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_EQ(o.events, (std::vector<std::string>{"getlocal0 *", "pushbyte int", "coerce 2 int",
                                                  "setslot 2 1 int", "returnvoid *"}));
}

TEST_F(VerifierTest, CallOfIntConvertsAndRemovesTheReceiver) {
    Outcome o = verifyScript(
        block("", "    getlocal0\n    pushscope\n    findpropstrict \"int\"\n    pushstring \"3\"\n"
                  "    callproperty \"int\" 1\n    pop\n    returnvoid"));
    ASSERT_EQ(o.error, 0) << o.message;
    // The library's script defines int: the scope is found through the domains.
    ASSERT_GE(o.events.size(), 6u);
    EXPECT_EQ(o.events[2].rfind("finddef ", 0), 0u) << o.events[2];
    EXPECT_EQ(o.events[4], "convert_i int");
    EXPECT_EQ(o.events[5], "nip 1");
}

TEST_F(VerifierTest, FindPropertyOfTheMethodsOwnScriptGivesTheGlobalScope) {
    // An empty declaring chain: scope entry 0 is not searched, the domains are.
    Outcome o = verifyScript(
        block("", "    getlocal0\n    pushscope\n    findpropstrict \"gv\"\n    pop\n    returnvoid",
              "  slot \"gv\" id 1 : \"int\""));
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_EQ(o.events, (std::vector<std::string>{"getlocal0 *", "pushscope 1 *", "getglobalscope *", "pop *",
                                                  "returnvoid *"}));
    // A name nobody defines is looked up globally at run time.
    o = verifyScript(
        block("", "    getlocal0\n    pushscope\n    findproperty \"nobody\"\n    pop\n    returnvoid"));
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_EQ(o.events[2], "findpropglobal 13 *");
}

TEST_F(VerifierTest, MergesWidenTypesAndNotNull) {
    const char* nullAndString = "    getlocal1\n    iftrue a\n    pushstring \"s\"\n    jump b\n  a: "
                                "pushnull\n  b: pop\n    returnvoid";
    Outcome o = verifyScript(block("  param \"Boolean\"", nullAndString));
    ASSERT_EQ(o.error, 0) << o.message;
    // The merged block at b: String from one path, null from the other.
    o = verifyScript(block("  param \"Boolean\"", nullAndString), true);
    EXPECT_NE(std::find(o.events.begin(), o.events.end(), "beginBlock 12 top String"), o.events.end())
        << ::testing::PrintToString(o.events);
    ReaderToplevel toplevel;
    Verifier any(world->pool->scripts.back()->init, &toplevel, nullptr, world->gc());
    const Verifier::Types& t = any.types();
    EXPECT_EQ(Verifier::commonSupertype(t.intType, t.uintType, t.nullType), t.object);
    EXPECT_EQ(Verifier::commonSupertype(t.intType, t.number, t.nullType), t.object);
    EXPECT_EQ(Verifier::commonSupertype(t.string, t.nullType, t.nullType), t.string);
    EXPECT_EQ(Verifier::commonSupertype(t.nullType, t.string, t.nullType), t.string);
    EXPECT_EQ(Verifier::commonSupertype(t.nullType, t.intType, t.nullType), nullptr);
    EXPECT_EQ(Verifier::commonSupertype(nullptr, t.string, t.nullType), nullptr);
    EXPECT_EQ(Verifier::commonSupertype(t.string, nullptr, t.nullType), nullptr);
}

TEST_F(VerifierTest, IntAndUintMergeToObject) {
    Outcome o =
        verifyScript(block("  param \"Boolean\"",
                           "    getlocal1\n    iftrue a\n    pushbyte 1\n    jump b\n  a: pushuint 7\n  b: "
                           "setlocal1\n    returnvoid"));
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_EQ(o.tops, (std::vector<std::string>{"Boolean", "-", "int!", "int!", "uint!", "-", "-"}));
    o = verifyScript(block("  param \"Boolean\"",
                           "    getlocal1\n    iftrue a\n    pushbyte 1\n    jump b\n  a: pushuint 7\n  b: "
                           "setlocal1\n    returnvoid"),
                     true);
    EXPECT_NE(std::find(o.events.begin(), o.events.end(), "beginBlock 13 top Object!"), o.events.end())
        << ::testing::PrintToString(o.events);
}

TEST_F(VerifierTest, EventOrderOfOnePass) {
    Outcome o = verifyScript(
        block("  param \"Boolean\"", "  a: label\n    getlocal1\n    iftrue a\n    returnvoid"), true);
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_EQ(o.events, (std::vector<std::string>{"beginMethod", "beginBlock 0 B", "before 0", "label *",
                                                  "done 0", "before 1", "getlocal1 *", "done 1", "before 2",
                                                  "coerce 2 Boolean", "iftrue -6 *", "done 2", "before 6",
                                                  "returnvoid *", "done 6", "endMethod 7"}));
}

TEST_F(VerifierTest, HandlersAreAttachedAndReachedOnlyFromThrowingCode) {
    // No instruction in the range can throw: the handler is never reached.
    world.emplace(
        block("", "  .handler s e c\n  s: pushbyte 1\n    pop\n  e: returnvoid\n  c: pop\n    returnvoid"));
    MethodInfo* m = world->pool->scripts.back()->init;
    {
        RecordingWriter rec(true);
        ReaderToplevel toplevel;
        Verifier v(m, &toplevel, nullptr, world->gc());
        v.checkMethod(&rec);
        EXPECT_FALSE(v.catchReachable());
        ASSERT_NE(m->exceptions(), nullptr);
        EXPECT_EQ(m->exceptions()->count(), 1);
        EXPECT_EQ(m->exceptions()->handler(0).from, 0);
        EXPECT_EQ(m->exceptions()->handler(0).to, 3);
        EXPECT_EQ(m->exceptions()->handler(0).target, 4);
    }
    // negate can throw: the handler block is entered as a catch target.
    world.emplace(block(
        "",
        "  .handler s e c\n  s: pushbyte 1\n    negate\n    pop\n  e: returnvoid\n  c: pop\n    returnvoid"));
    m = world->pool->scripts.back()->init;
    RecordingWriter rec(true);
    ReaderToplevel toplevel;
    Verifier v(m, &toplevel, nullptr, world->gc());
    v.checkMethod(&rec);
    EXPECT_TRUE(v.catchReachable());
    EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "beginBlock 5 E top *"), rec.events.end())
        << ::testing::PrintToString(rec.events);
    EXPECT_EQ(v.handlerRangeStart(), v.codeStart());
    EXPECT_EQ(v.handlerRangeEnd(), v.codeStart() + 4);
}

TEST_F(VerifierTest, HandlerTargetInsideItsRangeFails) {
    Outcome o = verifyScript(block("", "  .handler s e c\n  s: pushbyte 1\n  c: pop\n  e: returnvoid"));
    EXPECT_EQ(o.error, 1054);
}

TEST_F(VerifierTest, FailureIsTracedOnceBeforeTheErrorIsRaised) {
    Outcome o = verifyScript(block("", "    pushbyte 1\n    pushbyte 2\n    pop"));
    EXPECT_EQ(o.error, 1020);
    const std::string& console = world->console();
    if (getenv("VERIFIER_SHOW_TRACE")) std::cerr << console;
    EXPECT_NE(console.find("\ntypecheck t()\n"), std::string::npos);
    EXPECT_NE(console.find("  2:pushbyte 2\n"), std::string::npos);
    EXPECT_EQ(console.find("typecheck", console.find("typecheck") + 1), std::string::npos);
    EXPECT_EQ(world->core.settings.verboseFlags & Verifier::kVerboseVerify, 0u);
}

TEST_F(VerifierTest, SuperAccessNeedsABaseType) {
    world.emplace(block("", "    returnvoid"));
    Traits* root = nullptr;
    for (Traits* c : world->pool->classes)
        if (testing::text(c->itraits->name) == "Root") root = c->itraits;
    ASSERT_NE(root, nullptr);
    // Replace nothing: Root's own initializer calls super with no base.
    std::string src = std::string(kFixtureClasses);
    const std::string plainRoot = ".class @root \"Root\"\n.end";
    src.replace(
        src.find(plainRoot), plainRoot.size(),
        ".method @rootInit\n  .body\n    getlocal0\n    callsuper \"x\" 0\n    pop\n    returnvoid\n.end\n"
        ".class @root \"Root\"\n  iinit @rootInit\n.end");
    world.emplace(src + ".script\n.end\n");
    for (Traits* c : world->pool->classes)
        if (testing::text(c->itraits->name) == "Root") root = c->itraits;
    Outcome o = verify(root->init);
    EXPECT_EQ(o.error, 1035);
}

TEST_F(VerifierTest, ScopeWriterGivesClassesAndFunctionsTheirScopes) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @inner
  .body
    returnvoid
.end
.method @t
  name "t"
  .body
    getlocal0
    pushscope
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @point
    popscope
    pop
    newfunction @inner
    pop
    returnvoid
.end
.script
  init @t
  class "Point" id 1 @point
.end
)";
    world.emplace(src);
    MethodInfo* t = world->pool->scripts.back()->init;
    Outcome o = verify(t);
    ASSERT_EQ(o.error, 0) << o.message;
    Traits* point = world->pool->classes[0];
    ASSERT_NE(point->declaringScope, nullptr);
    EXPECT_EQ(point->declaringScope->size(), 2);
    EXPECT_EQ(point->declaringScope->fullSize(), 3);
    EXPECT_EQ(point->declaringScope->scopeTraitsAt(2), point);
    ASSERT_NE(point->itraits->declaringScope, nullptr);
    EXPECT_EQ(point->itraits->declaringScope->size(), 3);
    EXPECT_EQ(point->itraits->declaringScope->scopeTraitsAt(3), point->itraits);
    MethodInfo* inner = world->pool->methods[size_t(t->index() - 1)]; // @inner, just before @t
    ASSERT_NE(inner->declaringScope.get(), nullptr);
    EXPECT_EQ(inner->declaringScope.get()->size(), 1);
    // Point's methods now verify inside their scope; the function too.
    EXPECT_EQ(verify(point->itraits->init).error, 0);
    EXPECT_EQ(verify(inner).error, 0);
}

TEST_F(VerifierTest, NewClassUnderTheWrongBaseScopeFails) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @t
  name "t"
  .body
    getlocal0
    pushscope
    getlocal0
    pushscope
    getlex "Object"
    newclass @point
    pop
    returnvoid
.end
.script
  init @t
.end
)";
    world.emplace(src);
    EXPECT_EQ(verify(world->pool->scripts.back()->init).error, 1107);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

class ScopeWriterTest : public VerifierTest {};

TEST_F(ScopeWriterTest, ClassesFunctionsAndActivationsKeepTheirFirstScope) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @self
  .body
    getlocal0
    pushscope
    newfunction @self
    pop
    returnvoid
.end
.method @act
  flags need_activation
  .body
    newactivation
    pop
    returnvoid
.end
.method @first
  .body
    pushnull
    newclass @point
    pop
    newfunction @self
    pop
    newfunction @act
    pop
    returnvoid
.end
.method @second
  .body
    getlocal0
    pushscope
    pushnull
    newclass @point
    pop
    returnvoid
.end
.script
  init @first
.end
.script
  init @second
.end
)";
    world.emplace(src);
    MethodInfo* first = world->pool->scripts[0]->init;
    MethodInfo* second = world->pool->scripts[1]->init;
    // An empty scope stack skips the base-class test.
    ASSERT_EQ(verify(first).error, 0);
    Traits* point = nullptr;
    for (Traits* c : world->pool->classes)
        if (testing::text(c->itraits->name) == "Point") point = c;
    ASSERT_NE(point, nullptr);
    ASSERT_NE(point->declaringScope, nullptr);
    EXPECT_EQ(point->declaringScope->size(), 0);
    // The same class created under another scope stack.
    EXPECT_EQ(verify(second).error, 1107);
    EXPECT_EQ(point->declaringScope->size(), 0);

    // A closure of itself under a longer chain: accepted, the first chain stays.
    MethodInfo* self = world->pool->methods[size_t(first->index() - 2)];
    ASSERT_NE(self->declaringScope.get(), nullptr);
    ScopeTypeChain* selfScope = self->declaringScope.get();
    EXPECT_EQ(verify(self).error, 0);
    EXPECT_EQ(self->declaringScope.get(), selfScope);

    // The activation scope is given once.
    MethodInfo* act = world->pool->methods[size_t(first->index() - 1)];
    ASSERT_EQ(verify(act).error, 0);
    ScopeTypeChain* actScope = act->activationScope.get();
    ASSERT_NE(actScope, nullptr);
    EXPECT_EQ(actScope->traits(), act->activationTraits());
    EXPECT_EQ(act->activationTraits()->declaringScope, actScope);
    ASSERT_EQ(verify(act).error, 0);
    EXPECT_EQ(act->activationScope.get(), actScope);
}

// An activation's chain is the declaring chain of its method with the
// activation as its type, whether the verifier or the compiled-code
// preparation makes it first; closures made inside the method then see the
// activation once, where it lies on the method's scope stack after those
// declaring scopes.
TEST_F(ScopeWriterTest, ActivationScopeIsTheSameFromVerifierAndCompiledInit) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @inner
  .body
    findpropstrict "v"
    pop
    returnvoid
.end
.method @a1
  name "a1"
  flags need_activation
  .body
  .trait slot "v" id 1 : "int"
    getlocal0
    pushscope
    newactivation
    pushscope
    findpropstrict "v"
    pop
    newfunction @inner
    pop
    returnvoid
.end
.method @a2
  name "a2"
  flags need_activation
  .body
  .trait slot "v" id 1 : "int"
    getlocal0
    pushscope
    newactivation
    pushscope
    returnvoid
.end
.class @holder "Holder"
  extends "Object"
  method "a1" disp 1 @a1
  method "a2" disp 2 @a2
.end
.method @t
  .body
    getlocal0
    pushscope
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @holder
    popscope
    pop
    returnvoid
.end
.script
  init @t
  class "Holder" id 1 @holder
.end
)";
    world.emplace(src);
    PoolObject* pool = world->pool;
    ASSERT_EQ(verify(pool->scripts.back()->init).error, 0);
    Traits* holder = nullptr;
    for (Traits* c : pool->classes)
        if (testing::text(c->itraits->name) == "Holder") holder = c->itraits;
    ASSERT_NE(holder, nullptr);
    ScopeTypeChain* declaring = holder->declaringScope;
    ASSERT_NE(declaring, nullptr);
    ASSERT_EQ(declaring->size(), 3);                              // global, Object, Holder's class
    const size_t t = size_t(pool->scripts.back()->init->index()); // @inner, @a1, @a2 just before @t
    MethodInfo* inner = pool->methods[t - 3];
    MethodInfo* a1 = pool->methods[t - 2];
    MethodInfo* a2 = pool->methods[t - 1];
    ASSERT_EQ(a1->declaringTraits(), holder);
    ASSERT_EQ(a2->declaringTraits(), holder);

    // Both have compiled activation initializers.
    AotBlockInfo aot;
    static const int code = 0; // an address of the executable: the table holds offsets
    std::vector<AotActivationInit> inits(pool->methods.size());
    inits[t - 2] = {90, &code};
    inits[t - 1] = {91, &code};
    aot.activationInits = inits;
    pool->aotInfo = &aot;

    // a1: verified first, then its compiled initializer is asked for.
    Outcome o1 = verify(a1);
    ASSERT_EQ(o1.error, 0) << o1.message;
    ScopeTypeChain* s1 = a1->activationScope;
    ASSERT_NE(s1, nullptr);
    Traits::ensureActivationInit(a1);
    EXPECT_EQ(a1->activationScope.get(), s1);
    ASSERT_NE(a1->activationTraits()->init, nullptr);
    EXPECT_EQ(a1->activationTraits()->init->index(), 90);

    // a2: the compiled initializer first, then verification.
    Traits::ensureActivationInit(a2);
    ScopeTypeChain* s2 = a2->activationScope;
    ASSERT_NE(s2, nullptr);
    Outcome o2 = verify(a2);
    ASSERT_EQ(o2.error, 0) << o2.message;
    EXPECT_EQ(a2->activationScope.get(), s2);
    EXPECT_EQ(a2->activationTraits()->init->index(), 91);

    for (MethodInfo* m : {a1, a2}) {
        ScopeTypeChain* s = m->activationScope;
        Traits* act = m->activationTraits();
        EXPECT_EQ(act->declaringScope.get(), s);
        EXPECT_EQ(s->traits(), act);
        // The declaring chain's entries and sizes, the activation no entry of it.
        EXPECT_TRUE(declaring->withTraits(act, world->gc())->sameAs(s)) << testing::text(act->name);
    }
    pool->aotInfo = nullptr;

    // In a1 the activation is live scope 1 (above this): its slot is found there.
    EXPECT_NE(std::find(o1.events.begin(), o1.events.end(), "getscopeobject 1 *"), o1.events.end());
    // The closure's chain: the declaring scopes, this, the activation.
    ScopeTypeChain* fscope = inner->declaringScope.get();
    ASSERT_NE(fscope, nullptr);
    const int32_t at = s1->size() + 1;
    ASSERT_EQ(fscope->size(), at + 1);
    EXPECT_EQ(fscope->scopeTraitsAt(at - 1), holder);
    EXPECT_EQ(fscope->scopeTraitsAt(at), a1->activationTraits());
    Outcome oi = verify(inner);
    ASSERT_EQ(oi.error, 0) << oi.message;
    // The writer hears the captured scope's type with it, so that a slot of
    // the activation is read at its typed place.
    const std::string reads =
        "getouterscope " + std::to_string(at) + " " + a1->activationTraits()->displayName();
    EXPECT_NE(std::find(oi.events.begin(), oi.events.end(), reads), oi.events.end());
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// Every allocation collects: the scopes, handler tables and catch types the
// verifier makes stay reachable from the method and types that hold them.
// An activation with typed slots that do not start zero-filled (Object,
// Number) and no compiled initializer gets one the VM makes; that method has
// no entry in the block, and its signature is never read from one: no
// parameters, a void result. Verifying it names the method as one without a
// body in the block (1001), not a type or pool entry read from the block's
// first bytes (1032, 1014).
TEST_F(ScopeWriterTest, AnInitializerTheVmMakesHasNoBlockSignature) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @a1
  name "a1"
  flags need_activation
  .body
  .trait slot "seen" id 1 : "Object"
  .trait slot "balance" id 2 : "Number"
    getlocal0
    pushscope
    newactivation
    pushscope
    returnvoid
.end
.class @holder "Holder"
  extends "Object"
  method "a1" disp 1 @a1
.end
.method @t
  .body
    getlocal0
    pushscope
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @holder
    popscope
    pop
    returnvoid
.end
.script
  init @t
  class "Holder" id 1 @holder
.end
)";
    world.emplace(src);
    PoolObject* pool = world->pool;
    ASSERT_EQ(verify(pool->scripts.back()->init).error, 0);
    MethodInfo* a1 = pool->methods[size_t(pool->scripts.back()->init->index()) - 1];
    Outcome o = verify(a1);
    ASSERT_EQ(o.error, 0) << o.message;
    Traits::ensureActivationInit(a1);
    Traits* act = a1->activationTraits();
    ASSERT_NE(act, nullptr);
    ReaderToplevel toplevel;
    act->resolveWithSupertypes(&toplevel);
    MethodInfo* init = act->init;
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(init->isSynthesized());
    EXPECT_EQ(init->index(), -1);
    Outcome oi = verify(init);
    EXPECT_EQ(oi.error, 1001) << oi.message;
    EXPECT_NE(oi.message.find("?()"), std::string::npos) << oi.message;
    MethodSignature* sig = init->getMethodSignature();
    EXPECT_EQ(sig->paramCount(), 0u);
    EXPECT_EQ(sig->returnType(), world->core.builtinTraits(QvmCore::kTraitsVoid));
}

TEST(VerifierCollectionTest, WhatVerificationAttachesSurvivesCollections) {
    std::string src = std::string(kFixtureClasses) + R"(
.method @inner
  .body
    returnvoid
.end
.method @t
  name "t"
  .body
    .handler s e c type "Point" name "err"
  s: getlocal0
    pushscope
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @point
    popscope
    pop
    newfunction @inner
    pop
  e: returnvoid
  c: pop
    newcatch 0
    pop
    returnvoid
.end
.script
  init @t
  class "Point" id 1 @point
.end
)";
    HXgc::GCConfig greedy;
    greedy.mode = HXgc::kGCModeGreedy;
    testing::VerifierWorld world(src, greedy);
    MethodInfo* t = world.pool->scripts.back()->init;
    {
        ReaderToplevel toplevel;
        testing::RecordingWriter rec;
        Verifier v(t, &toplevel, nullptr, world.gc());
        v.checkMethod(&rec);
        EXPECT_TRUE(v.catchReachable());
    }
    world.gc()->collect(true, true);
    Traits* point = world.pool->classes[0];
    ASSERT_NE(point->declaringScope, nullptr);
    EXPECT_EQ(point->declaringScope->traits(), point);
    EXPECT_EQ(point->itraits->declaringScope->scopeTraitsAt(3), point->itraits);
    ASSERT_NE(t->exceptions(), nullptr);
    Traits* catchScope = t->exceptions()->handler(0).scopeType;
    ASSERT_NE(catchScope, nullptr);
    EXPECT_EQ(testing::text(catchScope->name), "err");
    MethodInfo* inner = world.pool->methods[size_t(t->index() - 1)];
    ASSERT_NE(inner->declaringScope.get(), nullptr);
    EXPECT_EQ(inner->declaringScope.get()->size(), 1);
    // Verifying again after the collections finds everything as it was.
    ReaderToplevel toplevel;
    Verifier again(t, &toplevel, nullptr, world.gc());
    CodeWriter plain;
    again.checkMethod(&plain);
    EXPECT_EQ(point->declaringScope->size(), 2);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST_F(VerifierTest, AmbiguousNameInANamespaceSetIsATypeError) {
    world.emplace(R"(
.class @amb "Amb"
  extends "Object"
  slot qname(package "a", "v") id 1 : "int"
  slot qname(package "b", "v") id 2 : "int"
.end
.method @t
  param "Amb"
  .body
    getlocal1
    getproperty multiname("v", [package "a", package "b"])
    pop
    returnvoid
.end
.script
  init @t
.end
)");
    ReaderToplevel toplevel;
    Verifier v(world->pool->scripts.back()->init, &toplevel, nullptr, world->gc());
    CodeWriter plain;
    try {
        v.checkMethod(&plain);
        ADD_FAILURE() << "verified";
    } catch (const VerifyError& e) {
        EXPECT_EQ(e.id(), 1008);
        EXPECT_EQ(e.errorClass(), VerifyError::kTypeError);
    }
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// Through a toplevel that raises script errors on the core, the trace re-run
// catches its own error in an exception frame and the first error reaches
// the caller's frame.
TEST_F(VerifierTest, ScriptErrorsReachTheCallersFrameAfterTheTrace) {
    world.emplace(block("", "    pushbyte 1\n    pop"));
    CoreReaderToplevel toplevel(&world->core);
    CodeWriter plain;
    bool caught = false;
    {
        TryFrame frame(&world->core);
        frame.setKind(TryFrame::kCatchAll);
        try {
            Verifier v(world->pool->scripts.back()->init, &toplevel, nullptr, world->gc());
            v.checkMethod(&plain);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            caught = world->core.currentException != nullptr;
        }
    }
    EXPECT_TRUE(caught);
    EXPECT_NE(world->console().find("\ntypecheck t()\n"), std::string::npos);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// A block that becomes a branch target after its predecessor was verified:
// the predecessor is verified again, stopping at the new block.
TEST_F(VerifierTest, ANewTargetInsideAVerifiedBlockRequeuesIt) {
    world.emplace(
        block("  param \"Boolean\"",
              "    jump a\n  f: label\n    jump t\n  a: pushbyte 1\n    pop\n  t: getlocal1\n    iftrue f\n"
              "    returnvoid"));
    world->core.settings.verboseFlags = Verifier::kVerboseVerify;
    Outcome o = verify(world->pool->scripts.back()->init, true);
    ASSERT_EQ(o.error, 0) << o.message;
    EXPECT_NE(world->console().find("RE-QUEUE B9:"), std::string::npos);
    std::vector<std::string> blocks;
    for (const std::string& e : o.events)
        if (e.rfind("beginBlock", 0) == 0) blocks.push_back(e);
    EXPECT_EQ(blocks, (std::vector<std::string>{"beginBlock 4 B", "beginBlock 9", "beginBlock 12"}));
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST_F(VerifierTest, VerifyOnlyModeEndsAtTheFirstFailure) {
    world.emplace(block("", "    pushbyte 1\n    pop"));
    world->core.settings.verifyOnly = 1;
    MethodInfo* t = world->pool->scripts.back()->init;
    EXPECT_EXIT(
        {
            ReaderToplevel toplevel;
            Verifier v(t, &toplevel, nullptr, world->gc());
            CodeWriter plain;
            v.checkMethod(&plain);
        },
        ::testing::ExitedWithCode(1), "VERIFY FAILED: Code cannot fall off the end of a method.");
}

} // namespace
} // namespace qvmplus
