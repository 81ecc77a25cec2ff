// A block translated by qaot, read with its bodies over the object-model
// tests' small class library (a stripped block and its descriptor are not
// written yet): each translated method is marked compiled with its
// function, which the tests call with the environment of the class's
// method table.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/qbcfile/BlockDigest.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus::qaottest {

template <class F>
const void* code(F* f) {
    return reinterpret_cast<const void*>(f);
}

class TranslatedBlockTest : public ObjectModelTest {
protected:
    // The block file, its translated methods by index (no code: left as
    // read) and the class whose instance the tests call them on.
    TranslatedBlockTest(const char* path, std::vector<const void*> methodCode)
        : bytes(read(path)), methodCode(std::move(methodCode)) {}

    void SetUp() override {
        ASSERT_FALSE(bytes.empty());
        core->settings.keepMethodNames = 1;
        info.digest = qbc::blockDigest(bytes.data(), bytes.size());
        info.bytecode = bytes.data();
        info.bytecodeLength = bytes.size();
        toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
        held.toplevel = toplevel;
        BlockNativeInfo binding(core, nullptr, &info, uint32_t(methodCode.size()), 0);
        held.pool = pool = binding.parseBlock(Domain::create(core, library.builtinDomain));
        ASSERT_TRUE(pool);
        for (uint32_t i = 0; i < methodCode.size(); i++)
            if (methodCode[i]) pool->methods[i]->markCompiled(methodCode[i]);
        Traits* a = pool->classes[0]->itraits;
        held.vtable = VTable::create(core, a, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
        held.vtable->resolveWithScope(
            ScopeChain::make(gc, held.vtable, QbcEnv::create(core, pool, nullptr), types, nullptr, nullptr));
        held.instance = ScriptObject::create(held.vtable, nullptr);
    }
    void TearDown() override { root.reset(); }

    MethodEnv* env(uint32_t mi) {
        for (uint32_t i = 0; i < held.vtable->methodCount(); i++)
            if (MethodEnv* e = held.vtable->methodAt(i); e && e->method() == pool->methods[mi]) return e;
        ADD_FAILURE() << "no environment for method " << mi;
        return nullptr;
    }
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }
    std::string text(String* s) { return testing::text(s); }

    std::vector<uint8_t> bytes;
    std::vector<const void*> methodCode;
    AotBlockInfo info;
    struct Held {
        Toplevel* toplevel = nullptr;
        PoolObject* pool = nullptr;
        VTable* vtable = nullptr;
        ScriptObject* instance = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
    Toplevel* toplevel = nullptr;
    PoolObject* pool = nullptr;

private:
    static std::vector<uint8_t> read(const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

} // namespace qvmplus::qaottest
