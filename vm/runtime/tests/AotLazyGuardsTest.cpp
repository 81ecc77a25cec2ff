// The lazy-evaluation guards: with no lazy words a guard is passive, and the
// handler starts and stops with the process-wide globals.
#include <gtest/gtest.h>

#include "vm/runtime/AotLazyGuards.h"

namespace qvmplus {
namespace {

TEST(AotLazyGuardsTest, GuardsWithoutLazyWordsArePassive) {
    auto* env = reinterpret_cast<QbcEnv*>(uintptr_t(0x1000));
    AOTLazyEvalGuard guard(env, 0);
    EXPECT_EQ(guard.env(), nullptr);
    EXPECT_FALSE(guard.hasRegion());
    int32_t result = -1;
    EXPECT_FALSE(guard.handleFault(&result));
    EXPECT_EQ(result, -1);
}

TEST(AotLazyGuardsTest, HandlerStartsAndStopsAgain) {
    stopGuardHandler();
    EXPECT_FALSE(guardHandlerRunning());
    startGuardHandler();
    EXPECT_TRUE(guardHandlerRunning());
    stopGuardHandler();
    EXPECT_FALSE(guardHandlerRunning());
    startGuardHandler();
    EXPECT_TRUE(guardHandlerRunning());
    stopGuardHandler();
}

} // namespace
} // namespace qvmplus
