// What a method environment finds for compiled code: the script defining a
// global name (its initializer run once), the for-in steps over an object
// and its delegates, and the counting of traced calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CodeContext.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/runtime/AotFrames.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/FunctionEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

const char* kScript = R"(
.method @main
  flags need_activation
  .body
  .trait slot "v" id 1 : "int"
    returnvoid
.end
.method @f
  .body
    returnvoid
.end
.method @cinit
  .body
    returnvoid
.end
.class @A "A"
  extends "Object"
  method "f" @f
.end
.class @C "C"
  extends "Object"
  iinit @cinit
  const "k" id 1 : "int"
  slot "v" id 2 : "int"
.end
.script
  init @main
  class "A" id 1 @A
  class "C" id 2 @C
.end
)";

// The script initializer's argument-vector invoker: counts its runs and
// looks its own definition up while it runs.
int initRuns = 0;
ScriptObject* seenDuringInit = nullptr;
Multiname* nameA = nullptr;
uintptr_t runInit(MethodEnv* env, int32_t, uintptr_t*) {
    initRuns++;
    seenDuringInit = env->findDefinition(nameA);
    return undefinedAtom;
}

// Stands in for the Array class: a plain dynamic object with the values at
// indexes 0, 1, ...
VTable* arrayVTable = nullptr;
ScriptObject* makeArray(Toplevel*, const Atom* atoms, uint32_t count) {
    ScriptObject* a = ScriptObject::create(arrayVTable, nullptr, 4);
    for (uint32_t i = 0; i < count; i++) a->setPropertyByIndex(i, atoms[i]);
    return a;
}

class MethodEnvLookupTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        initRuns = 0;
        seenDuringInit = nullptr;
        core->debuggerAttached = true;
        held.toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
        held.domainEnv = DomainEnv::create(core, block.domain, nullptr);
        context.emplace(held.domainEnv, nullptr);
        // The names compiled code would find through the definition cache:
        // one a script defines, one no script does.
        block.pool->definitionNameIndices = {multinameIndex("A"), multinameIndex("f")};
        held.blockEnv = QbcEnv::create(core, block.pool, &*context);
        Traits* script = block.pool->scripts[0];
        VTable* vt = VTable::create(core, script, nullptr, held.toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, script, nullptr, nullptr, 0, nullptr, nullptr);
        held.script =
            ScriptEnv::create(gc, script->init, ScopeChain::forScript(gc, types, vt, held.blockEnv));
        held.domainEnv->setScriptEnv(script->init, held.script);
        script->init->setInvoker(&runInit);
        a.emplace(core->internStaticLatin1("A"), block.pub());
        nameA = &*a;
        // Plain objects of the library's Object type.
        held.objects = VTable::create(core, type("Object"), nullptr, held.toplevel);
        held.objects->resolveWithScope(
            ScopeChain::make(gc, held.objects, held.blockEnv,
                             ScopeTypeChain::build(gc, type("Object"), nullptr, nullptr, 0, nullptr, nullptr),
                             nullptr, nullptr));
    }
    void TearDown() override {
        setRestArrayFactory(nullptr);
        arrayVTable = nullptr;
        nameA = nullptr;
        root.reset();
        ObjectModelTest::TearDown();
    }
    ScriptObject* object(ScriptObject* delegate, std::vector<std::pair<const char*, int32_t>> properties) {
        ScriptObject* o = ScriptObject::create(held.objects, delegate, 4);
        for (auto& [name, value] : properties)
            o->setPropertyByName(core->internStaticLatin1(name)->atom(), intToAtom(value));
        return o;
    }
    std::string text(Atom a) { return testing::text(core->atomToString(a)); }
    uint32_t multinameIndex(const char* name) {
        const PoolObject::MultinameTable& all = block.pool->precomputedMultinames();
        for (uint32_t i = 1; i < all.count(); i++)
            if (all[i].getName() && testing::text(all[i].getName()) == name) return i;
        ADD_FAILURE() << "no multiname " << name;
        return 0;
    }

    TestBlock block{library, kScript};
    std::optional<CodeContext> context;
    std::optional<Multiname> a;
    struct Held {
        Toplevel* toplevel = nullptr;
        DomainEnv* domainEnv = nullptr;
        QbcEnv* blockEnv = nullptr;
        ScriptEnv* script = nullptr;
        VTable* objects = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
};

TEST_F(MethodEnvLookupTest, FindDefinitionRunsTheDefiningScriptOnce) {
    EXPECT_EQ(held.script->global(), nullptr);
    ScriptObject* global = held.script->findDefinition(nameA);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, held.script->global());
    EXPECT_EQ(initRuns, 1);
    // The initializer's own lookup found the global without running again.
    EXPECT_EQ(seenDuringInit, global);
    EXPECT_EQ(held.script->findDefinition(nameA), global);
    EXPECT_EQ(initRuns, 1);

    Multiname unknown(core->internStaticLatin1("nowhere"), block.pub());
    EXPECT_EQ(raisedErrorId([&] { held.script->findDefinition(&unknown); }), 1065);
    // The global step of a scope search answers with the defining script.
    EXPECT_EQ(held.script->findGlobalProperty(global->atom(), nameA), global->atom());
    EXPECT_EQ(held.script->findGlobalProperty(global->atom(), &unknown), nullObjectAtom);
}

TEST_F(MethodEnvLookupTest, TheDefinitionCacheFindsTheDefiningScriptOnceAndKeepsIt) {
    QbcEnv::DefinitionCache* cache = held.blockEnv->definitionCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->count(), 2u);
    ScriptCallFrame frame;
    aotPushCallFrame(held.script, &frame);
    ScriptObject* global = definitionCacheSlot(&(*cache)[0], &frame);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, held.script->global());
    EXPECT_EQ(initRuns, 1);
    EXPECT_EQ(static_cast<ScriptObject*>((*cache)[0].global.get()), global);
    // Kept: neither the lookup nor the initializer runs again, even from a
    // frame of another method.
    EXPECT_EQ(definitionCacheSlot(&(*cache)[0], nullptr), global);
    EXPECT_EQ(initRuns, 1);
    // A name no script defines stays empty.
    EXPECT_EQ(raisedErrorId([&] { definitionCacheSlot(&(*cache)[1], &frame); }), 1065);
    EXPECT_EQ((*cache)[1].global.get(), nullptr);
    // A slot of no cache of this block is refused.
    DefinitionCacheEntry stray;
    EXPECT_EQ(raisedErrorId([&] { definitionCacheSlot(&stray, &frame); }), 1107);
    aotPopCallFrame(held.script, &frame);
}

TEST_F(MethodEnvLookupTest, FindPropertySearchesWithScopesThenTheGlobalAndItsDelegates) {
    MethodEnv* env = held.script;
    ScriptObject* global = held.script->initGlobal();
    global->setDelegate(object(nullptr, {{"p", 1}}));
    ScriptObject* with = object(nullptr, {{"w", 2}});
    const Atom scopes[] = {global->atom(), with->atom()};
    auto name = [&](const char* n) { return Multiname(core->internStaticLatin1(n), block.pub()); };
    const Multiname p = name("p"), w = name("w"), missing = name("zz");

    // Only on the global's prototype: the global object answers.
    EXPECT_EQ(env->findProperty(scopes, 1, &p, true, nullptr), global->atom());
    EXPECT_EQ(env->findProperty(scopes, 2, &w, true, &scopes[1]), with->atom());
    // Without the with-scope marked, its dynamic properties are not searched.
    EXPECT_EQ(env->findProperty(scopes, 2, &w, false, nullptr), global->atom());
    EXPECT_EQ(raisedErrorId([&] { env->findProperty(scopes, 2, &missing, true, &scopes[1]); }), 1065);
    EXPECT_EQ(env->findProperty(scopes, 2, &missing, false, &scopes[1]), global->atom());
    Multiname attribute = name("p");
    attribute.setFlags(Multiname::kAttribute);
    EXPECT_EQ(env->findProperty(scopes, 1, &attribute, false, nullptr), undefinedAtom);
    EXPECT_EQ(raisedErrorId([&] { env->findProperty(scopes, 1, &attribute, true, nullptr); }), 1065);
}

TEST_F(MethodEnvLookupTest, OnlyTheDeclaringInitializerInitializesAConstant) {
    Traits* c = block.instanceType("C");
    VTable* vt = VTable::create(core, c, nullptr, held.toplevel);
    void* keep[2] = {vt, nullptr};
    HXgc::GCRoot keepRoot(gc, keep, sizeof keep);
    vt->resolveWithScope(ScopeChain::make(gc, vt, held.blockEnv,
                                          ScopeTypeChain::build(gc, c, nullptr, nullptr, 0, nullptr, nullptr),
                                          nullptr, nullptr));
    ScriptObject* o = ScriptObject::create(vt, nullptr);
    keep[1] = o;
    MethodEnv* init = vt->init();
    ASSERT_NE(init, nullptr);
    const Multiname k(core->internStaticLatin1("k"), block.pub());
    const Multiname v(core->internStaticLatin1("v"), block.pub());
    init->initProperty(o->atom(), &k, intToAtom(5), vt);
    EXPECT_EQ(held.toplevel->getPropertyByMultiname(o->atom(), k, vt), intToAtom(5));
    // Any other method may not, nor may a plain write.
    EXPECT_EQ(raisedErrorId([&] { held.script->initProperty(o->atom(), &k, intToAtom(6), vt); }), 1074);
    EXPECT_EQ(raisedErrorId([&] { held.toplevel->setPropertyByMultiname(o->atom(), k, intToAtom(6), vt); }),
              1074);
    EXPECT_EQ(held.toplevel->getPropertyByMultiname(o->atom(), k, vt), intToAtom(5));
    // A variable is written by anyone.
    held.script->initProperty(o->atom(), &v, intToAtom(7), vt);
    EXPECT_EQ(held.toplevel->getPropertyByMultiname(o->atom(), v, vt), intToAtom(7));
}

TEST_F(MethodEnvLookupTest, ForInVisitsTheObjectThenItsDelegates) {
    ScriptObject* proto = object(nullptr, {{"c", 3}});
    ScriptObject* o = object(proto, {{"a", 1}, {"b", 2}});
    MethodEnv* env = held.script;
    std::vector<std::string> names;
    std::vector<std::string> values;
    Atom cursor = o->atom();
    int32_t index = 0;
    while (env->hasNext2(cursor, index)) {
        names.push_back(text(env->nextName(cursor, index)));
        values.push_back(text(env->nextValue(cursor, index)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(cursor, nullObjectAtom);
    EXPECT_EQ(index, 0);
    // hasNext answers for the object alone.
    EXPECT_EQ(env->hasNext(o->atom(), env->hasNext(o->atom(), env->hasNext(o->atom(), 0))), 0);

    Atom null = nullObjectAtom;
    int32_t start = 5;
    EXPECT_FALSE(env->hasNext2(null, start));
    EXPECT_EQ(start, 0);
    Atom same = o->atom();
    int32_t negative = -1;
    EXPECT_FALSE(env->hasNext2(same, negative));
    EXPECT_EQ(same, o->atom());
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(raisedErrorId([&] { env->nextName(undefinedAtom, 1); }), 1010);
    EXPECT_EQ(raisedErrorId([&] { env->nextValue(nullObjectAtom, 1); }), 1009);
    EXPECT_EQ(env->nextName(o->atom(), 0), nullStringAtom);
    EXPECT_EQ(env->nextValue(o->atom(), 0), undefinedAtom);
}

TEST_F(MethodEnvLookupTest, ANamespaceEnumeratesItsUriAndPrefix) {
    MethodEnv* env = held.script;
    Namespace* ns = Namespace::create(gc, core->internStaticLatin1("p")->atom(),
                                      core->internStaticLatin1("urn:x"), Namespace::kPublic, 0);
    const Atom a = ns->atom();
    EXPECT_EQ(env->hasNext(a, 0), 1);
    EXPECT_EQ(env->hasNext(a, 1), 2);
    EXPECT_EQ(env->hasNext(a, 2), 0);
    EXPECT_EQ(text(env->nextName(a, 1)), "uri");
    EXPECT_EQ(text(env->nextName(a, 2)), "prefix");
    EXPECT_EQ(env->nextName(a, 3), nullStringAtom);
    EXPECT_EQ(text(env->nextValue(a, 1)), "urn:x");
    EXPECT_EQ(text(env->nextValue(a, 2)), "p");
}

TEST_F(MethodEnvLookupTest, TheActivationTableAndTheClosureCacheShareOneWord) {
    MethodEnv* env = held.script;
    WeakValueHashtable* closures = env->methodClosureCache();
    ASSERT_NE(closures, nullptr);
    VTable* activation = env->activationVTable();
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->traits(), env->method()->activationTraits());
    EXPECT_TRUE(activation->isResolved());
    // Both survive a collection through the record that now holds them.
    collectAll();
    EXPECT_EQ(env->activationVTable(), activation);
    EXPECT_EQ(env->methodClosureCache(), closures);
}

TEST_F(MethodEnvLookupTest, ArgumentsOfAFunctionNameTheFunctionAsAHiddenCallee) {
    Atom argv[] = {nullObjectAtom, intToAtom(1), intToAtom(2)};
    EXPECT_EQ(held.script->createRest(argv, 2), nullptr) << "no Array class yet";
    arrayVTable = held.objects;
    setRestArrayFactory(&makeArray);

    FunctionEnv* fe = FunctionEnv::create(gc, held.script->method(), held.script->scope());
    void* keep[3] = {fe, nullptr, nullptr};
    HXgc::GCRoot keepRoot(gc, keep, sizeof keep);
    ScriptObject* fn = object(nullptr, {});
    fe->setClosure(fn);
    ScriptObject* arguments = fe->createArguments(argv, 2);
    keep[1] = arguments;
    ASSERT_NE(arguments, nullptr);
    const Atom callee = core->internStaticLatin1("callee")->atom();
    EXPECT_EQ(arguments->getPropertyByName(callee), fn->atom());
    // for-in lists the values, not the callee.
    std::vector<std::string> names;
    Atom cursor = arguments->atom();
    int32_t index = 0;
    while (fe->hasNext2(cursor, index)) names.push_back(text(fe->nextName(cursor, index)));
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));

    // Scope values, innermost first.
    EXPECT_EQ(held.script->scopeValuesArray(), nullptr) << "a script's chain holds none";
    Traits* objectType = type("Object");
    Traits* const types[] = {objectType, objectType};
    ScopeChain* chain =
        ScopeChain::make(gc, held.script->vtable(), held.blockEnv,
                         ScopeTypeChain::buildFromTypes(gc, held.script->vtable()->traits(), nullptr, types,
                                                        2, 0, nullptr, nullptr),
                         nullptr, nullptr);
    chain->storeScope(0, fn->atom());
    chain->storeScope(1, arguments->atom());
    MethodEnv* inner = MethodEnv::create(gc, held.script->method(), chain);
    keep[2] = inner;
    ScriptObject* values = inner->scopeValuesArray();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->getPropertyByIndex(0), arguments->atom());
    EXPECT_EQ(values->getPropertyByIndex(1), fn->atom());

    // The script's initializer declares no parameters: both are rest values.
    ScriptObject* rest = held.script->createRest(argv, 2);
    keep[2] = rest;
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->getPropertyByIndex(0), intToAtom(1));
    EXPECT_EQ(rest->getPropertyByIndex(1), intToAtom(2));
}

TEST_F(MethodEnvLookupTest, TracedCallsLinkAnEntryAndCountInvocations) {
    MethodEnv* env = held.script;
    EXPECT_EQ(env->invocationCount(), 0u);
    CallStackEntry* before = core->callStack;
    {
        CallStackEntry entry;
        env->debugEnter(&entry);
        EXPECT_EQ(core->callStack, &entry);
        EXPECT_EQ(entry.methodEnv(), env);
        env->debugExit(&entry);
    }
    EXPECT_EQ(core->callStack, before);
    EXPECT_EQ(env->debugEnterCounted(), env->method()->index());
    EXPECT_EQ(env->invocationCount(), 2u);

    // A frame whose debugger asked to hear of the return (a positive word)
    // is told once: the word becomes -1 and stays so.
    CallStackEntry caller;
    env->debugEnter(&caller);
    EXPECT_EQ(caller.debuggerState(), 0);
    caller.setDebuggerState(1);
    for (int round = 0; round < 2; round++) {
        CallStackEntry callee;
        env->debugEnter(&callee);
        EXPECT_EQ(callee.depth(), caller.depth() + 1);
        env->debugExit(&callee);
        EXPECT_EQ(core->callStack, &caller);
        EXPECT_EQ(caller.debuggerState(), -1);
    }
    env->debugExit(&caller);
    EXPECT_EQ(core->callStack, before);
}

} // namespace
} // namespace qvmplus
