// A core without a player started over the real builtin block: the root
// classes made by hand and the others by the main script, the global
// constants, the prototypes' functions, and the class manifest.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {
namespace {

using BuiltinStartupTest = BootTest;

struct ManifestRow {
    uint32_t index;
    const char* name;
    const char* package;
};
constexpr ManifestRow kManifest[] = {
#define BUILTIN_CLASS_ENTRY(index, Id, name, package, script, ClassType, InstanceType) {index, name, package},
#include "vm/qbcformat/BuiltinClasses.def"
#undef BUILTIN_CLASS_ENTRY
};

TEST_F(BuiltinStartupTest, TheGlobalConstantsReadRight) {
    const Atom nan = readGlobal("NaN");
    ASSERT_TRUE(atomIsDouble(nan)) << text(nan);
    EXPECT_TRUE(std::isnan(atomGetDouble(nan)));
    const Atom infinity = readGlobal("Infinity");
    ASSERT_TRUE(atomIsDouble(infinity)) << text(infinity);
    EXPECT_EQ(atomGetDouble(infinity), INFINITY);
    EXPECT_EQ(readGlobal("undefined"), undefinedAtom);

    Namespace* qvmplus = package("qvmplus");
    EXPECT_EQ(core->atomToInt32(readGlobal("VANTEL10_FLAGS", qvmplus)), 1535);
    EXPECT_EQ(core->atomToInt32(readGlobal("VANTEL10_FLAGS", qvmplus)) &
                  core->atomToInt32(readGlobal("USE_ITRAITS", qvmplus)),
              0);
}

TEST_F(BuiltinStartupTest, TheToplevelKnowsTheCoreClasses) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->scriptEnv(), toplevel()->builtinScriptEnv());
    struct Known {
        ClassClosure* made;
        uint32_t index;
    } known[] = {
        {toplevel()->objectClass(), 0},
        {toplevel()->classClass(), 1},
        {toplevel()->functionClass(), 2},
        {toplevel()->namespaceClass(), 3},
        {toplevel()->booleanClass(), 4},
        {toplevel()->numberClass(), 5},
        {toplevel()->intClass(), 6},
        {toplevel()->uintClass(), 7},
        {toplevel()->stringClass(), 8},
        {toplevel()->arrayClass(), 9},
        {toplevel()->methodClosureClass(), 15},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(kManifest[k.index].name);
        ASSERT_NE(k.made, nullptr);
        EXPECT_EQ(k.made, manifest->classAt(k.index));
        // The main script's global holds the same object under the name
        // (MethodClosure's is private).
        if (k.index != Toplevel::kClassMethodClosure) {
            EXPECT_EQ(readGlobal(kManifest[k.index].name), k.made->atom());
        }
    }
    // Object's class object delegates to Class's prototype, which delegates
    // to Object's.
    ClassClosure* object = toplevel()->objectClass();
    ClassClosure* klass = toplevel()->classClass();
    EXPECT_EQ(object->getDelegate(), klass->prototype());
    EXPECT_EQ(klass->prototype()->getDelegate(), object->prototype());
    EXPECT_EQ(klass->getDelegate(), klass->prototype());
    EXPECT_EQ(global()->getDelegate(), object->prototype());
}

TEST_F(BuiltinStartupTest, EachManifestClassIsTheClassOfItsName) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    ASSERT_EQ(manifest->classCount(), std::size(kManifest));
    for (const ManifestRow& row : kManifest) {
        SCOPED_TRACE(row.name);
        ClassClosure* c = manifest->classAt(row.index);
        ASSERT_NE(c, nullptr);
        Traits* it = c->itraits();
        // The typed vectors' types go by the names type application gives.
        static const std::map<std::string, std::string> kShown = {{"Vector$object", "Vector.<*>"},
                                                                  {"Vector$int", "Vector.<int>"},
                                                                  {"Vector$uint", "Vector.<uint>"},
                                                                  {"Vector$double", "Vector.<Number>"}};
        const auto shown = kShown.find(row.name);
        EXPECT_EQ(textOf(it->name), shown == kShown.end() ? std::string(row.name) : shown->second);
        EXPECT_EQ(textOf(it->ns->uri()), row.package);
        // A second request answers the slot.
        EXPECT_EQ(manifest->classAt(row.index), c);
    }
}

TEST_F(BuiltinStartupTest, StoreClassIfEmptyKeepsTheFirstObject) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    ClassClosure* error = manifest->classAt(Toplevel::kClassError);
    manifest->storeClassIfEmpty(Toplevel::kClassError, toplevel()->objectClass());
    EXPECT_EQ(manifest->classAt(Toplevel::kClassError), error);
}

// A builtin class is made on first use by running its defining script; when
// that first use comes at the end of the stack the script stops at its
// entry, and its global holds no class. A later use is then a script error
// (ReferenceError 1065), not the end of the process; script can bring this
// about (tests/ql3/builtin_class_after_failed_start.ql).
TEST_F(BuiltinStartupTest, AClassWhoseScriptWasCutShortIsMadeWhenNextAskedFor) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    ASSERT_EQ(manifest->peekClass(Toplevel::kClassRegExp), nullptr) << "made at start-up: nothing to test";
    core->stackGuard = HostStackGuard(core, HostStackGuard::kReserve + 1024);
    EXPECT_EQ(errorOf([&] { manifest->classAt(Toplevel::kClassRegExp); }), 1023);
    core->stackGuard = HostStackGuard(core);
    ClassClosure* regexp = nullptr;
    EXPECT_EQ(errorOf([&] { regexp = manifest->classAt(Toplevel::kClassRegExp); }), 0) << message();
    ASSERT_NE(regexp, nullptr);
    EXPECT_EQ(textOf(regexp->itraits()->name), "RegExp");
    EXPECT_EQ(manifest->classAt(Toplevel::kClassRegExp), regexp);
    // The other classes are made as before.
    EXPECT_NE(manifest->classAt(Toplevel::kClassXML), nullptr);
}

// The error classes are made by the first error raised: a program that
// raises none never makes them. When that first error comes at the end of
// the stack, their script runs in the room below the limit, so it is not cut
// short there, and the error itself is built in the host's room for errors:
// it is an object of its class, and so is every later error.
TEST_F(BuiltinStartupTest, TheFirstErrorMakesTheErrorClassesEvenAtTheEndOfTheStack) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    ASSERT_EQ(manifest->peekClass(Toplevel::kClassError), nullptr) << "made at start-up: nothing to test";
    auto isObjectOf = [&](int32_t classIndex) {
        const Atom thrown = core->currentException->atom();
        ClassClosure* c = manifest->peekClass(uint32_t(classIndex));
        return c && atomIsObject(thrown) && !atomIsNull(thrown) &&
               core->isAtomOfType(thrown, c->vtable()->traits()->itraits);
    };
    // The limit 1 KB below the frame that binds it: the error's constructor
    // would overflow there without the room below the limit.
    core->stackGuard = HostStackGuard(core, HostStackGuard::kReserve + 1024);
    EXPECT_EQ(errorOf([&] { toplevel()->raiseTypeError(kConvertNullToObjectError); }), 1009);
    EXPECT_TRUE(isObjectOf(Toplevel::kClassTypeError));
    core->stackGuard = HostStackGuard(core);
    EXPECT_EQ(errorOf([&] { toplevel()->raiseTypeError(kConvertNullToObjectError); }), 1009);
    EXPECT_TRUE(isObjectOf(Toplevel::kClassTypeError));
    EXPECT_EQ(errorOf([&] { toplevel()->raiseRangeError(kConvertNullToObjectError); }), 1009);
    EXPECT_TRUE(isObjectOf(Toplevel::kClassRangeError));
}

// The vector classes are made by their script when first named: a start-up
// makes none of them, and the first request for one runs that script, which
// makes all five.
TEST_F(BuiltinStartupTest, TheVectorClassesAreMadeByTheirFirstUse) {
    ClassManifestBase* manifest = toplevel()->builtinClasses();
    const uint32_t vectors[] = {Toplevel::kClassVector, Toplevel::kClassVectorObject,
                                Toplevel::kClassVectorInt, Toplevel::kClassVectorUInt,
                                Toplevel::kClassVectorDouble};
    // A class made has its types resolved; Array's were at start-up.
    PoolObject* pool = core->builtinPool;
    EXPECT_TRUE(pool->classes[Toplevel::kClassArray]->isResolved());
    for (uint32_t index : vectors) {
        EXPECT_EQ(manifest->peekClass(index), nullptr) << kManifest[index].name;
        EXPECT_FALSE(pool->classes[index]->isResolved()) << kManifest[index].name;
    }
    ClassClosure* ints = nullptr;
    EXPECT_EQ(errorOf([&] { ints = manifest->classAt(Toplevel::kClassVectorInt); }), 0) << message();
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(textOf(ints->itraits()->name), "Vector.<int>");
    for (uint32_t index : vectors) {
        SCOPED_TRACE(kManifest[index].name);
        ClassClosure* made = manifest->peekClass(index);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(manifest->classAt(index), made);
        EXPECT_TRUE(pool->classes[index]->isResolved());
        EXPECT_EQ(textOf(made->itraits()->ns->uri()), "__QL3__.vec");
    }
    // The main script's classes were there before and stay what they were.
    EXPECT_EQ(manifest->classAt(Toplevel::kClassArray), toplevel()->arrayClass());
}

TEST_F(BuiltinStartupTest, TheBuiltinBlocksNamesAreViewsOfItsBytes) {
    // The block compiled into the executable outlives every string, so its
    // ASCII names are read in place rather than copied; a name the core had
    // interned before (its constants) is that string.
    PoolObject* pool = core->builtinPool;
    const AotBlockInfo* info = pool->aotInfo;
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(pool->buffer().data, info->bytecode);
    const uint8_t* begin = info->bytecode;
    const uint8_t* end = begin + info->bytecodeLength;
    uint32_t inPlace = 0, copied = 0;
    for (uint32_t i = 1; i < pool->stringCount(); ++i) {
        String* s = pool->stringAt(i);
        ASSERT_NE(s, nullptr);
        if (s->isStatic() && s->text8() >= begin && s->text8() < end)
            ++inPlace;
        else if (s->isOwnBuffer())
            ++copied;
    }
    EXPECT_GT(inPlace, pool->stringCount() / 2);
    EXPECT_LT(copied, pool->stringCount() / 10);
}

// The names a for-in loop over a value yields.
std::vector<std::string> enumerate(BootTest& t, MethodEnv* env, ScriptObject* o) {
    std::vector<std::string> names;
    Atom object = o->atom();
    int32_t index = 0;
    while (env->hasNext2(object, index)) names.push_back(t.text(env->nextName(object, index)));
    return names;
}

TEST_F(BuiltinStartupTest, ThePrototypesOfObjectFunctionAndNamespaceEnumerateNothing) {
    MethodEnv* env = toplevel()->builtinScriptEnv();
    for (ClassClosure* c :
         {toplevel()->objectClass(), toplevel()->functionClass(), toplevel()->namespaceClass()}) {
        SCOPED_TRACE(textOf(c->itraits()->name));
        EXPECT_EQ(enumerate(*this, env, c->prototype()), std::vector<std::string>{});
    }
    // A property added later shows: the loop itself works.
    ScriptObject* proto = toplevel()->objectClass()->prototype();
    proto->setPropertyByName(core->internStaticLatin1("probe")->atom(), trueAtom);
    EXPECT_EQ(enumerate(*this, env, proto), std::vector<std::string>{"probe"});
}

TEST_F(BuiltinStartupTest, ObjectsToStringAndToLocaleStringAreOneFunction) {
    const Atom proto = toplevel()->objectClass()->prototype()->atom();
    const Atom toString = read(proto, name("toString"));
    ASSERT_TRUE(atomIsObject(toString));
    EXPECT_EQ(textOf(core->typeOf(toString)), "function");
    EXPECT_EQ(core->strictEquals(toString, read(proto, name("toLocaleString"))), trueAtom);
}

TEST_F(BuiltinStartupTest, EveryMethodOfTheBuiltinBlockIsMarkedBuiltin) {
    PoolObject* pool = core->builtinPool;
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->classes.size(), std::size(kManifest));
    for (MethodInfo* m : pool->methods)
        if (m) {
            EXPECT_TRUE(m->has(MethodInfo::kBuiltin)) << m->index();
        }
}

// Start-up reads the builtin block without the load-time binding check, so
// the block must pass that check: every class's instance and class
// bindings, built as the check builds them, raise nothing.
TEST_F(BuiltinStartupTest, TheBuiltinBlockPassesTheBindingCheckStartUpLeavesOut) {
    PoolObject* pool = core->builtinPool;
    ASSERT_NE(pool, nullptr);
    for (Traits* c : pool->classes) {
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->displayName());
        const int32_t id = errorOf([&] {
            c->itraits->checkBindings(toplevel());
            c->checkBindings(toplevel());
        });
        EXPECT_EQ(id, 0) << message();
    }
}

// Verify-only start-up builds the Toplevel, Object and Class and every
// script's environment, but runs no initializer.
class VerifyOnlyStartupTest : public BootTest {
protected:
    void configure(VMSettings& settings) override { settings.verifyOnly = 1; }
};

TEST_F(VerifyOnlyStartupTest, BuildsEverythingButRunsNoInitializer) {
    ASSERT_NE(toplevel()->objectClass(), nullptr);
    ASSERT_NE(toplevel()->classClass(), nullptr);
    ASSERT_NE(toplevel()->builtinClasses(), nullptr);
    ASSERT_NE(global(), nullptr);
    // The main script did not run: no class of its own was created.
    EXPECT_EQ(toplevel()->functionClass(), nullptr);
    EXPECT_EQ(toplevel()->builtinClasses()->peekClass(Toplevel::kClassError), nullptr);
    // Declared constants hold their values all the same: they are written
    // when the object is made, before any initializer.
    EXPECT_EQ(core->atomToInt32(read(toplevel()->objectClass()->atom(), name("length"))), 1);
    EXPECT_TRUE(std::isnan(core->atomToNumber(readGlobal("NaN"))));
}

} // namespace
} // namespace qvmplus
