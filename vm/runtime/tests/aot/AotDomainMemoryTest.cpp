// Domain memory from compiled code: little-endian loads and stores at the
// edges of the calling method's domain memory range, RangeError 1506
// outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "vm/bytecode/DomainEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/runtime/DomainMemory.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {
namespace {

class DomainMemoryTest : public AotTest {
protected:
    void SetUp() override {
        AotTest::SetUp();
        kept.domainEnv = DomainEnv::create(core, Domain::create(core, library.builtinDomain), nullptr);
        keptRoot.emplace(gc, &kept, sizeof kept);
        context.emplace(kept.domainEnv, core->defaultCompatibilityFlags());
        Traits* a = typeA();
        kept.vtable = VTable::create(core, a, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
        kept.vtable->resolveWithScope(ScopeChain::make(gc, kept.vtable, QbcEnv::create(core, pool, &*context),
                                                       types, nullptr, nullptr));
        for (uint32_t i = 0; i < kept.vtable->methodCount(); i++)
            if (MethodEnv* e = kept.vtable->methodAt(i); e && e->method() == method(kMix)) env = e;
        ASSERT_NE(env, nullptr);
        std::memset(memory, 0, sizeof memory);
        kept.domainEnv->setDomainMemoryRange(memory, sizeof memory);
    }
    void TearDown() override {
        keptRoot.reset();
        AotTest::TearDown();
    }

    struct {
        DomainEnv* domainEnv = nullptr;
        VTable* vtable = nullptr;
    } kept;
    std::optional<HXgc::GCRoot> keptRoot;
    std::optional<CodeContext> context;
    MethodEnv* env = nullptr;
    uint8_t memory[16];
};

TEST_F(DomainMemoryTest, LoadsAndStoresAreLittleEndian) {
    domainStoreInt32(env, 0, int32_t(0x81020304));
    EXPECT_EQ(memory[0], 0x04);
    EXPECT_EQ(memory[3], 0x81);
    EXPECT_EQ(domainLoadInt32(env, 0), int32_t(0x81020304));
    EXPECT_EQ(domainLoadInt16(env, 2), int16_t(0x8102));
    EXPECT_EQ(domainLoadUint16(env, 2), 0x8102);
    EXPECT_EQ(domainLoadInt8(env, 3), -127);
    EXPECT_EQ(domainLoadUint8(env, 3), 0x81);
    domainStoreInt16(env, 4, 0x12345);
    EXPECT_EQ(domainLoadUint16(env, 4), 0x2345);
    domainStoreInt8(env, 6, -1);
    EXPECT_EQ(domainLoadUint8(env, 6), 0xFF);
    domainStoreFloat32(env, 8, 1.1);
    EXPECT_EQ(domainLoadFloat32(env, 8), double(1.1f));
    domainStoreFloat64(env, 8, -2.5);
    EXPECT_EQ(domainLoadFloat64(env, 8), -2.5);
    EXPECT_EQ(memory[15], 0xC0);
}

TEST_F(DomainMemoryTest, AccessesOutsideTheRangeRaise1506) {
    // The last whole value of each width is in range; one byte further is not.
    EXPECT_EQ(raisedErrorId([&] { domainLoadFloat64(env, 8); }), 0);
    EXPECT_EQ(raisedErrorId([&] { domainLoadInt32(env, 12); }), 0);
    EXPECT_EQ(raisedErrorId([&] { domainLoadUint8(env, 15); }), 0);
    const std::function<void()> outside[] = {
        [&] { domainLoadFloat64(env, 9); },        [&] { domainLoadInt32(env, 13); },
        [&] { domainLoadInt16(env, 15); },         [&] { domainLoadUint8(env, 16); },
        [&] { domainLoadInt8(env, 0xFFFFFFFFu); }, [&] { domainLoadInt32(env, 0xFFFFFFFEu); },
        [&] { domainStoreInt32(env, 13, 1); },     [&] { domainStoreFloat64(env, 0xFFFFFFF9u, 1); },
        [&] { domainStoreInt8(env, 16, 1); },
    };
    for (const auto& access : outside) EXPECT_EQ(raisedErrorId(access), 1506);
    // Nothing was written.
    for (uint8_t b : memory) EXPECT_EQ(b, 0);
}

} // namespace
} // namespace qvmplus::aotfixture
