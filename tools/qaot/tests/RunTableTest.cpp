// The interface run tables qaot writes, read back by the runtime's lookup:
// every id answers its class word, every other id 0.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tools/qaot/BlockEmitter.h"
#include "vm/runtime/SparseRunTable.h"

namespace qvmplus::qaot {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

void expectRoundTrip(const Pairs& pairs) {
    const std::vector<uint16_t> runs = BlockEmitter::runTable(pairs);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), 0);
    std::map<uint32_t, uint32_t> want(pairs.begin(), pairs.end());
    for (int32_t id = -2; id < 80; id++) {
        auto it = id >= 0 ? want.find(uint32_t(id)) : want.end();
        EXPECT_EQ(sparseRunLookup(id, runs.data()), it == want.end() ? 0u : it->second) << "id " << id;
    }
}

TEST(RunTableTest, RunsOfConsecutiveIdsWithSkipsFromThePreviousRunsStart) {
    // Two runs: ids 5-7 and 15-16; the second run's skip counts from 5.
    const Pairs gapped{{5, 11}, {6, 12}, {7, 13}, {15, 14}, {16, 15}};
    EXPECT_EQ(BlockEmitter::runTable(gapped), (std::vector<uint16_t>{3, 5, 11, 12, 13, 2, 10, 14, 15, 0}));
    expectRoundTrip(gapped);
}

TEST(RunTableTest, TablesOfTheShapesClassesHave) {
    // One interface from id 0; one past another block's ids; a single id;
    // one class implementing two interfaces whose ids are apart; none.
    Pairs first, later;
    for (uint32_t id = 0; id < 19; id++) first.emplace_back(id, 5 + id);
    for (uint32_t id = 19; id < 35; id++) later.emplace_back(id, 5 + id - 19);
    Pairs both = first;
    both.emplace_back(35, 45);
    both.emplace_back(60, 46);
    for (const Pairs& p : {first, later, Pairs{{35, 5}}, both}) expectRoundTrip(p);
    EXPECT_EQ(BlockEmitter::runTable({}), std::vector<uint16_t>{0});
}

} // namespace
} // namespace qvmplus::qaot
