// The specialised-vector table of a compiled block: the entries the
// translator writes for the Vector.<T> types the block names, keyed by their
// element types, and their filling in a core by type application.
#include <map>
#include <string>

#include "vector_types.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {
namespace {

const AotBlockInfo& block = aot::vector_types::blockInfo;

class VectorTypesTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&block);
        domain = Domain::create(core, core->builtinDomain);
        ASSERT_EQ(errorOf([&] {
                      BuiltinCore::loadAndRun(core, toplevel(), aot::vector_types::blockReference,
                                              AotBlockReference::kSize, domain);
                  }),
                  0)
            << message();
        QbcEnv* env = AotBlockSlots::of(core)->globalEnv(&block);
        ASSERT_NE(env, nullptr);
        pool = env->pool();
        // The entries by the names of their types.
        for (uint32_t k = 0; k < block.vectorTypes.size(); k++)
            entries[typeName(block.vectorTypes[k].typeName)] = k;
    }
    std::string typeName(uint32_t multiname) {
        Traits* t = pool->resolveTypeByIndex(multiname, toplevel(), false);
        // Without the vectors' package.
        std::string n = t ? t->displayName() : "?";
        for (size_t at; (at = n.find("__QL3__.vec.")) != std::string::npos;) n.erase(at, 12);
        return n;
    }
    ScriptEnv* script() {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        return env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, name("applyItems")) : nullptr;
    }
    Atom call(const char* function, Atom argument = undefinedAtom) {
        ScriptObject* global = script()->global();
        ScriptObject* f = QvmCore::atomToScriptObject(read(global->atom(), name(function)));
        Atom argv[2] = {global->atom(), argument};
        Atom result = undefinedAtom;
        EXPECT_EQ(errorOf([&] { result = f->call(argument == undefinedAtom ? 0 : 1, argv); }), 0)
            << message();
        return result;
    }
    Traits* entryType(const std::string& type) {
        return AotBlockSlots::of(core)->vectorType(&block, entries.at(type));
    }

    Domain* domain = nullptr;
    PoolObject* pool = nullptr;
    std::map<std::string, uint32_t> entries;
};

TEST_F(VectorTypesTest, EachNamedVectorTypeHasOneEntryKeyedByItsElementType) {
    ASSERT_EQ(entries.size(), block.vectorTypes.size()) << "one entry per type";
    for (const char* type : {"Vector.<int>", "Vector.<*>", "Vector.<Item>", "Vector.<Vector.<int>>"})
        ASSERT_TRUE(entries.count(type)) << type;
    auto key = [&](const std::string& type) { return block.vectorTypes[entries.at(type)]; };
    EXPECT_EQ(key("Vector.<*>").key, AotVectorType::Key::kAny);
    EXPECT_EQ(key("Vector.<int>").key, AotVectorType::Key::kName);
    EXPECT_EQ(typeName(key("Vector.<int>").keyIndex), "int");
    EXPECT_EQ(key("Vector.<Item>").key, AotVectorType::Key::kName);
    EXPECT_EQ(typeName(key("Vector.<Item>").keyIndex), "Item");
    // A vector of vectors is keyed by the entry of its element type.
    const AotVectorType nested = key("Vector.<Vector.<int>>");
    EXPECT_EQ(nested.key, AotVectorType::Key::kEntry);
    EXPECT_EQ(nested.keyIndex, entries.at("Vector.<int>"));
}

TEST_F(VectorTypesTest, TypeApplicationRecordsTheClassOnceInTheEntryOfItsElementType) {
    EXPECT_EQ(entryType("Vector.<Item>"), nullptr) << "nothing applied Vector to Item yet";
    ClassClosure* made = QvmCore::atomToScriptObject(call("applyItems"))->asClassClosure();
    ASSERT_NE(made, nullptr);
    Traits* recorded = entryType("Vector.<Item>");
    EXPECT_EQ(recorded, made->ivtable()->traits());
    EXPECT_EQ(entryType("Vector.<*>"), nullptr) << "only the entry keyed by Item";
    call("applyItems");
    EXPECT_EQ(entryType("Vector.<Item>"), recorded);

    // A null type argument fills the entry without a key.
    ClassClosure* any = QvmCore::atomToScriptObject(call("applyAnything"))->asClassClosure();
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(entryType("Vector.<*>"), any->ivtable()->traits());
}

TEST_F(VectorTypesTest, ACoercionBeforeAnyApplicationFindsTheTypeByItsName) {
    // No vector of Items exists, so the coercion gives null; the entry it
    // read is filled from the type's name.
    EXPECT_EQ(core->atomToInt32(call("storeItems", nullObjectAtom)), -1);
    Traits* t = entryType("Vector.<Item>");
    ASSERT_NE(t, nullptr);
    ClassClosure* made = QvmCore::atomToScriptObject(call("applyItems"))->asClassClosure();
    EXPECT_EQ(made->ivtable()->traits(), t) << "the class type application makes has the same type";
}

} // namespace
} // namespace qvmplus
