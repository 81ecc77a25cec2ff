#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vm/core/PrintWriter.h"
#include "vm/core/tests/RecordingStreams.h"

using qvmplus::PrintWriter;
using qvmplus::RecordingStream;

namespace {

class PrintWriterTest : public ::testing::Test {
protected:
    std::string take() { return stream.take(); }

    RecordingStream stream;
    PrintWriter writer{&stream};
};

TEST_F(PrintWriterTest, GoldenHexForms) {
    writer.writeHexByte(10);
    EXPECT_EQ(take(), "0A");
    writer.writeHex(10);
    EXPECT_EQ(take(), "a");
    writer.writeHexDword(255);
    EXPECT_EQ(take(), "000000FF");
    writer.writeHexWord(0xBEEF).writeCString(" ").writeHexNibble(0xC).writeCString(" ").writeHex(0xDEADBEEF);
    EXPECT_EQ(take(), "BEEF C deadbeef");
    uint32_t word = 0x0123ABCD;
    writer.writeHexDwordAt(&word).writeChar(' ').writeHex(0);
    EXPECT_EQ(take(), "0123ABCD 0");
    // Addresses on a 64-bit host need all their digits.
    writer.writeHex64(0x7F12DEADBEEFull).writeChar(' ').writeHex64(0x1F);
    EXPECT_EQ(take(), "7f12deadbeef 1f");
}

TEST_F(PrintWriterTest, GoldenTextAndNumbers) {
    writer.writeInt(-5).writeChar(' ').writeInt(0).writeChar(' ').writeInt(1).writeChar(' ');
    writer.writeInt(INT32_MIN).writeChar(' ').writeUint(4294967295u).writeChar(' ');
    writer.writeInt64(-42).writeChar(' ').writeUint64(7).writeChar(' ').writeBool(true).writeChar(' ');
    writer.writeBool(false);
    EXPECT_EQ(take(), "-5 0 1 -2147483648 4294967295 -42 7 true false");
    writer.writeInt64(INT64_MIN)
        .writeChar(' ')
        .writeUint64(UINT64_MAX)
        .writeChar(' ')
        .writeInt64(-(int64_t(1) << 40));
    EXPECT_EQ(take(), "-9223372036854775808 18446744073709551615 -1099511627776");
    writer.writeDouble(0.1).writeChar(' ').writeDouble(1e21).writeChar(' ').writeDouble(-2.5);
    writer.writeChar(' ').writeDouble(std::numeric_limits<double>::quiet_NaN()).writeChar(' ');
    writer.writeDouble(-0.0).writeChar(' ').writeDouble(1.5e-7);
    EXPECT_EQ(take(), "0.1 1e+21 -2.5 NaN 0 1.5e-7");
}

TEST_F(PrintWriterTest, CharactersAndCodeUnits) {
    writer.writeChar(0);
    writer.writeChar(0x141); // the low 8 bits: 'A'
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"T:A"}));
    stream.calls.clear();
    writer.writeCodePoint(0);
    writer.writeCodePoint(0xE9);
    EXPECT_EQ(take(), "\xC3\xA9");
    writer.writeCodePoint(0x10041); // the low 16 bits: 'A'
    writer.writeCodePoint(0x20AC);
    writer.writeCodePoint(0xD800); // a lone surrogate, encoded by itself
    EXPECT_EQ(take(), "A\xE2\x82\xAC\xED\xA0\x80");
    const char16_t units[] = {u'h', 0xE9, 0xD83D, 0xDE00};
    writer.writeUtf16(units, 4);
    EXPECT_EQ(take(), "h\xC3\xA9\xED\xA0\xBD\xED\xB8\x80");
}

TEST_F(PrintWriterTest, TextsGoThroughTheTextSlotAndRunsThroughTheByteSlot) {
    writer.writeCString("ab");
    writer.writeBytes("c\0d", 3);
    writer.writeDouble(0.5);
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"T:ab", std::string("B:c\0d", 5), "B:0.5"}));
}

TEST_F(PrintWriterTest, GoldenTemplates) {
    writer.formatTemplate("Error %1: %2%", "x", "y", nullptr);
    EXPECT_EQ(take(), "Error x: y");
    writer.formatTemplate("[%4][%3][%1%%2]", "a", "b", nullptr);
    EXPECT_EQ(take(), "[][][a2]");
    writer.formatTemplate("%2 and %2, then %1", nullptr, "B", "C");
    EXPECT_EQ(take(), "B and B, then ");
    writer.formatTemplate("no placeholders", "a", "b", "c");
    EXPECT_EQ(take(), "no placeholders");
    writer.formatTemplate("", "a", "b", "c");
    EXPECT_EQ(take(), "");
}

TEST(PrintWriter, WithoutAStreamWritesNothing) {
    PrintWriter silent;
    silent.writeCString("x").writeInt(5).writeDouble(1.5).writeHexDword(1);
    silent.formatTemplate("%1", "a", nullptr, nullptr);
    RecordingStream stream;
    PrintWriter writer(&stream);
    writer.writeCString("a");
    writer.reset();
    writer.writeCString("b");
    EXPECT_EQ(stream.output(), "a");
}

} // namespace
