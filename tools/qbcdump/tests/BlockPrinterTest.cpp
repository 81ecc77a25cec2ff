#include "tools/qbcdump/BlockPrinter.h"
#include "tools/qasm/Assembler.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qbcfile/tests/SampleBlocks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qbc;
using qbcdump::BlockPrinter;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string goldenDir() {
    return QBCDUMP_GOLDEN_DIR;
}

TEST(BlockPrinter, GoldenListing) {
    std::string source = readFile(goldenDir() + "/small.qasm");
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> bytes = qasm::Assembler::assemble(source, "small.qasm");
    std::string listing = BlockPrinter::print(BlockReader::read(bytes, ReadOptions::strictly()));
    std::string golden = readFile(goldenDir() + "/small.txt");
    EXPECT_EQ(listing, golden) << "--- listing ---\n" << listing;
}

// The listing assembles back into the bytes it was printed from.
void expectRoundTrip(const std::vector<uint8_t>& bytes) {
    Block block = BlockReader::read(bytes);
    std::string listing = BlockPrinter::print(block);
    std::vector<uint8_t> again;
    try {
        again = qasm::Assembler::assemble(listing, "listing");
    } catch (const qasm::AssemblyError& e) {
        FAIL() << e.what() << "\n" << listing;
    }
    EXPECT_EQ(again, BlockWriter::write(block)) << listing;
}

TEST(BlockPrinter, ListingAssemblesToTheSameBytes) {
    expectRoundTrip(BlockWriter::write(qbc::testing::fullBlock()));
    expectRoundTrip(qasm::Assembler::assemble(readFile(goldenDir() + "/small.qasm")));
}

// Entries equal to earlier ones, references out of range and code that does
// not decode are printed by index and as raw bytes.
TEST(BlockPrinter, OddBlocksRoundTrip) {
    expectRoundTrip(qasm::Assembler::assemble(R"(
.string "a"
.string "a"
.int 7
.int 7
.double NaN
.double -0.0
.double Infinity
.namespace private "a"
.namespace private "a"
.namespace namespace *
.multiname qname(#1, #2)
.multiname qname(#2, #2)
.multiname typename(#4, #5)
.multiname qname(#3, "int")
.multiname typename(#4, *)
.method @m
  param #1 #0
  flags has_param_names need_arguments
  .body
  .local_count 3
    pushstring #2
    pushint #2
    pushdouble -Infinity
    pushdouble #1
    getproperty #2
    jump #1
    .byte 0x3F
    getlocal 0x40000001
    .byte 0x62 0x80 0x00
    debug 1 "a" 2 9
    returnvoid
    .byte 0x10 0x00
.end
.script
  init @m
  slot #1 id 3 = value 0x0B 5
  const #2 id 4 = value 0x08 2
  slot qname(#2, #2) id 5 = utf8 #2
  method #1 disp 0 method 1 attr 8 metadata
.end
.method @n
.end
)"));
}

TEST(BlockPrinter, ListingOfFullBlockShowsValues) {
    std::string listing = BlockPrinter::print(qbc::testing::fullBlock());
    for (const char* text : {
             ".version 47 12",
             ".namespace private \"Board.as$1\"",
             ".multiname typename(qname(package \"__QL3__.vec\", \"Vector\"), qname(package \"\", \"int\"))",
             "  param qname(package \"\", \"int\") \"dy\" = int -5",
             "  param * \"how\" = value 0x0C 0",
             "  slot qname(private \"Board.as$1\", \"tiles\") id 1 : typename(",
             ".handler 0 8 9 type qname(package \"\", \"int\") name qname(package \"\", \"e\")",
             "    pushbyte 7",
             ".trailing 0xDE 0xAD",
         })
        EXPECT_NE(listing.find(text), std::string::npos) << text << "\n" << listing;
}

} // namespace
