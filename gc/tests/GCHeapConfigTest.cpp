#include "gc/GCHeapConfig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>

namespace HXgc {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("HXGC_HEAP_LIMIT");
        unsetenv("HXGC_HEAP_SOFT_LIMIT");
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ConfigTest, Defaults) {
    GCHeapConfig c;
    EXPECT_EQ(c.initialPages, 512u);
    EXPECT_EQ(c.hardLimitPages, GCHeapConfig::kNoLimit);
    EXPECT_EQ(c.softLimitPages, 0u);
    EXPECT_EQ(c.oomExitStatus, 0u);
    EXPECT_TRUE(c.trimRegions);
    EXPECT_TRUE(c.returnMemory);
    EXPECT_FALSE(c.verbose);
    EXPECT_DOUBLE_EQ(c.loadFactors[0], 2.5);
    EXPECT_DOUBLE_EQ(c.loadFactors[6], 1.125);
    EXPECT_DOUBLE_EQ(c.loadCutoffs[5], 300);
    EXPECT_EQ(c.loadCutoffs[6], DBL_MAX);
    EXPECT_DOUBLE_EQ(c.loadCeiling, 1.15);
    EXPECT_DOUBLE_EQ(c.workFraction, 0.25);
}

TEST_F(ConfigTest, EnvironmentLimits) {
    struct Case {
        const char* value;
        uint32_t expected;
    } cases[] = {
        {"1000", 1000},
        {"0", 0},
        {"4294967295", 0xFFFFFFFFu},
        // Values that are no page count keep the default.
        {"abc", GCHeapConfig::kNoLimit},
        {"", GCHeapConfig::kNoLimit},
        {"12abc", GCHeapConfig::kNoLimit},
        {"-5", GCHeapConfig::kNoLimit},
        {"4294967296", GCHeapConfig::kNoLimit},
        {"99999999999999999999999", GCHeapConfig::kNoLimit},
    };
    for (const Case& c : cases) {
        setenv("HXGC_HEAP_LIMIT", c.value, 1);
        EXPECT_EQ(GCHeapConfig().hardLimitPages, c.expected) << '"' << c.value << '"';
    }
    setenv("HXGC_HEAP_SOFT_LIMIT", "700", 1);
    EXPECT_EQ(GCHeapConfig().softLimitPages, 700u);
    setenv("HXGC_HEAP_SOFT_LIMIT", "lots", 1);
    EXPECT_EQ(GCHeapConfig().softLimitPages, 0u);
}

TEST_F(ConfigTest, MemoryOptions) {
    struct Case {
        const char* text;
        const char* next;
        bool recognised;
        bool bad;
    } cases[] = {
        {"-memstats", nullptr, true, false},
        {"-memstatsx", nullptr, false, false},
        {"-memstats-verbose", nullptr, true, false},
        {"-memlimit", nullptr, true, true},
        {"-memlimit", "1000", true, false},
        {"-memlimit=1000", nullptr, true, false},
        {"-memlimit = 1000", nullptr, true, false},
        {"-memlimit 1000", nullptr, true, false},
        {"-memlimit=lots", nullptr, true, true},
        {"-eagersweep", nullptr, true, false},
        {"-gcwork=0", nullptr, true, true},
        {"-gcwork=1.5", nullptr, true, true},
        {"-gcwork=1", nullptr, true, false},
        {"-loadCeiling=0.9", nullptr, true, true},
        {"-loadCeiling=1", nullptr, true, false},
        {"-loadCeiling=2x", nullptr, true, true},
        {"-load=2,10,3,20,4,30,5,40,6,50,7,60,8,70,9", nullptr, true, true},
        {"-loadabc", nullptr, true, true},
        {"-load=1,10", nullptr, true, true},
        {"-load=2,-1,3", nullptr, true, true},
        {"-load=2,10,", nullptr, true, true},
        {"-gcstack", nullptr, false, false},
        {"-verbose", nullptr, false, false},
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        bool bad = !c.bad;
        EXPECT_EQ(config.parseOption(c.text, bad, c.next), c.recognised) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
    }
}

TEST_F(ConfigTest, OptionEffects) {
    GCHeapConfig c;
    bool bad = false;
    c.parseOption("-memlimit", bad, "1000");
    EXPECT_EQ(c.hardLimitPages, 1000u);
    c.parseOption("-memlimit=lots", bad);
    EXPECT_EQ(c.hardLimitPages, 1000u); // a bad value changes nothing
    c.parseOption("-memstats-verbose", bad);
    EXPECT_TRUE(c.memoryStats);
    EXPECT_TRUE(c.verbose);
    c.parseOption("-gcwork=0.5", bad);
    EXPECT_DOUBLE_EQ(c.workFraction, 0.5);
    c.parseOption("-loadCeiling", bad, "2");
    EXPECT_DOUBLE_EQ(c.loadCeiling, 2.0);

    c.parseOption("-load=4,16,2,64,1.5", bad);
    EXPECT_FALSE(bad);
    EXPECT_DOUBLE_EQ(c.loadFactors[0], 4);
    EXPECT_DOUBLE_EQ(c.loadCutoffs[0], 16);
    EXPECT_DOUBLE_EQ(c.loadFactors[1], 2);
    EXPECT_DOUBLE_EQ(c.loadCutoffs[1], 64);
    EXPECT_DOUBLE_EQ(c.loadFactors[2], 1.5);
    EXPECT_EQ(c.loadCutoffs[2], DBL_MAX);
    EXPECT_DOUBLE_EQ(c.loadFactors[3], 1.5); // beyond the items: unchanged
    EXPECT_DOUBLE_EQ(c.loadCutoffs[3], 75);

    GCHeapConfig d;
    d.parseOption("-load", bad, "3");
    EXPECT_DOUBLE_EQ(d.loadFactors[0], 3);
    EXPECT_EQ(d.loadCutoffs[0], DBL_MAX);
    d.parseOption("-load=2,10,3,20,4,30,5,40,6,50,7,60,8,70,9", bad);
    EXPECT_TRUE(bad);
    EXPECT_DOUBLE_EQ(d.loadFactors[0], 3);
}

TEST_F(ConfigTest, OptionsThatTakeAValue) {
    for (const char* o : {"-memlimit", "-load", "-loadCeiling", "-gcwork", "-gcstack"})
        EXPECT_TRUE(GCHeapConfig::optionTakesValue(o)) << o;
    for (const char* o : {"-memstats", "-eagersweep", "-memlimit=4"})
        EXPECT_FALSE(GCHeapConfig::optionTakesValue(o)) << o;
}

} // namespace
} // namespace HXgc
