// QL3 programs over the started builtin block, each run as an application
// that leaves what it saw in its global `result`.
#include <string>

#include "script_errors.h"
#include "slot_defaults.h"
#include "switches.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {
namespace {

class ScriptRunTest : public BootTest {
protected:
    // Runs the application and gives the value of its public global name.
    Atom run(const AotBlockInfo& block, const uint8_t* reference, const char* global = "result") {
        core->aotBlocks.push_back(&block);
        domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf(
            [&] { BuiltinCore::loadAndRun(core, toplevel(), reference, AotBlockReference::kSize, domain); });
        EXPECT_EQ(id, 0) << message();
        return id ? undefinedAtom : globalOf(global);
    }
    Atom globalOf(const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        const Multiname m = name(local);
        ScriptEnv* script = env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m) : nullptr;
        EXPECT_NE(script, nullptr) << local;
        if (!script || !script->global()) return undefinedAtom;
        return read(script->global()->atom(), m);
    }
    Domain* domain = nullptr;
};

TEST_F(ScriptRunTest, InstancesStartWithTheirSlotsDeclaredDefaults) {
    const std::string seen = text(run(aot::slot_defaults::blockInfo, aot::slot_defaults::blockReference));
    EXPECT_EQ(seen, "new: 5 4000000000 1.5 NaN true x 1 obj 7 0 null undefined\n"
                    "class value: 5 x 1 7\n"
                    "derived: 9 base own=9 baseTag=base\n"
                    "array subclass: bag 12 2\n"
                    "error subclass: 77 m");
}

// The compatibility switches are those of the running application's code
// context, found through its method frames (the builtin block's frames in
// between leave the choice to it), not the core's default record.
TEST_F(ScriptRunTest, ApplicationCodeRunsUnderItsCodeContextsSwitches) {
    EXPECT_EQ(text(run(aot::switches::blockInfo, aot::switches::blockReference)), "1,2,3,4,5");

    CompatibilityFlags versionOne;
    versionOne.initForVersion(1);
    domain = Domain::create(core, core->builtinDomain);
    DomainEnv* env = DomainEnv::create(core, domain, toplevel()->domainEnv());
    env->setToplevel(toplevel());
    CoreStartup::rememberDomainEnv(core, env);
    CodeContext* context = CoreStartup::makeCodeContext(core, env, &versionOne);
    ASSERT_EQ(errorOf([&] {
                  ScriptEnv* entry = CoreStartup::loadBlock(
                      core, ScriptBuffer::copyOf(aot::switches::blockReference, AotBlockReference::kSize),
                      toplevel(), domain, context, core->apiVersion());
                  CoreStartup::runEntryScript(core, entry);
              }),
              0)
        << message();
    EXPECT_EQ(text(globalOf("result")), "1,2,4,5,3");
}

TEST_F(ScriptRunTest, AClassObjectConstructedFromTheHostGivesTheDefaultsToo) {
    run(aot::slot_defaults::blockInfo, aot::slot_defaults::blockReference);
    ScriptObject* cls = QvmCore::atomToScriptObject(globalOf("Defaults"));
    ASSERT_NE(cls, nullptr);
    ClassClosure* closure = cls->asClassClosure();
    ASSERT_NE(closure, nullptr);
    Atom made = undefinedAtom;
    ASSERT_EQ(errorOf([&] {
                  Atom argv[1] = {nullObjectAtom};
                  made = closure->construct(0, argv);
              }),
              0)
        << message();
    EXPECT_EQ(core->atomToInt32(read(made, name("n"))), 5);
    EXPECT_EQ(text(read(made, name("s"))), "x");
    EXPECT_EQ(core->atomToInt32(read(made, name("c"))), 7);
}

// Every slot of an instance lies inside the object and clear of its
// dynamic-property table, also for subclasses of native classes whose own
// slots sit in their native part.
TEST_F(ScriptRunTest, InstanceSlotsLieInsideTheObject) {
    run(aot::slot_defaults::blockInfo, aot::slot_defaults::blockReference);
    for (const char* c : {"Defaults", "Derived", "Bag", "Failure"}) {
        ScriptObject* cls = QvmCore::atomToScriptObject(globalOf(c));
        ASSERT_NE(cls, nullptr) << c;
        Traits* t = cls->asClassClosure()->ivtable()->traits();
        const uint32_t table = t->hashTableOffset;
        for (const TraitsBindings::Slot& slot : t->getBindings()->slots) {
            const uint32_t end = slot.offset() + slotStorageSize(slot.storage());
            EXPECT_LE(end, t->totalSize) << c << " slot at " << slot.offset();
            if (table) {
                EXPECT_TRUE(end <= table || slot.offset() >= table + Traits::kInlineTableSize)
                    << c << " slot at " << slot.offset();
            }
        }
    }
}

TEST_F(ScriptRunTest, RaisedErrorsAreCaughtAsObjectsOfTheirClasses) {
    const std::string seen = text(run(aot::script_errors::blockInfo, aot::script_errors::blockReference));
    EXPECT_EQ(seen, "null property: 1009 true false false\n"
                    "call of a number: 1006 true false false\n"
                    "argument count: 1063 false false true\n"
                    "coercion: 1034 true false false\n"
                    "missing method: 1069 false true false\n"
                    "order: error clause finally outer 1009\n"
                    "message: Error #1009\n"
                    "thrown string: plain\n");
}

} // namespace
} // namespace qvmplus
