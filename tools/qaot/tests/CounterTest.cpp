// A class written in QL3, compiled by qlc and translated by qaot, run over
// the small class library.
#include <utility>
#include <vector>

#include "counter.h"
#include "tools/qaot/tests/TranslatedBlockTest.h"

namespace qvmplus {
namespace {

namespace c = aot::counter;
using qaottest::code;

// Method indices in qlc's order: the methods, then the constructor.
enum Method : uint32_t { kAdd, kFib, kDescribe, kScale, kGreet };

class CounterTest : public qaottest::TranslatedBlockTest {
protected:
    CounterTest()
        : TranslatedBlockTest(QAOT_COUNTER_QBC,
                              {code(&c::m0), code(&c::m1), code(&c::m2), code(&c::m3), code(&c::m4)}) {}
};

TEST_F(CounterTest, FieldsKeepTheirValueBetweenCalls) {
    EXPECT_EQ(c::m0(held.instance, 4, env(kAdd)), 4);
    EXPECT_EQ(c::m0(held.instance, 0x7FFFFFFF, env(kAdd)), int32_t(0x80000003u));
}

TEST_F(CounterTest, RecursionThroughTheMethodTable) {
    for (auto [n, f] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 1}, {10, 55}, {20, 6765}})
        EXPECT_EQ(c::m1(held.instance, n, env(kFib)), f) << n;
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(CounterTest, SwitchLoopAndConcatenation) {
    EXPECT_EQ(text(c::m2(held.instance, 0, env(kDescribe))), "none");
    EXPECT_EQ(text(c::m2(held.instance, 1, env(kDescribe))), "one");
    EXPECT_EQ(text(c::m2(held.instance, 7, env(kDescribe))), "many");
    EXPECT_DOUBLE_EQ(c::m3(held.instance, 0.5, 7u, env(kScale)), 3.5);
    EXPECT_DOUBLE_EQ(c::m3(held.instance, 0.5, 0u, env(kScale)), 0.0);
    EXPECT_EQ(text(c::m4(held.instance, core->internStaticLatin1("you"), env(kGreet))), "hi you");
}

} // namespace
} // namespace qvmplus
