#include "SampleBlocks.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qbc;
using namespace qbc::testing;

namespace {

TEST(BlockRoundTrip, MinimalBlockHasTheExpectedBytes) {
    std::vector<uint8_t> bytes = BlockWriter::write(minimalBlock());
    // version; empty int, uint, double pools; strings "" and "main"; one
    // namespace; no sets; one qname; one method; no metadata or classes; one
    // script with a slot trait; one body.
    std::vector<uint8_t> expected = {
        0x10, 0x00, 0x2E, 0x00,                                  // 46.16
        0,    0,    0,                                           // ints, uints, doubles
        3,    0,    4,    'm',  'a', 'i', 'n',                   // strings: "", "main"
        2,    0x16, 1,                                           // namespace: package, ""
        0,                                                       // namespace sets
        2,    0x07, 1,    2,                                     // multiname: qname(1, "main")
        1,    0,    0,    0,    0,                               // method: no params, any, no name, flags 0
        0,    0,                                                 // metadata, classes
        1,    0,    1,    1,    0,   0,   0,   0,                // script: init 0, slot trait main
        1,    0,    1,    1,    0,   1,   3,   0xD0, 0x30, 0x47, // body of method 0
        0,    0,                                                 // no exceptions, no activation traits
    };
    EXPECT_EQ(bytes, expected);
}

TEST(BlockRoundTrip, EveryKindOfEntrySurvives) {
    Block original = fullBlock();
    std::vector<uint8_t> bytes = BlockWriter::write(original);
    Block read = BlockReader::read(bytes, ReadOptions::strictly());

    // The writer sets the flags that announce optional lists.
    Block expected = original;
    expected.methods[5].flags |= methodflag::HasOptional | methodflag::HasParamNames;
    expected.instances[1].flags |= instanceflag::ProtectedNs;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.version, kVersion47_12);
    EXPECT_TRUE(std::signbit(read.doubles[1]));
    EXPECT_EQ(read.trailing, (std::vector<uint8_t>{0xDE, 0xAD}));
    EXPECT_EQ(BlockWriter::write(read), bytes);
}

TEST(BlockRoundTrip, OutputIsDeterministic) {
    EXPECT_EQ(BlockWriter::write(fullBlock()), BlockWriter::write(fullBlock()));
}

TEST(BlockRoundTrip, FlagsWithEmptyListsAreKept) {
    Block b = minimalBlock();
    b.methods[0].flags = methodflag::HasParamNames;          // no parameters: an empty list
    b.scripts[0].traits[0].attributes = traitattr::Metadata; // metadata count 0
    std::vector<uint8_t> bytes = BlockWriter::write(b);
    Block read = BlockReader::read(bytes);
    EXPECT_EQ(read, b);
    EXPECT_EQ(BlockWriter::write(read), bytes);
}

TEST(BlockRoundTrip, LargeNumbersUseFiveByteEncodings) {
    Block b = minimalBlock();
    b.ints = {-1, INT32_MIN, 127, 128};
    b.uints = {0xFFFFFFFFu, 0x3FFFFFFFu};
    std::vector<uint8_t> bytes = BlockWriter::write(b);
    // -1 as s32 takes five bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 10),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    Block read = BlockReader::read(bytes);
    EXPECT_EQ(read.ints, b.ints);
    EXPECT_EQ(read.uints, b.uints);
}

TEST(BlockRoundTrip, CompiledBlockReference) {
    std::array<uint8_t, 20> id;
    for (int i = 0; i < 20; i++) id[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> ref = BlockWriter::writeReference(id);
    ASSERT_EQ(ref.size(), 24u);
    EXPECT_EQ(BlockReader::readReference(ref), id);
    ref.push_back(0);
    EXPECT_FALSE(BlockReader::readReference(ref));
    EXPECT_FALSE(BlockReader::readReference(BlockWriter::write(minimalBlock())));
}

} // namespace

namespace {

// Index 0 of a type or namespace means "any" even when its pool is empty.
TEST(BlockRoundTrip, BlockWithEmptyPools) {
    Block b;
    b.methods.push_back(MethodInfo{});
    b.scripts.push_back(Script{0, {}});
    b.bodies.push_back(MethodBody{});
    b.bodies[0].localCount = 1;
    b.bodies[0].code = {qvmplus::OP_returnvoid};
    Block read = BlockReader::read(BlockWriter::write(b), ReadOptions::strictly());
    EXPECT_EQ(read, b);
}

} // namespace
