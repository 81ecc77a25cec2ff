// The fixture block read with its binding record by a library core, with a
// resolved table for A so that each compiled method of A has its MethodEnv.
#pragma once

#include <optional>

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"
#include "vm/runtime/tests/aot/AotFixture.h"

namespace qvmplus::aotfixture {

class AotTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        core->settings.keepMethodNames = 1;
        toplevel = makeToplevel();
        root.emplace(gc, &held, sizeof held);
        held.toplevel = toplevel;
        BlockNativeInfo binding(core, nullptr, &block.info, kMethodCount, 2);
        ASSERT_TRUE(binding.indexNativeMethods(block.natives));
        ASSERT_TRUE(binding.indexNativeClasses(block.classes));
        held.pool = pool = binding.parseBlock(Domain::create(core, library.builtinDomain));
    }
    void TearDown() override {
        root.reset();
        ObjectModelTest::TearDown();
    }
    // The fixture's Toplevel; a test may give one of its own kind.
    virtual Toplevel* makeToplevel() { return Toplevel::create(core); }
    MethodInfo* method(Method m) const { return pool->methods[m]; }
    Traits* typeA() const { return pool->classes[1]->itraits; }
    // The environment of a method of A, from A's resolved table.
    MethodEnv* envOf(Method m) {
        if (!held.vtable) {
            Traits* a = typeA();
            held.vtable = VTable::create(core, a, nullptr, toplevel);
            ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
            held.vtable->resolveWithScope(ScopeChain::make(
                gc, held.vtable, QbcEnv::create(core, pool, nullptr), types, nullptr, nullptr));
        }
        for (uint32_t i = 0; i < held.vtable->methodCount(); i++)
            if (MethodEnv* e = held.vtable->methodAt(i); e && e->method() == method(m)) return e;
        ADD_FAILURE() << "no environment for method " << m;
        return nullptr;
    }

    Block block;
    struct Held {
        Toplevel* toplevel = nullptr;
        PoolObject* pool = nullptr;
        VTable* vtable = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
    Toplevel* toplevel = nullptr;
    PoolObject* pool = nullptr;
};

} // namespace qvmplus::aotfixture
