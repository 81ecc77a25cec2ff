// Runs each sound case: its class's static main is called in the content
// file of the case block, and what it traced (its listeners trace the sound
// events they hear) must be the case's .out file.
#include <gtest/gtest.h>

#include <string>

#include "lib/media/tests/MediaTestSupport.h"
#include "lib/tests/ScriptCaseRunner.h"

namespace player::testing {
namespace {

class MediaCaseTest : public MediaFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(MediaCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string expected = expectedCaseOutput(MEDIA_CASE_DIR, name);
    inContent([&] { callStatic(name, "main"); });
    EXPECT_EQ(expected, traced());
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaCaseTest, ::testing::ValuesIn(scriptCaseNames(MEDIA_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
