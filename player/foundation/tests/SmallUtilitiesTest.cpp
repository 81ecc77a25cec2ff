#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gc/PointerHashtable.h"
#include "player/foundation/PointerTableSlot.h"
#include "player/foundation/ShaderResources.h"
#include "player/foundation/SortedIntMap.h"
#include "player/foundation/VantelKey.h"

namespace player {
namespace {

int keyCode(int key, bool special = false, bool keypad = false) {
    VantelKey k(key, special, false, 0, 0, 0, keypad ? 1 : 0, 0, 0, 0);
    return translateKeyCode(&k);
}

TEST(KeyCodeTest, CharactersKeypadAndSpecialKeysFromATable) {
    struct Case {
        int key;
        bool special;
        bool keypad;
        int expected;
    };
    const std::vector<Case> cases = {
        {'a', false, false, 65},      {'Z', false, false, 90},  {'?', false, false, 191},
        {'/', false, false, 191},     {'!', false, false, 49},  {')', false, false, 48},
        {'"', false, false, 222},     {'~', false, false, 192}, {'7', false, false, 55},
        {19, false, false, 19},       {10, false, false, 10},   {233, false, false, 233},
        {'5', false, true, 101},      {'*', false, true, 106},  {'/', false, true, 111},
        {'a', false, true, 0},        {1, true, false, 37},     {44, true, false, 115},
        {41, true, false, 112},       {55, true, false, 126},   {59, true, false, 0x1000000},
        {90, true, false, 0x100001F}, {104, true, false, 18},   {32, true, false, 32},
        {99, true, false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCode(c.key, c.special, c.keypad), c.expected) << c.key;
}

TEST(KeyCodeTest, ResultsAreCachedButUnknownSpecialKeysAreNot) {
    VantelKey k('a', false, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(k.keyCode, -1);
    EXPECT_EQ(translateKeyCode(&k), 65);
    k.key = 'b';
    EXPECT_EQ(translateKeyCode(&k), 65) << "cached";
    VantelKey unknown(200, true, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(translateKeyCode(&unknown), -1);
    unknown.key = 2;
    EXPECT_EQ(translateKeyCode(&unknown), 39);
}

TEST(SortedIntMapTest, KeepsKeysInOrderAndGrowsByDoubling) {
    SortedIntMap map;
    EXPECT_EQ(map.capacity(), 0);
    EXPECT_EQ(map.put(5, 50), 0);
    EXPECT_EQ(map.capacity(), 4);
    EXPECT_EQ(map.put(1, 10), 0);
    EXPECT_EQ(map.put(3, 30), 0);
    EXPECT_EQ(map.put(3, 33), 30);
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.keyAt(0), 1);
    EXPECT_EQ(map.keyAt(1), 3);
    EXPECT_EQ(map.keyAt(2), 5);
    EXPECT_EQ(map.valueAt(1), 33);
    EXPECT_EQ(map.valueAt(3), 0);
    EXPECT_EQ(map.valueAt(-1), 0);
    EXPECT_EQ(map.find(4), ~2);
    EXPECT_EQ(map.find(0), ~0);
    EXPECT_TRUE(map.contains(5));
    EXPECT_FALSE(map.contains(4));
    map.put(7, 70);
    map.put(2, 20);
    EXPECT_EQ(map.capacity(), 8);
    for (int i = 1; i < map.count(); ++i) EXPECT_LT(map.keyAt(i - 1), map.keyAt(i));
    map.clear();
    EXPECT_EQ(map.count(), 0);
    SortedIntMap big(1024);
    EXPECT_EQ(big.capacity(), 1024);
}

TEST(PointerTableSlotTest, FindsTheSameSlotsAsTheCollectorsTable) {
    HXgc::PointerHashtable table;
    std::vector<uintptr_t> keys;
    for (uintptr_t i = 1; i <= 40; ++i) keys.push_back(0x10000 + i * 0x40);
    for (uintptr_t k : keys) table.put(k, k + 1);
    const auto* entries = reinterpret_cast<const PointerTableEntry*>(table.entries());
    for (uintptr_t k : keys) {
        const int slot = PointerHashtable::findSlot(k, entries, table.capacity());
        ASSERT_GE(slot, 0);
        EXPECT_EQ(uint32_t(slot), table.find(k));
        EXPECT_EQ(entries[slot].value, k + 1);
    }
    const int empty = PointerHashtable::findSlot(0x999998, entries, table.capacity());
    EXPECT_EQ(uint32_t(empty), table.find(0x999998));
    EXPECT_EQ(entries[empty].key, 0u);
    PointerTableEntry full[2] = {{1, 8}, {2, 16}};
    EXPECT_EQ(PointerHashtable::findSlot(24, full, 2), -1);
}

struct Sink : ShaderErrorSink {
    void reportShaderError(int id, int detected, int supported, int kind) override {
        reports.push_back({id, detected, supported, kind});
    }
    std::vector<std::vector<int>> reports;
};

TokenArray* program(const std::vector<std::vector<uint32_t>>& instructions) {
    auto* t = new TokenArray;
    t->push(0xA0000000); // header
    for (const auto& ins : instructions) {
        t->push(shaderInstruction(ins[0], uint32_t(ins.size() - 1)));
        for (size_t i = 1; i < ins.size(); ++i) t->push(ins[i]);
    }
    return t;
}

TEST(ShaderResourcesTest, CountsCostsAndRegistersOfAProgram) {
    const uint32_t t0 = shaderRegister(0, 0), t5 = shaderRegister(0, 5), c3 = shaderRegister(2, 3),
                   v1 = shaderRegister(1, 1), f9 = shaderRegister(9, 1);
    std::unique_ptr<TokenArray> p(program({
        {0, t0, c3},          // ALU 1, marks nothing
        {1, t0, c3},          // ALU 1, first and second
        {37, t5, c3, v1, t0}, // ALU 8, all four
        {65, t0, c3},         // texture 2, one indirect read, t0 gets bit 1
        {66, t0, t5, f9},     // texture 1, t0 already has bit 1 and t5 is a temporary: two reads
        {200, t5},            // not counted
    }));
    ShaderCounts c;
    countShaderResources(p.get(), &c);
    EXPECT_EQ(c.aluCost.detected, 10);
    EXPECT_EQ(c.textureCost.detected, 3);
    EXPECT_EQ(c.instructionCost.detected, 13);
    EXPECT_EQ(c.temporaries.detected, 2);
    EXPECT_EQ(c.file2Registers.detected, 1);
    EXPECT_EQ(c.file1Registers.detected, 1);
    EXPECT_EQ(c.indirectReads.detected, 3);
    EXPECT_EQ(shaderRegister(9, 1) >> 28 & 7, 1u);
}

TEST(ShaderResourcesTest, LimitChecksReportTheFirstFailure) {
    std::unique_ptr<TokenArray> one(program({{1, shaderRegister(0, 0), shaderRegister(0, 0)}}));
    ShaderCounts c;
    setConstrainedShaderLimits(&c);
    countShaderResources(one.get(), &c);
    EXPECT_EQ(c.temporaries.detected, 1);
    Sink sink;
    EXPECT_TRUE(checkShaderLimits(&c, &sink, 0));

    std::vector<std::vector<uint32_t>> temps;
    for (uint32_t i = 0; i <= 12; ++i) temps.push_back({1, shaderRegister(0, i), shaderRegister(0, i)});
    std::unique_ptr<TokenArray> thirteen(program(temps));
    countShaderResources(thirteen.get(), &c);
    EXPECT_FALSE(checkShaderLimits(&c, &sink, 1));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0], (std::vector<int>{3719, 13, 12, 1}));

    std::vector<std::vector<uint32_t>> reads;
    for (int i = 0; i < 4; ++i) reads.push_back({65, shaderRegister(0, 0), shaderRegister(1, 0)});
    std::unique_ptr<TokenArray> four(program(reads));
    countShaderResources(four.get(), &c);
    EXPECT_EQ(c.indirectReads.detected, 4);
    sink.reports.clear();
    EXPECT_FALSE(checkShaderLimits(&c, &sink, 1));
    EXPECT_EQ(sink.reports.at(0), (std::vector<int>{3721, 4, 3, 1}));
    setStandardShaderLimits(&c);
    EXPECT_TRUE(checkShaderLimits(&c, &sink, 1));

    // Kind 0 checks the costs first; kind 1 skips ALU and texture costs.
    c = ShaderCounts{};
    setConstrainedShaderLimits(&c);
    c.aluCost.detected = 65;
    sink.reports.clear();
    EXPECT_FALSE(checkShaderLimits(&c, &sink, 0));
    EXPECT_EQ(sink.reports.at(0), (std::vector<int>{3716, 65, 64, 0}));
    EXPECT_TRUE(checkShaderLimits(&c, &sink, 1));
    c.instructionCost.detected = 100;
    EXPECT_TRUE(checkShaderLimits(&c, nullptr, 1)) << "256 for kind 1";
    EXPECT_FALSE(checkShaderLimits(&c, &sink, 0));
    EXPECT_EQ(sink.reports.back()[0], 3715);
    EXPECT_NE(std::strstr(shaderLimitMessage(3719), "temporary registers"), nullptr);
    EXPECT_EQ(shaderLimitMessage(3722), nullptr);
}

TEST(ShaderResourcesTest, TokenArraysGrowInStepsOf32AndShortStreamsAreSafe) {
    TokenArray t;
    EXPECT_EQ(t.capacity, 16);
    t.reserve(10);
    EXPECT_EQ(t.capacity, 16);
    t.reserve(17);
    EXPECT_EQ(t.capacity, 64);
    t.push(0);
    t.push(shaderInstruction(1, 15)); // claims operands it does not have
    t.push(shaderRegister(0, 2));
    ShaderCounts c;
    countShaderResources(&t, &c);
    EXPECT_EQ(c.temporaries.detected, 1);
    EXPECT_EQ(bitsPerPixel(0), 16);
    EXPECT_EQ(bitsPerPixel(2), 32);
}

TEST(RunLoopPerformTest, CallsTheOwnersPerformWhenThereIsOne) {
    struct Owner : RunLoopSourceOwner {
        int calls = 0;
        void perform() override { ++calls; }
    } owner;
    runLoopPerform(nullptr, nullptr, &owner);
    runLoopPerform(nullptr, nullptr, nullptr);
    EXPECT_EQ(owner.calls, 1);
}

} // namespace
} // namespace player
