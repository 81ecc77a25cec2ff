// Runs each sound case: its class's static main is called in the content
// file of the case block, and what it traced (with the sound events the
// host wrote) must be the case's .out file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/media/tests/MediaTestSupport.h"

namespace player::testing {
namespace {

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::stringstream list(MEDIA_CASE_NAMES);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

class MediaCaseTest : public MediaFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(MediaCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    std::ifstream in(std::string(MEDIA_CASE_DIR) + "/" + name + ".out", std::ios::binary);
    ASSERT_TRUE(in) << "no " << name << ".out";
    std::stringstream expected;
    expected << in.rdbuf();
    inContent([&] { callStatic(name, "main"); });
    EXPECT_EQ(expected.str(), traced());
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaCaseTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
