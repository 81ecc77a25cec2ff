#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/VMSettings.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

// Methods 0 to 6 with bodies; A declares f (1) and g (2), B overrides g
// (3) and adds h (4); their constructors are 5 and 6, the script's
// initializer 7, the class initializers 8 and 9.
const char* kClasses = R"(
.method @m0
  .body
    returnvoid
.end
.method @f
  .body
    returnvoid
.end
.method @g
  .body
    returnvoid
.end
.method @gB
  .body
    returnvoid
.end
.method @h
  .body
    returnvoid
.end
.method @aInit
  .body
    returnvoid
.end
.method @bInit
  .body
    returnvoid
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.method @aStatic
  .body
    returnvoid
.end
.method @bStatic
  .body
    returnvoid
.end
.class @A "A"
  extends "Object"
  iinit @aInit
  cinit @aStatic
  method "f" @f
  method "g" @g
.end
.class @B "B"
  extends "A"
  iinit @bInit
  cinit @bStatic
  method "g" override @gB
  method "h" @h
.end
.script
  init @main
  class "A" id 1 @A
  class "B" id 2 @B
.end
)";

class VTableTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        env = QbcEnv::create(core, block.pool, nullptr);
        toplevel = Toplevel::create(core);
        toplevelRoot.emplace(gc, &toplevel, sizeof toplevel);
    }
    void TearDown() override {
        toplevelRoot.reset();
        ObjectModelTest::TearDown();
    }
    // An instance table for t over base, with a scope of one value whose
    // type chain names t; resolved unless asked not to.
    VTable* tableFor(Traits* t, VTable* base, bool resolve = true) {
        VTable* vt = VTable::create(core, t, base, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, type("Object"), nullptr);
        ScopeChain* scope = ScopeChain::make(gc, vt, env, types, nullptr, nullptr);
        if (resolve) vt->resolveWithScope(scope);
        lastScope = scope;
        return vt;
    }

    TestBlock block{library, kClasses};
    QbcEnv* env = nullptr;
    ScopeChain* lastScope = nullptr;
    Toplevel* toplevel = nullptr;
    std::optional<HXgc::GCRoot> toplevelRoot;
};

TEST_F(VTableTest, MethodTableBindsEveryDispatchIdInheritsAndOverrides) {
    Traits* a = block.instanceType("A");
    Traits* b = block.instanceType("B");
    VTable* object = tableFor(type("Object"), nullptr);
    VTable* va = tableFor(a, object);
    ScopeChain* scopeA = lastScope;
    VTable* vb = tableFor(b, va);
    ScopeChain* scopeB = lastScope;

    ASSERT_EQ(va->methodCount(), 2u);
    ASSERT_EQ(vb->methodCount(), 3u);
    EXPECT_TRUE(va->isResolved());
    EXPECT_EQ(vb->base(), va);
    EXPECT_EQ(vb->traits(), b);

    // A's entries run in A's scope.
    EXPECT_EQ(va->methodAt(0)->method(), block.method(1));
    EXPECT_EQ(va->methodAt(1)->method(), block.method(2));
    EXPECT_EQ(va->methodAt(0)->scope(), scopeA);
    // B shares the inherited f, gets its own g and h in its own scope.
    EXPECT_EQ(vb->methodAt(0), va->methodAt(0));
    EXPECT_NE(vb->methodAt(1), va->methodAt(1));
    EXPECT_EQ(vb->methodAt(1)->method(), block.method(3));
    EXPECT_EQ(vb->methodAt(1)->scope(), scopeB);
    EXPECT_EQ(vb->methodAt(2)->method(), block.method(4));
    // The constructors.
    ASSERT_NE(va->init(), nullptr);
    EXPECT_EQ(va->init()->method(), block.method(5));
    EXPECT_EQ(vb->init()->method(), block.method(6));
    // Resolution set the types' declaring scopes.
    EXPECT_EQ(b->declaringScope, scopeB->scopeTraits());
}

TEST_F(VTableTest, CompiledCodeReadsTheLookupFunctionAndTheMethodsAsOneArray) {
    Traits* b = block.instanceType("B");
    b->interfaceLookup = [](uint32_t id) { return id + 100; };
    VTable* va = tableFor(block.instanceType("A"), nullptr);
    VTable* vb = tableFor(b, va);
    const uintptr_t* words = vb->methodTableWords();
    ASSERT_NE(vb->interfaceLookup(), nullptr);
    EXPECT_EQ(words[0], reinterpret_cast<uintptr_t>(vb->interfaceLookup()));
    EXPECT_EQ(vb->interfaceLookup()(3), 103u);
    for (uint32_t d = 0; d < vb->methodCount(); d++)
        EXPECT_EQ(words[d + 1], reinterpret_cast<uintptr_t>(vb->methodAt(d))) << d;
    EXPECT_EQ(va->methodTableWords()[0], 0u) << "a class without interfaces has no lookup function";
}

TEST_F(VTableTest, ResolvingTwiceChangesNothing) {
    VTable* va = tableFor(block.instanceType("A"), nullptr);
    MethodEnv* f = va->methodAt(0);
    MethodEnv* init = va->init();
    va->resolveWithScope(ScopeChain::make(gc, va, env, lastScope->scopeTraits(), nullptr, nullptr));
    EXPECT_EQ(va->methodAt(0), f);
    EXPECT_EQ(va->init(), init);
}

TEST_F(VTableTest, BindMethodEnvRegistersTheFirstEnvironmentOfEachMethodInTheBlock) {
    VTable* va = tableFor(block.instanceType("A"), nullptr);
    MethodEnv* first = va->methodAt(1);
    EXPECT_EQ(env->methodAt(2), first);
    EXPECT_EQ(env->methodAt(5), va->init());

    // A second environment for the same method leaves the slot alone, and
    // warns only under the traits category.
    MethodEnv* second = va->bindMethodEnv(block.method(2), lastScope);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->method(), block.method(2));
    EXPECT_EQ(env->methodAt(2), first);
    EXPECT_EQ(takeConsole(), "");
    core->settings.verboseFlags = VMSettings::kVerboseTraits;
    va->bindMethodEnv(block.method(2), lastScope);
    EXPECT_EQ(env->methodAt(2), first);
    std::string out = takeConsole();
    EXPECT_EQ(out.rfind("WARNING: tried to re-register global MethodEnv for ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(VTableTest, AnEnvironmentMustRunInTheScopeOfTheTypeThatDeclaresItsMethod) {
    VTable* va = tableFor(block.instanceType("A"), nullptr);
    // B's override of g, bound in A's scope.
    EXPECT_EQ(raisedErrorId([&] { va->bindMethodEnv(block.method(3), lastScope); }), 1107);
    std::string out = takeConsole();
    EXPECT_EQ(out.rfind("ERROR ", 0), 0u) << out;
    EXPECT_NE(out.find(" B A\n"), std::string::npos) << out;
}

TEST_F(VTableTest, ASubclassOfAClassWithAHeldTableHoldsItsTableTheSameWay) {
    Traits* a = block.instanceType("A");
    Traits* b = block.instanceType("B");
    a->flags |= ScriptObject::kHeldTableFlag;
    VTable* va = tableFor(a, nullptr);
    tableFor(b, va);
    EXPECT_TRUE(b->flags & ScriptObject::kHeldTableFlag);
}

TEST_F(VTableTest, ATableWithoutABaseRefusesGenericCreation) {
    VTable* va = tableFor(block.instanceType("A"), nullptr);
    EXPECT_EQ(va->createInstanceProc(), &ClassClosure::refuseGenericCreation);
    VTable* vb = tableFor(block.instanceType("B"), va);
    EXPECT_EQ(vb->createInstanceProc(), &ClassClosure::refuseGenericCreation);
    va->setCreateInstanceProc(&ClassClosure::createPlainInstance);
    EXPECT_EQ(tableFor(block.instanceType("B"), va)->createInstanceProc(), &ClassClosure::createPlainInstance)
        << "the base table's function is inherited";
}

TEST_F(VTableTest, AnEmptyDispatchIdStaysNullWithAWarningUnderTheTraitsCategory) {
    // A setter without a getter: the pair's getter id has no method.
    const char* text = R"(
.method @set
  .body
    returnvoid
.end
.class @S "S"
  extends "Object"
  setter "x" @set
.end
.script
  class "S" id 1 @S
.end
)";
    TestBlock setterOnly(library, text);
    Traits* s = setterOnly.instanceType("S");
    core->settings.verboseFlags = VMSettings::kVerboseTraits;
    env = QbcEnv::create(core, setterOnly.pool, nullptr);
    VTable* vt = tableFor(s, nullptr);
    ASSERT_EQ(vt->methodCount(), 2u);
    EXPECT_EQ(vt->methodAt(0), nullptr);
    ASSERT_NE(vt->methodAt(1), nullptr);
    EXPECT_EQ(vt->methodAt(1)->method(), setterOnly.method(0));
    EXPECT_NE(takeConsole().find("WARNING: empty disp_id 0 on S\n"), std::string::npos);
}

TEST_F(VTableTest, MemorySizeCountsTheInstanceTableAndTheMethodsTheTypeDeclares) {
    Traits* a = block.instanceType("A");
    Traits* b = block.instanceType("B");
    VTable* va = tableFor(a, nullptr);
    VTable* vb = tableFor(b, va);
    // A declares two methods, B overrides one and adds one: two of its own.
    uint64_t own = vb->memorySize();
    uint64_t base = va->memorySize();
    EXPECT_EQ(own - base, sizeof(uintptr_t)) << "one more entry; the same number of own methods";
    VTable* classTable = VTable::create(core, type("Object$"), nullptr, toplevel);
    uint64_t alone = classTable->memorySize();
    classTable->setIvtable(vb);
    EXPECT_EQ(classTable->memorySize(), alone + own);
    EXPECT_EQ(printed([&](PrintWriter& w) { vb->printOn(w); }), "B");
}

TEST_F(VTableTest, TracingVisitsTheMethodTableIn500EntryWindows) {
    struct Case {
        int methods;
        std::vector<bool> answers; // for cursors 0, 1, …
    };
    for (const Case& c : {Case{500, {false, false}}, Case{501, {true, false, false}},
                          Case{1000, {true, false}}, Case{1, {false, false}}}) {
        std::string text;
        for (int i = 0; i < c.methods; i++)
            text += ".method @m" + std::to_string(i) + "\n  .body\n    returnvoid\n.end\n";
        text += ".class @C \"C\"\n  extends \"Object\"\n";
        for (int i = 0; i < c.methods; i++)
            text += "  method \"m" + std::to_string(i) + "\" @m" + std::to_string(i) + "\n";
        text += ".end\n.script\n  class \"C\" id 1 @C\n.end\n";
        TestBlock many(library, text);
        // Unresolved: the entries are empty, so tracing pushes nothing.
        VTable* vt = VTable::create(core, many.instanceType("C"), nullptr, toplevel);
        ASSERT_EQ(vt->methodCount(), uint32_t(c.methods));
        for (size_t cursor = 0; cursor < c.answers.size(); cursor++)
            EXPECT_EQ(vt->gcTrace(gc, cursor), c.answers[cursor])
                << c.methods << " methods, cursor " << cursor;
        QbcEnv* e = QbcEnv::create(core, many.pool, nullptr);
        // The block also has its script initializer and the class's two.
        uint32_t slots = e->methodSlotCount();
        EXPECT_EQ(slots, uint32_t(c.methods) + 3);
        EXPECT_EQ(e->gcTrace(gc, 0), slots > 500);
        EXPECT_EQ(e->gcTrace(gc, (slots - 1) / 500), false);
        EXPECT_EQ(e->gcTrace(gc, (slots - 1) / 500 + 1), false);
    }
}

TEST_F(VTableTest, ATableKeepsItsEnvironmentsAndScopesAlive) {
    // A block environment that is no block's global one (the core's global
    // slot would keep the first environments alive by itself).
    const AotBlockInfo* info = block.pool->aotInfo;
    block.pool->aotInfo = nullptr;
    void* slots[5] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(slots + 1);
    [&] {
        env = QbcEnv::create(core, block.pool, nullptr);
        VTable* va = tableFor(block.instanceType("A"), nullptr);
        slots[0] = va;
        refs[0] = HXgc::GC::weakRefFor(va->methodAt(0));
        refs[1] = HXgc::GC::weakRefFor(va->methodAt(0)->scope());
        refs[2] = HXgc::GC::weakRefFor(va->methodAt(0)->scope()->scopeTraits());
        refs[3] = HXgc::GC::weakRefFor(env);
    }();
    env = nullptr;
    lastScope = nullptr;
    collectAll();
    for (int i = 0; i < 4; i++) EXPECT_NE(refs[i]->referent(), nullptr) << i;
    slots[0] = nullptr;
    collectAll();
    EXPECT_EQ(refs[0]->referent(), nullptr);
    EXPECT_EQ(refs[1]->referent(), nullptr);
    EXPECT_EQ(refs[3]->referent(), nullptr);
    // The scope types stay: the type records them as its declaring scope.
    EXPECT_EQ(refs[2]->referent(), block.instanceType("A")->declaringScope.get());
    block.pool->aotInfo = info;
}

TEST_F(VTableTest, TheCoreKeepsTheGlobalEnvironmentOfACompiledInBlockAndItsFirstMethodEnvironments) {
    void* slots[2] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(slots);
    [&] {
        VTable* va = tableFor(block.instanceType("A"), nullptr);
        refs[0] = HXgc::GC::weakRefFor(va->methodAt(0));
        refs[1] = HXgc::GC::weakRefFor(env);
    }();
    env = nullptr;
    lastScope = nullptr;
    collectAll();
    EXPECT_NE(refs[0]->referent(), nullptr);
    EXPECT_NE(refs[1]->referent(), nullptr);
    EXPECT_EQ(AotBlockSlots::of(core)->globalEnv(&block.info), refs[1]->referent());
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

const char* kPoint = R"(
.class @P "Point"
  extends "Object"
.end
.script
  class "Point" id 1 @P
.end
)";

// Class objects for the library's Object, Class, Vector and Vector.<*> (Vector$object),
// made the way class creation makes them.
class VectorInstantiationTest : public ObjectModelTest {
protected:
    void SetUp() override {
        held.toplevel = Toplevel::create(core);
        root.emplace(gc, &held, uint32_t(sizeof held));
        held.env = QbcEnv::create(core, core->livePools().front(), nullptr);
        for (const char* n : {"Object", "Class", "Vector", "Vector.<*>"}) makeClass(n);
        held.toplevel->setClassClass(classes["Class"]);
        held.toplevel->setVectorObjectClass(classes["Vector.<*>"]);
    }
    void TearDown() override {
        held = Held{};
        root.reset();
    }

    void makeClass(const std::string& name) {
        Traits* ct = testing::classNamed(core->livePools().front(), name);
        VTable* base = ct->itraits->base() ? classes.at("Object")->ivtable() : nullptr;
        ClassClosure* c = testing::makeClassObject(core, ct, base, held.toplevel, held.env);
        classes[name] = c;
        held.classes[held.count++] = c;
        if (name == "Object") held.toplevel->setObjectClass(c);
    }

    struct Held {
        Toplevel* toplevel = nullptr;
        QbcEnv* env = nullptr;
        ClassClosure* classes[8] = {};
        int count = 0;
    };
    Held held;
    std::optional<HXgc::GC::AutoRCRootSegment> root;
    std::map<std::string, ClassClosure*> classes;
};

TEST_F(VectorInstantiationTest, ATypeArgumentGetsTablesThatShareTheTemplatesMethods) {
    TestBlock point(library, kPoint);
    Traits* p = point.instanceType("Point");
    VTable* generic = classes["Vector"]->vtable();
    VTable* ti = classes["Vector.<*>"]->ivtable();
    String* fullName = core->internStaticLatin1("Vector.<Point>");

    VTable* cvt = generic->instantiateForTypeArgument(p, fullName);
    ASSERT_NE(cvt, nullptr);
    VTable* ivt = cvt->ivtable();
    ASSERT_NE(ivt, nullptr);
    EXPECT_TRUE(cvt->isResolved());
    EXPECT_TRUE(ivt->isResolved());
    EXPECT_EQ(testing::text(cvt->traits()->name), "Vector.<Point>$");
    EXPECT_EQ(testing::text(ivt->traits()->name), "Vector.<Point>");
    EXPECT_EQ(ivt->traits()->typeParameter.get(), p);
    EXPECT_EQ(cvt->traits()->itraits.get(), ivt->traits());
    // The class table extends Class's instances; the instance table extends
    // the template's and shares its constructor.
    EXPECT_EQ(cvt->base(), classes["Class"]->ivtable());
    EXPECT_EQ(ivt->base(), ti);
    EXPECT_EQ(ivt->init(), ti->init());
    for (uint32_t d = 0; d < ti->methodCount(); d++) EXPECT_EQ(ivt->methodAt(d), ti->methodAt(d)) << d;
    // Scopes re-targeted to the new tables, in the template's block.
    EXPECT_EQ(ivt->traits()->declaringScope->traits(), ivt->traits());

    // A second instantiation finds the class type made the first time.
    VTable* again = generic->instantiateForTypeArgument(p, fullName);
    EXPECT_NE(again, cvt);
    EXPECT_EQ(again->traits(), cvt->traits());
    EXPECT_EQ(again->ivtable()->traits(), ivt->traits());
}

} // namespace
} // namespace qvmplus
