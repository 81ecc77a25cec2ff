// The temporary UTF-8 and UTF-16 copies, the indexed copy and printing.
#include <string>

#include "vm/core/PrintWriter.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8IndexedCopy.h"
#include "vm/core/tests/StringTestSupport.h"

namespace qvmplus {
namespace {

std::string bytesOf(const UTF8StringCopy& c) {
    return std::string(c.c_str(), size_t(c.length));
}

TEST_F(StringTest, Utf8CopiesEncodeEachKindAndTerminate) {
    {
        UTF8StringCopy c(nullptr);
        EXPECT_EQ(c.length, 0);
        EXPECT_STREQ(c.c_str(), "");
    }
    {
        UTF8StringCopy c(core->emptyString());
        EXPECT_EQ(c.length, 0);
    }
    String* cafe = latin1("caf\xE9");
    {
        UTF8StringCopy c(cafe);
        EXPECT_EQ(bytesOf(c), "caf\xC3\xA9");
        EXPECT_EQ(c.c_str()[5], 0);
        EXPECT_FALSE(cafe->isPureAscii());
    }
    String* ascii = latin1("only ascii"); // Latin-1 creation never sets the bit
    EXPECT_FALSE(ascii->isPureAscii());
    {
        UTF8StringCopy c(ascii);
        EXPECT_EQ(bytesOf(c), "only ascii");
    }
    EXPECT_TRUE(ascii->isPureAscii()); // the scan found none above 0x7F
    {
        UTF8StringCopy c(utf16(u"\x4E2D\xD83D\xDE00"
                               u"a"));
        EXPECT_EQ(bytesOf(c), "\xE4\xB8\xAD\xF0\x9F\x98\x80"
                              "a");
        EXPECT_EQ(c.c_str()[c.length], 0);
    }
    {
        UTF8StringCopy c(utf16(u"abc\xD800")); // cannot be converted: empty copy
        EXPECT_EQ(c.length, 0);
        EXPECT_STREQ(c.c_str(), "");
    }
    {
        UTF8StringCopy c(utf16(u"a\xDC00"
                               u"b"));
        EXPECT_EQ(bytesOf(c), "a\xEF\xBF\xBD"
                              "b");
    }
}

TEST_F(StringTest, Utf16CopiesWidenAndTerminate) {
    UTF16StringCopy empty(nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.units[0], 0);
    UTF16StringCopy narrow(latin1("\xE9t\xE9"));
    EXPECT_EQ(std::u16string(narrow.units, size_t(narrow.length)), u"\xE9t\xE9");
    EXPECT_EQ(narrow.units[3], 0);
    String* wideText = utf16(u"\x4E2D\xD83D\xDE00");
    UTF16StringCopy wide(wideText->substringInt(1, 3));
    EXPECT_EQ(std::u16string(wide.units, size_t(wide.length)), u"\xD83D\xDE00");
    EXPECT_EQ(wide.units[2], 0);
}

TEST_F(StringTest, IndexedCopyTranslatesPositionsAndOffsetsBothWays) {
    UTF8IndexedCopy c(utf16(u"\x4E2D"
                            u"x"));
    EXPECT_FALSE(c.allOneByte);
    EXPECT_EQ(c.byteOffsetOfIndex(1), 3);
    EXPECT_EQ(c.indexOfByteOffset(3), 1);

    // a é 中 😀 b: offsets 0 1 3 6 10, one position per sequence.
    UTF8IndexedCopy m(utf16(u"a\xE9\x4E2D\xD83D\xDE00"
                            u"b"));
    ASSERT_EQ(m.length, 11);
    const int32_t offsets[] = {0, 1, 3, 6, 10};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m.byteOffsetOfIndex(i), offsets[i]) << i;
    for (int32_t i = 4; i >= 0; --i) EXPECT_EQ(m.byteOffsetOfIndex(i), offsets[i]) << i; // cache restarts
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m.indexOfByteOffset(offsets[i]), i) << i;
    for (int32_t i = 4; i >= 0; --i) EXPECT_EQ(m.indexOfByteOffset(offsets[i]), i) << i;
    EXPECT_EQ(m.byteOffsetOfIndex(11), 11); // at or beyond the byte length: itself
    EXPECT_EQ(m.byteOffsetOfIndex(-2), -2);

    UTF8IndexedCopy plain(latin1("plain"));
    EXPECT_TRUE(plain.allOneByte);
    EXPECT_EQ(plain.byteOffsetOfIndex(3), 3);
    EXPECT_EQ(plain.indexOfByteOffset(4), 4);
}

struct RecordingStream : NonGCOutputStream {
    void write(const char* text) override {
        calls.push_back(text);
        all += text;
    }
    void writeN(const char* bytes, size_t count) override {
        calls.emplace_back(bytes, count);
        all.append(bytes, count);
    }
    std::vector<std::string> calls;
    std::string all;
};

TEST_F(StringTest, PrintingWritesAsciiInOneCallAndOtherTextUnitByUnit) {
    RecordingStream out;
    PrintWriter writer(&out);
    String* ascii = String::fromUTF8(&*core, "pure ascii", -1, -1, false, false);
    ASSERT_TRUE(ascii->isPureAscii());
    writer.writeString(ascii);
    EXPECT_EQ(out.calls, std::vector<std::string>{"pure ascii"});
    out.calls.clear(), out.all.clear();
    writer.writeString(utf16(u"\xE9\xD83D\xDE00"));
    // A pair is written as two three-byte sequences.
    EXPECT_EQ(out.all, "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80");
    out.all.clear();
    writer.writeString(nullptr);
    EXPECT_EQ(out.all, "(null)");
    out.all.clear();
    writer.formatTemplate("Error %1: %2%", latin1("x"), latin1("y"), static_cast<const String*>(nullptr));
    EXPECT_EQ(out.all, "Error x: y");
    out.all.clear();
    writer.formatTemplate("[%3][%1]", latin1("one"), static_cast<const String*>(nullptr), latin1("three"));
    EXPECT_EQ(out.all, "[three][one]");
}

} // namespace
} // namespace qvmplus
