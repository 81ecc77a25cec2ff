// The native dispatch table and its creators, the Object, Number and
// Boolean natives and the core built-ins, called as function objects
// through the player's native call path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Records its receiver and arguments; answers the argument count.
struct Recorded {
    ScriptObject* receiver = nullptr;
    std::vector<A> arguments;
    int32_t calls = 0;
};
Recorded* recorded = nullptr;

void recordingNative(LegacyPlayer& player, LegacyNativeCall& call) {
    ++recorded->calls;
    recorded->receiver = player.atomToObject(call.thisAtom);
    recorded->arguments.assign(call.arguments, call.arguments + call.argumentCount);
    call.result = A::fromInt(call.argumentCount, player.collector());
}

// A listener's method: counts, and removes the first listener of the
// array it is told about.
ScriptObject* listenerArray = nullptr;
int32_t listenerCalls = 0;
void selfRemovingListener(LegacyPlayer&, LegacyNativeCall&) {
    ++listenerCalls;
    if (listenerArray && listenerArray->arrayLength() > 0) listenerArray->shiftElements(-1);
}

class LegacyNativesTest : public LegacyPlayerTest {
public:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        ScriptObject* global = player->globalObject();
        installLegacyCoreGlobals(*player, global);
        define(global, "Number", 106, 2, true);
        define(global, "Boolean", 107, 2, true);
        recorded = &record;
    }
    void TearDown() override {
        recorded = nullptr;
        listenerArray = nullptr;
        listenerCalls = 0;
        LegacyPlayerTest::TearDown();
    }
    void define(ScriptObject* on, const char* name, uint32_t id, uint32_t index, bool construct = false) {
        A f = A::undefined();
        makeLegacyNative(*player, id, index, construct, &f);
        on->setVariable(this->name(name), f);
        A::release(&f);
    }
    // A new native function object, held by the test.
    ScriptObject* native(uint32_t id, uint32_t index, bool construct = false) {
        A f = A::undefined();
        makeLegacyNative(*player, id, index, construct, &f);
        return f.asObject();
    }
    ScriptObject* creator(uintptr_t which) {
        ScriptObject* f = held();
        f->setNativeFunction(legacyNativeCreator);
        f->setNativeData(which);
        return f;
    }
    // Calls a function object through the native path; the answer is what
    // the call leaves (this for a construction).
    A invoke(ScriptObject* function, A self, std::vector<A> arguments, bool construct = false) {
        LegacyNativeCall call;
        call.argumentCount = int32_t(arguments.size());
        call.arguments = arguments.data();
        call.construct = construct;
        call.thisAtom = self;
        player->callNative(function, call);
        return construct ? call.thisAtom : call.result;
    }
    A num(double d) { return A::fromNumber(d, gc); }
    A str(const char* s) { return A::fromCString(s, &*player, player->version); }
    std::string text(A value) { return player->atomToText(value); }
    double number(A value) { return player->atomToNumber(value, false); }
    ScriptObject* global() { return player->globalObject(); }
    ScriptObject* prototypeOf(ScriptObject* function) {
        return function->findVariable(player->prototypeAtom())->value.unboxed().asObject();
    }
    // new Number(5) / new Boolean(b) through the global constructors.
    ScriptObject* boxed(A primitive) { return player->atomToObject(primitive); }

    Recorded record;
};

// ---- Dispatch and creators

TEST_F(LegacyNativesTest, CreatorsMakeFunctionsFromTheTableAndCacheClassIds) {
    // The global object's creators are the two of the table.
    for (const char* name : {"QLnative", "QLconstructor"}) {
        ScriptVariable* slot = global()->findVariable(this->name(name));
        ASSERT_NE(slot, nullptr) << name;
        EXPECT_EQ(slot->value.asObject()->nativeBlock()->nativeFunction, legacyNativeCreator);
    }
    ScriptObject* qlNative = creator(0);
    const uint32_t scans = player->nativeTableScans();
    A first = invoke(qlNative, A::undefined(), {num(200), num(4)});
    A second = invoke(qlNative, A::undefined(), {num(200), num(4)});
    ASSERT_NE(first.asObject(), nullptr);
    ASSERT_NE(second.asObject(), nullptr);
    EXPECT_NE(first.asObject(), second.asObject());
    EXPECT_EQ(first.asObject()->nativeBlock()->nativeFunction,
              second.asObject()->nativeBlock()->nativeFunction);
    EXPECT_EQ(first.asObject()->nativeData(), 4u);
    EXPECT_EQ(player->nativeTableScans(), scans + 1); // the second call reads the cache

    for (double id : {1104.0, 99999.0, -5.0})
        EXPECT_TRUE(invoke(qlNative, A::undefined(), {num(id), num(1)}).isUndefined()) << id;
    EXPECT_TRUE(invoke(qlNative, A::undefined(), {num(1104), num(1)}).isUndefined());
    EXPECT_EQ(player->nativeTableScans(), scans + 4); // 1104, 99999, 0 once each
    EXPECT_TRUE(invoke(qlNative, A::undefined(), {num(200)}).isUndefined());
    EXPECT_TRUE(invoke(qlNative, A::undefined(), {}).isUndefined());

    // A constructor: F.prototype.constructor is F, and F.prototype
    // inherits Object.prototype; F itself inherits Function.prototype.
    A made = invoke(creator(1), A::undefined(), {num(106), num(2)});
    ScriptObject* f = made.asObject();
    ASSERT_NE(f, nullptr);
    ScriptObject* prototype = prototypeOf(f);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->findVariable(player->constructorAtom())->value.unboxed().asObject(), f);
    ScriptObject* objectClass = global()->findVariable(name("Object"))->value.unboxed().asObject();
    ScriptObject* functionClass = global()->findVariable(name("Function"))->value.unboxed().asObject();
    EXPECT_EQ(prototype->getProtoObject(), prototypeOf(objectClass));
    EXPECT_EQ(f->getProtoObject(), prototypeOf(functionClass));
    EXPECT_NE(objectClass, functionClass);
}

TEST_F(LegacyNativesTest, ADeclaredKindGuardsEveryMethodButTheConstructors) {
    ScriptObject* valueOf = native(106, 0);
    ScriptObject* wrapped = boxed(num(2.5));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind(), kNumberKind);
    EXPECT_EQ(wrapped->getProtoObject(),
              prototypeOf(global()->findVariable(name("Number"))->value.unboxed().asObject()));
    EXPECT_EQ(number(invoke(valueOf, A::fromObjectPointer(wrapped), {})), 2.5);
    EXPECT_EQ(number(invoke(valueOf, num(7), {})), 7); // a primitive is wrapped

    // On a Boolean object, a primitive boolean or a plain object with native
    // data the Number handler is never entered: nothing is boxed, nothing
    // read.
    ScriptObject* flag = boxed(A::fromBool(true));
    ASSERT_NE(flag, nullptr);
    ScriptObject* plain = held();
    plain->setNativeData(0x1234);
    const int32_t calls = player->calls;
    for (A self :
         {A::fromObjectPointer(flag), A::fromBool(false), A::fromObjectPointer(plain), A::undefined()})
        EXPECT_TRUE(invoke(valueOf, self, {}).isUndefined());
    EXPECT_EQ(player->calls, calls);
    // The constructor index runs on any receiver.
    ScriptObject* fresh = held();
    invoke(native(106, 2), A::fromObjectPointer(fresh), {num(3)}, true);
    EXPECT_EQ(fresh->kind(), kNumberKind);
    EXPECT_EQ(number(invoke(valueOf, A::fromObjectPointer(fresh), {})), 3);

    // The depth counts around the handler.
    EXPECT_EQ(player->nativeCallDepth(), 0);
}

// ---- Object, Number and Boolean

TEST_F(LegacyNativesTest, ObjectMethods) {
    ScriptObject* parent = held();
    ScriptObject* child = held();
    child->setProtoVariable(A::fromObjectPointer(parent));
    parent->setVariable(name("inherited"), A::fromInt(1, gc));
    child->setVariable(name("own"), A::fromInt(1, gc));
    child->setVariable(name("hiddenFrom6"), A::fromInt(1, gc))
        ->setFlags(kVarHiddenFrom6); // a store clears it
    child->setVariable(name("notEnumerable"), A::fromInt(1, gc), kVarHidden);
    const A self = A::fromObjectPointer(child);
    struct Row {
        uint32_t method;
        const char* name;
        bool expected;
    } rows[] = {
        {5, "own", true}, {5, "inherited", false},     {5, "hiddenFrom6", false}, {5, "missing", false},
        {7, "own", true}, {7, "notEnumerable", false}, {7, "missing", false},     {7, "hiddenFrom6", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(invoke(native(101, row.method), self, {str(row.name)}), A::fromBool(row.expected))
            << row.method << " " << row.name;
    EXPECT_EQ(invoke(native(101, 6), A::fromObjectPointer(parent), {self}), A::fromBool(true));
    EXPECT_EQ(invoke(native(101, 6), self, {A::fromObjectPointer(parent)}), A::fromBool(false));

    ScriptObject* toString = native(101, 4);
    EXPECT_EQ(text(invoke(toString, A::fromObjectPointer(toString), {})), "[type Function]");
    EXPECT_EQ(text(invoke(toString, self, {})), "[object Object]");
    EXPECT_EQ(invoke(native(101, 3), self, {}), self);
    EXPECT_TRUE(invoke(toString, A::undefined(), {}).isUndefined());

    // The constructor: new Object(5) is a Number; Object(null) a new
    // empty object.
    ScriptObject* constructor = native(101, 9);
    ScriptObject* made = held();
    A five = invoke(constructor, A::fromObjectPointer(made), {A::fromInt(5, gc)}, true);
    ASSERT_NE(five.asObject(), nullptr);
    EXPECT_EQ(five.asObject()->kind(), kNumberKind);
    A empty = invoke(constructor, A::undefined(), {A::null()});
    ASSERT_NE(empty.asObject(), nullptr);
    EXPECT_EQ(empty.asObject()->slotCount(), 0u);
    EXPECT_EQ(invoke(constructor, A::undefined(), {self}), self);
}

TEST_F(LegacyNativesTest, CallAndApply) {
    ScriptObject* target = held();
    target->setNativeFunction(recordingNative);
    ScriptObject* call = native(101, 10);
    ScriptObject* apply = native(101, 11);
    ScriptObject* receiver = held();

    EXPECT_EQ(invoke(call, A::fromObjectPointer(target),
                     {A::fromObjectPointer(receiver), A::fromInt(1, gc), str("two")}),
              A::fromInt(2, gc));
    EXPECT_EQ(record.receiver, receiver);
    ASSERT_EQ(record.arguments.size(), 2u);
    EXPECT_EQ(record.arguments[0], A::fromInt(1, gc));
    EXPECT_EQ(text(record.arguments[1]), "two");

    // apply(null, 5): no arguments, the global object as receiver.
    EXPECT_EQ(invoke(apply, A::fromObjectPointer(target), {A::null(), A::fromInt(5, gc)}), A::fromInt(0, gc));
    EXPECT_EQ(record.receiver, global());
    EXPECT_TRUE(record.arguments.empty());

    ScriptObject* list = player->createArray(4);
    A::retain(A::fromObjectPointer(list));
    list->appendElement(A::fromInt(7, gc));
    list->appendElement(A::fromInt(8, gc));
    EXPECT_EQ(invoke(apply, A::fromObjectPointer(target),
                     {A::fromObjectPointer(receiver), A::fromObjectPointer(list)}),
              A::fromInt(2, gc));
    EXPECT_EQ(record.arguments, (std::vector<A>{A::fromInt(7, gc), A::fromInt(8, gc)}));

    // A length no call takes: nothing is called.
    ScriptObject* huge = held();
    huge->setVariable(player->lengthAtom(), A::fromNumber(2147483647, gc));
    const int32_t before = record.calls;
    EXPECT_TRUE(
        invoke(apply, A::fromObjectPointer(target), {A::null(), A::fromObjectPointer(huge)}).isUndefined());
    EXPECT_EQ(record.calls, before);
    EXPECT_EQ(player->operandStack().size(), 0u);
    // Not a function, or a receiver the caller may not script: nothing.
    EXPECT_TRUE(invoke(call, A::fromObjectPointer(receiver), {}).isUndefined());
    player->denied = receiver;
    EXPECT_TRUE(invoke(call, A::fromObjectPointer(target), {A::fromObjectPointer(receiver)}).isUndefined());
    EXPECT_EQ(record.calls, before);
    player->denied = nullptr;
    A::release(A::fromObjectPointer(list));
}

TEST_F(LegacyNativesTest, BroadcastMessage) {
    ScriptObject* broadcast = native(101, 12);
    ScriptObject* source = held();
    const A self = A::fromObjectPointer(source);
    EXPECT_TRUE(invoke(broadcast, self, {str("onEvent")}).isUndefined()); // no "_listeners"
    ScriptObject* list = player->createArray(4);
    source->setVariable(name("_listeners"), A::fromObjectPointer(list));
    EXPECT_TRUE(invoke(broadcast, self, {str("onEvent")}).isUndefined()); // empty
    ScriptObject* silent = held();
    list->appendElement(A::fromObjectPointer(silent));
    EXPECT_EQ(invoke(broadcast, self, {str("onEvent")}), A::fromBool(true)); // no such method: still true

    // A listener that removes the first one while it runs: from version 7
    // the broadcast calls the set it started with.
    for (int32_t version : {6, 7}) {
        player->version = version;
        list->setArrayLength(0, false);
        ScriptObject* a = held();
        ScriptObject* b = held();
        for (ScriptObject* listener : {a, b}) {
            ScriptObject* method = held();
            method->setNativeFunction(selfRemovingListener);
            listener->setVariable(name("onEvent"), A::fromObjectPointer(method));
            list->appendElement(A::fromObjectPointer(listener));
        }
        listenerArray = list;
        listenerCalls = 0;
        EXPECT_EQ(invoke(broadcast, self, {str("onEvent"), A::fromInt(1, gc)}), A::fromBool(true));
        EXPECT_EQ(listenerCalls, version >= 7 ? 2 : 1) << version;
        listenerArray = nullptr;
    }
}

TEST_F(LegacyNativesTest, NumbersAndBooleans) {
    ScriptObject* toString = native(106, 1);
    ScriptObject* n = boxed(num(255));
    const A self = A::fromObjectPointer(n);
    EXPECT_EQ(text(invoke(toString, self, {A::fromInt(16, gc)})), "ff");
    EXPECT_EQ(text(invoke(toString, self, {A::fromInt(1, gc)})), "255");
    EXPECT_EQ(text(invoke(toString, self, {A::fromInt(37, gc)})), "255");
    EXPECT_EQ(text(invoke(toString, self, {})), "255");
    EXPECT_EQ(text(invoke(toString, self, {num(2.9)})), "11111111");
    EXPECT_EQ(invoke(native(106, 2), A::undefined(), {}), A::fromInt(0, gc));
    EXPECT_TRUE(invoke(native(107, 2), A::undefined(), {}).isUndefined());
    EXPECT_EQ(invoke(native(107, 2), A::undefined(), {A::fromInt(0, gc)}), A::fromBool(false));
    ScriptObject* no = boxed(A::fromBool(false));
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(invoke(native(107, 0), A::fromObjectPointer(no), {}), A::fromBool(false));
    EXPECT_EQ(text(invoke(native(107, 1), A::fromBool(true), {})), "true");
}

// ---- Core built-ins

TEST_F(LegacyNativesTest, MathAgainstNode) {
    // Node.js: Math.<name>(...), and Math.floor(x + 0.5) for 10.
    struct Row {
        uint32_t method;
        std::vector<double> arguments;
        double expected;
    } rows[] = {
        {0, {-2.5}, 2.5},
        {3, {1}, 0.84147098480789650},
        {4, {1}, 0.54030230586813977},
        {5, {1, 2}, 0.46364760900080609},
        {6, {1}, 1.5574077246549023},
        {7, {1}, 2.7182818284590451},
        {8, {2}, 0.69314718055994529},
        {8, {0}, -kInf},
        {9, {2}, 1.4142135623730951},
        {9, {-1}, kNaN},
        {10, {2.5}, 3},
        {10, {-2.5}, -2},
        {10, {-0.4}, 0},
        {12, {-1.5}, -2},
        {13, {-1.5}, -1},
        {14, {1}, 0.78539816339744828},
        {15, {0.5}, 0.52359877559829893},
        {16, {0.5}, 1.0471975511965979},
        {17, {2, 10}, 1024},
        {17, {2, 0.5}, 1.4142135623730951},
        {17, {1, kNaN}, kNaN},
        {17, {-1, kInf}, kNaN},
        {1, {3, -2}, -2},
        {2, {3, -2}, 3},
        {1, {3, kNaN}, kNaN},
        {1, {3}, kNaN},
        {1, {}, kInf},
        {2, {}, -kInf},
        {99, {1}, kNaN},
    };
    for (const Row& row : rows) {
        std::vector<A> arguments;
        for (double d : row.arguments) arguments.push_back(num(d));
        const double got = number(invoke(native(200, row.method), A::undefined(), arguments));
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(got)) << row.method;
        else
            EXPECT_EQ(got, row.expected) << row.method;
    }
    EXPECT_EQ(invoke(native(200, 18), A::undefined(), {num(kNaN)}), A::fromBool(true));
    EXPECT_EQ(invoke(native(200, 19), A::undefined(), {num(kInf)}), A::fromBool(false));
    EXPECT_EQ(invoke(native(200, 19), A::undefined(), {num(1)}), A::fromBool(true));

    // One seed, one sequence, in [0, 1).
    ScriptObject* random = native(200, 11);
    auto sequence = [&]() {
        std::vector<double> values;
        for (int i = 0; i < 64; ++i) values.push_back(number(invoke(random, A::undefined(), {})));
        return values;
    };
    player->seedRandom(42);
    const std::vector<double> first = sequence();
    player->seedRandom(42);
    EXPECT_EQ(sequence(), first);
    for (double v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1);
    }
    player->seedRandom(43);
    EXPECT_NE(sequence(), first);
}

TEST_F(LegacyNativesTest, ConversionsAndGlobalTextFunctions) {
    EXPECT_EQ(text(invoke(native(3, 4), num(255.9), {A::fromInt(16, gc)})), "ff");
    EXPECT_EQ(text(invoke(native(3, 4), num(255.9), {A::fromInt(37, gc)})), "255.9");
    EXPECT_EQ(text(invoke(native(3, 4), num(-255.9), {A::fromInt(16, gc)})), "-ff");
    EXPECT_EQ(text(invoke(native(3, 0), A::undefined(), {A::fromInt(12, gc)})), "12");
    EXPECT_TRUE(invoke(native(3, 0), A::undefined(), {A::fromInt(1, gc), A::fromInt(2, gc)}).isUndefined());
    EXPECT_EQ(invoke(native(3, 2), A::undefined(), {str("")}), A::fromBool(false));
    EXPECT_EQ(invoke(native(3, 3), A::undefined(), {A::fromInt(4, gc)}).asObject()->kind(), kNumberKind);

    struct Parse {
        std::vector<A> arguments;
        double expected;
    } parses[] = {
        {{str("0x1A")}, 26},
        {{str("-0x1A")}, -26},
        {{str("017")}, 15},
        {{str("019")}, 19},
        {{str("12abc")}, 12},
        {{str("abc")}, kNaN},
        {{str("0x10"), A::fromInt(10, gc)}, 10},
        {{str("ff"), A::fromInt(16, gc)}, 255},
        {{str("12"), A::fromInt(37, gc)}, kNaN},
        {{str("  -z"), A::fromInt(36, gc)}, -35},
    };
    for (const Parse& row : parses) {
        const double got = number(invoke(native(100, 2), A::undefined(), row.arguments));
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(got)) << text(row.arguments[0]);
        else
            EXPECT_EQ(got, row.expected) << text(row.arguments[0]);
    }
    EXPECT_EQ(number(invoke(native(100, 3), A::undefined(), {str("2.5e1x")})), 25);
    EXPECT_TRUE(std::isnan(number(invoke(native(100, 3), A::undefined(), {str("x")}))));

    EXPECT_EQ(text(invoke(native(100, 0), A::undefined(), {str("a b")})), "a%20b");
    EXPECT_EQ(text(invoke(native(100, 0), A::undefined(), {str("A-Z_09")})), "A%2DZ%5F09");
    EXPECT_EQ(text(invoke(native(100, 1), A::undefined(), {str("a%20b+c%zz%4")})), "a b c%zz%4");
    EXPECT_EQ(text(invoke(native(100, 5), A::undefined(), {str("<a href=\"x\">'&'</a>")})),
              "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    EXPECT_TRUE(invoke(native(100, 0), A::undefined(), {}).isUndefined());
    // Under the code page setting, unescaped bytes are read in the native
    // code page (Mac Roman here); UTF-8 text is escaped as it is.
    player->setCodePageFlag(true);
    EXPECT_EQ(text(invoke(native(100, 0), A::undefined(), {str("caf\xC3\xA9")})), "caf%C3%A9");
    EXPECT_EQ(text(invoke(native(100, 1), A::undefined(), {str("caf%8E")})), "caf\xC3\xA9");
    player->setCodePageFlag(false);
    EXPECT_EQ(text(invoke(native(100, 1), A::undefined(), {str("caf%C3%A9")})), "caf\xC3\xA9");

    EXPECT_EQ(text(invoke(native(102, 0), str("abc\xC3\xA4z"), {})), "ABC\xC3\xA4Z");
    EXPECT_EQ(text(invoke(native(102, 1), str("ABC\xC3\x84Z"), {})), "abc\xC3\x84z");
}

TEST_F(LegacyNativesTest, PropertyFlagsInstallationCallContextAndUpdates) {
    ScriptObject* setFlags = native(1, 0);
    ScriptObject* array = player->createArray(4);
    A::retain(A::fromObjectPointer(array));
    array->appendElement(A::fromInt(1, gc));
    array->appendElement(A::fromInt(2, gc));
    invoke(setFlags, A::undefined(),
           {A::fromObjectPointer(array), A::null(), A::fromInt(0, gc), A::fromInt(0, gc)});
    EXPECT_EQ(array->arrayLength(), 0);
    A element = A::undefined();
    array->getElement(0, &element);
    EXPECT_TRUE(element.isUndefined());

    ScriptObject* object = held();
    ScriptVariable* a = object->setVariable(name("a"), A::fromInt(1, gc));
    ScriptVariable* b = object->setVariable(name(" b"), A::fromInt(1, gc));
    ScriptVariable* plainB = object->setVariable(name("b"), A::fromInt(1, gc));
    // "a, b" reaches "a" and " b"; the reserved bits are never set.
    invoke(setFlags, A::undefined(),
           {A::fromObjectPointer(object), str("a, b"), A::fromInt(1 | 4 | 64 | 512 | 2048, gc)});
    EXPECT_EQ(a->flags(), uint32_t(kVarHidden | kVarReadOnly));
    EXPECT_EQ(b->flags(), uint32_t(kVarHidden | kVarReadOnly));
    EXPECT_EQ(plainB->flags(), 0u);
    // null: every variable; clear then set.
    invoke(setFlags, A::undefined(),
           {A::fromObjectPointer(object), A::null(), A::fromInt(2, gc), A::fromInt(5, gc)});
    EXPECT_EQ(a->flags(), uint32_t(kVarPermanent));
    EXPECT_EQ(plainB->flags(), uint32_t(kVarPermanent));

    // Installing properties: getters and setters from index 7.
    ScriptObject* target = held();
    invoke(native(4, 1), A::undefined(),
           {A::fromObjectPointer(target), A::fromInt(200, gc), str("6foo,10bar,1x"), A::fromInt(7, gc)});
    struct Installed {
        const char* name;
        uint32_t flag;
        uintptr_t getter;
    } installed[] = {{"foo", kVarVersion6, 7}, {"bar", kVarVersion10, 9}, {"x", 0, 11}};
    for (const Installed& row : installed) {
        ScriptVariable* slot = target->findVariable(name(row.name));
        ASSERT_NE(slot, nullptr) << row.name;
        EXPECT_EQ(slot->flags() & (kVarVersion6 | kVarVersion10), row.flag) << row.name;
        PropertyRecord* record = target->findPropertyRecord(name(row.name));
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_EQ(record->getter.asObject()->nativeData(), row.getter) << row.name;
        EXPECT_EQ(record->setter.asObject()->nativeData(), row.getter + 1) << row.name;
    }
    // Installing methods: one function per name.
    invoke(native(4, 0), A::undefined(),
           {A::fromObjectPointer(target), A::fromInt(200, gc), str("abs,7max")});
    EXPECT_EQ(target->findVariable(name("abs"))->value.asObject()->nativeData(), 0u);
    ScriptVariable* max = target->findVariable(name("max"));
    EXPECT_EQ(max->value.asObject()->nativeData(), 1u);
    EXPECT_EQ(max->flags() & kVarVersion7, uint32_t(kVarVersion7));

    ScriptObject* context = native(2, 0);
    EXPECT_EQ(invoke(context, A::undefined(), {}), A::fromBool(false));
    player->modes.push_back(1);
    EXPECT_EQ(invoke(context, A::undefined(), {}), A::fromBool(false));
    player->modes.push_back(2);
    EXPECT_EQ(invoke(context, A::undefined(), {}), A::fromBool(true));
    player->modes.clear();

    EXPECT_FALSE(player->updateAfterEventRequested());
    invoke(native(9, 0), A::undefined(), {});
    EXPECT_TRUE(player->updateAfterEventRequested());
    // The empty row does nothing.
    EXPECT_TRUE(invoke(native(2107, 3), A::undefined(), {A::fromInt(1, gc)}).isUndefined());
    A::release(A::fromObjectPointer(array));
}

} // namespace
} // namespace player
