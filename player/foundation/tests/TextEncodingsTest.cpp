// The text encodings: byte-order marks, the UTF-8/UTF-16 converters and
// their treatment of bad input, the built-in Latin mappings, the code pages
// through the platform against Python's codecs, and the charset-name table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "host/corefoundation/HostCFString.h"
#include "player/foundation/CharacterSetHandler.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/tests/CodecFixture.h"

namespace player {
namespace {

// Takes a heap text and frees it.
std::string take(char* text) {
    EXPECT_NE(text, nullptr);
    std::string s = text ? text : "";
    HXgc::systemFree(text);
    return s;
}

std::u16string takeUnits(char16_t* units) {
    EXPECT_NE(units, nullptr);
    std::u16string s = units ? units : u"";
    HXgc::systemFree(units);
    return s;
}

std::u16string decode(const std::string& bytes, int outCap, int* result) {
    std::u16string out(size_t(outCap > 0 ? outCap : 1), u'\xAAAA');
    *result = utf8ToUtf16(bytes.data(), int(bytes.size()), out.data(), outCap);
    return out;
}

TEST(TextEncodingsTest, ByteOrderMarks) {
    struct Case {
        const char* text;
        int encoding;
    } cases[] = {{"\xFF\xFE\x41", 2}, {"\xFE\xFF", 1}, {"\xEF\xBB\xBFx", 0}, {"abc", 6}, {"a", 6}, {"", 6},
                 {"\xEF\xBB", 6}};
    for (const Case& c : cases) EXPECT_EQ(detectEncodingFromBom(c.text), c.encoding) << c.text;
    EXPECT_EQ(detectEncodingFromBom(nullptr), 6);
}

TEST(TextEncodingsTest, Utf8DecodingOfBadInput) {
    struct Case {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"\x80\x41", u"\u0080A"},                               // a stray continuation byte stands alone
        {"\xED\xA0\x80", u"\uFFFD"},                            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},                        // above U+10FFFF
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                    // a pair
        {"\xF8\x88\x80\x80\x80", u"\uFFFD"},                    // five bytes
        {std::string("\xC0\x80", 2), std::u16string(1, u'\0')}, // overlong NUL: not checked
    };
    for (const Case& c : cases) {
        int n;
        std::u16string out = decode(c.bytes, 8, &n);
        EXPECT_EQ(out.substr(0, size_t(n)), c.units);
        EXPECT_EQ(utf8ToUtf16(c.bytes.data(), int(c.bytes.size()), nullptr, 0), int(c.units.size()));
    }

    // A sequence that runs past the input: one NUL unit when there is room.
    int n;
    std::u16string out = decode("\xE2\x82", 8, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0], 0);
    out = decode("ab\xE2\x82", 8, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(out.substr(0, 3), std::u16string(u"ab") + u'\0');
    EXPECT_EQ(utf8ToUtf16("ab\xE2\x82", 4, nullptr, 0), 0);
    out = decode("\xE2\x82", 1, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out[0], 0);

    // An output too small is emptied.
    out = decode("abc", 2, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out[0], 0);
    out = decode("\xF0\x9F\x98\x80", 1, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(utf8ToUtf16(nullptr, 3, nullptr, 0), 0);
}

TEST(TextEncodingsTest, Utf16EncodingOfSurrogates) {
    struct Case {
        std::u16string units;
        std::string bytes;
    } cases[] = {{u"\U0001F600", "\xF0\x9F\x98\x80"},
                 {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},
                 {std::u16string(1, char16_t(0xDE00)), "\xED\xB8\x80"},
                 {std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},
                 {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"}};
    for (const Case& c : cases) {
        char out[16];
        int n = utf16ToUtf8(c.units.data(), int(c.units.size()), out, sizeof out);
        EXPECT_EQ(std::string(out, size_t(n)), c.bytes);
        EXPECT_GE(utf16ToUtf8(c.units.data(), int(c.units.size()), nullptr, 0), n);
        EXPECT_EQ(take(utf16ToUtf8Heap(c.units.c_str(), 0)), c.bytes);
    }
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(utf16ToUtf8(u"a\u20AC", 2, small, 3), 0); // the euro sign does not fit behind the a
    EXPECT_EQ(small[0], 0);
    char one[4];
    EXPECT_EQ(encodeCodePointUtf8(0xD83D, 0xDE00, one, one + 3), 0);
    EXPECT_EQ(encodeCodePointUtf8(0xD83D, 0xDE00, one, one + 4), 4);

    // Swapped input and the empty cases.
    char16_t swapped[] = {0x4100, 0xE900, 0};
    EXPECT_EQ(take(utf16ToUtf8Heap(swapped, 1)), "A\xC3\xA9");
    EXPECT_EQ(take(utf16ToUtf8Heap(nullptr, 0)), "");
    EXPECT_EQ(take(utf16ToUtf8Heap(u"", 0)), "");
}

TEST(TextEncodingsTest, Utf8ToUtf16HeapDropsTruncatedTails) {
    EXPECT_EQ(takeUnits(utf8ToUtf16Heap("plain")), u"plain");
    EXPECT_EQ(takeUnits(utf8ToUtf16Heap("\x80z\xC3\xA9\xF0\x9F\x98\x80")), u"\u0080z\u00E9\U0001F600");
    EXPECT_EQ(takeUnits(utf8ToUtf16Heap("ab\xE2\x82")), u"ab");
    EXPECT_EQ(utf8ToUtf16Heap("\xC3"), nullptr); // decodes to nothing
    EXPECT_EQ(takeUnits(utf8ToUtf16Heap("")), u"");
    std::string longText = "\xC3\xA9" + std::string(400, 'a'); // the buffer is shrunk to fit
    EXPECT_EQ(takeUnits(utf8ToUtf16Heap(longText.c_str())), u"\u00E9" + std::u16string(400, u'a'));
}

TEST(TextEncodingsTest, RoundTripsAgreeWithPython) {
    CodecFixture fixture;
    LOAD_CODEC_FIXTURE(fixture);
    int checked = 0;
    for (const CodecFixture::Case& c : fixture.cases("utf")) {
        char16_t* units = utf8ToUtf16Heap(c.bytes.c_str());
        ASSERT_NE(units, nullptr) << c.hex;
        EXPECT_EQ(std::u16string(units), c.units) << c.hex;
        EXPECT_EQ(take(utf16ToUtf8Heap(units, 0)), c.bytes) << c.hex;
        HXgc::systemFree(units);
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

TEST(TextEncodingsTest, BuiltInWindows1252AndLatinMappings) {
    EXPECT_EQ(take(codePageTextToUtf8("\x80\xE9", 3, 0)), "\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(take(codePageTextToUtf8("\x81\x9F", 3, 0)), "\xC2\x81\xC5\xB8"); // undefined: C1 control
    EXPECT_EQ(take(utf8ToCodePage("\xE2\x82\xAC", 3, 0)), "\x80");
    EXPECT_EQ(take(utf8ToCodePage("\xE4\xB8\xAD", 3, 0)), "?");
    EXPECT_EQ(take(utf8ToCodePage("a\xC3\xA9\xC2\xA0\xC5\xB8!", 6, 1)), "a\xE9\xA0\x9F!");
    EXPECT_EQ(take(utf8ToCodePage("tail\xC3", 5, 0)), "tail?"); // never past the end
    EXPECT_EQ(take(utf8ToCodePage("\xF0\x9F", 3, 0)), "?");
    EXPECT_EQ(take(utf8ToCodePage("x\xE2\x82", 3, 0)), "x?"); // a cut sequence matches no table entry
    EXPECT_EQ(take(utf8ToCodePage(nullptr, 3, 0)), "");
    // Every Windows-1252 byte survives the trip out and back.
    for (int b = 0x80; b <= 0xFF; ++b) {
        char one[2] = {char(b), 0};
        std::string utf8 = take(codePageTextToUtf8(one, 3, 0));
        EXPECT_EQ(take(utf8ToCodePage(utf8.c_str(), 5, 0)), std::string(one)) << b;
    }
}

TEST(TextEncodingsTest, NativeCodePageThroughThePlatform) {
    // Mac Roman: 0x8E is é; Windows Latin 1: 0xE9 is é.
    EXPECT_EQ(take(codePageToUtf8("caf\x8E", 4, 0)), "caf\xC3\xA9");
    EXPECT_EQ(take(codePageToUtf8("caf\xE9", 5, 0)), "caf\xC3\xA9");
    EXPECT_EQ(take(codePageTextToUtf8("caf\xE9", 6, 1)), "caf\xC3\xA9");
    EXPECT_EQ(take(codePageTextToUtf8("caf\xE9", 4, 1)),
              "caf\xC3\x88"); // the flag counts only for 6: Mac Roman
    EXPECT_EQ(take(convertToUtf8("caf\x8E", 6, 0)), "caf\xC3\xA9");
    EXPECT_EQ(take(utf8ToNativeCodePage("caf\xC3\xA9", 0)), "caf\x8E");
    EXPECT_EQ(take(utf8ToNativeCodePage("\xE4\xB8\xAD", 0)), ""); // not in Mac Roman: nothing
    EXPECT_EQ(take(utf8ToNativeCodePage("ascii", 0)), "ascii");

    int units = -1;
    char16_t* none = codePageToUtf16("", &units, 4, 0);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(none[0], 0);
    HXgc::systemFree(none);
    char16_t* latin = codePageToUtf16("\xE9\xFF", &units, 5, 0);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(std::u16string(latin), u"\u00E9\u00FF");
    HXgc::systemFree(latin);

    EXPECT_EQ(systemCodePage(), 10000);
}

TEST(TextEncodingsTest, DispatchByEncodingId) {
    char16_t le[] = {u'h', u'\u00E9', 0};
    char16_t be[] = {0x6800, 0xE900, 0};
    EXPECT_EQ(take(convertToUtf8(le, 2, 0)), "h\xC3\xA9");
    EXPECT_EQ(take(convertToUtf8(be, 1, 0)), "h\xC3\xA9");
    // UTF-16 text need not be aligned.
    char unaligned[8] = {'x', 'h', 0, 'i', 0, 0, 0, 0};
    EXPECT_EQ(take(convertToUtf8(unaligned + 1, 2, 0)), "hi");
    EXPECT_EQ(take(convertToUtf8("\x80", 3, 0)), "\xE2\x82\xAC");
    EXPECT_EQ(take(convertToUtf8("same", 0, 0)), "same");
    EXPECT_EQ(take(convertToUtf8("x", 7, 0)), "");
    EXPECT_EQ(take(convertToUtf8(nullptr, 0, 0)), "");

    EXPECT_EQ(textToUtf8ForVersion(nullptr, 9, 0, 0), nullptr);
    EXPECT_EQ(take(textToUtf8ForVersion("caf\x8E", 5, 6, 0)), "caf\x8E");
    EXPECT_EQ(take(textToUtf8ForVersion("caf\x8E", 6, 6, 0)), "caf\xC3\xA9");
    EXPECT_EQ(take(textToNativeForVersion("caf\xC3\xA9", 6, 0)), "caf\xC3\xA9");
    EXPECT_EQ(take(textToNativeForVersion("caf\xC3\xA9", 5, 0)), "caf\x8E");
    EXPECT_EQ(take(importLegacyText("caf\xE9", 5, 0)), "caf\xE9");         // below 6 kept as it is
    EXPECT_EQ(take(importLegacyText("caf\xE9", 7, 1)), "caf\xC3\xA9");     // native text read as Latin 1
    EXPECT_EQ(take(importLegacyText("caf\xC3\xA9", 7, 0)), "caf\xC3\xA9"); // UTF-8 content keeps its text
    EXPECT_EQ(take(importLegacyText(nullptr, 7, 0)), "");
    EXPECT_TRUE(isAsciiText(nullptr));
    EXPECT_FALSE(isAsciiText("\x7F\x80"));
}

TEST(TextEncodingsTest, CodePagesAgreeWithPython) {
    CodecFixture fixture;
    LOAD_CODEC_FIXTURE(fixture);
    int checked = 0;
    for (const CodecFixture::Case& c : fixture.cases("cp")) {
        std::u16string decoded = takeUnits(windowsCodePageToUtf16(c.bytes.c_str(), c.number));
        EXPECT_EQ(decoded, c.units) << "code page " << c.number << " decoding " << c.hex;
        std::string encoded = take(utf16ToWindowsCodePage(c.units.c_str(), c.number));
        EXPECT_EQ(encoded, c.bytes) << "code page " << c.number << " encoding " << c.hex;
        ++checked;
    }
    EXPECT_GT(checked, 800);
}

TEST(TextEncodingsTest, WindowsCodePageFallbacks) {
    // Characters a code page lacks become "?".
    EXPECT_EQ(take(utf16ToWindowsCodePage(u"a\u4E2Db", 1252)), "a?b");
    // An unknown code page means Mac Roman.
    EXPECT_EQ(take(utf16ToWindowsCodePage(u"\u00E9", 12345)), "\x8E");
    char16_t* fromUnknown = windowsCodePageToUtf16("\x8E", 12345);
    EXPECT_EQ(std::u16string(fromUnknown), u"\u00E9");
    HXgc::systemFree(fromUnknown);
    // Bytes the code page cannot decode are read as UTF-8.
    EXPECT_EQ(takeUnits(windowsCodePageToUtf16("\xC3\xA9\x82", 932)), u"\u00E9\u0082");
    // UTF-16 code pages copy units, swapped for big-endian.
    char* le = utf16ToWindowsCodePage(u"hi", 1200);
    EXPECT_EQ(std::memcmp(le, "h\0i\0\0\0", 6), 0);
    HXgc::systemFree(le);
    char* be = utf16ToWindowsCodePage(u"hi", 1201);
    EXPECT_EQ(std::memcmp(be, "\0h\0i\0\0", 6), 0);
    EXPECT_EQ(takeUnits(windowsCodePageToUtf16(be, 1201)), u"hi");
    HXgc::systemFree(be);

    EXPECT_FALSE(isNonEmptyPlatformString(nullptr));
    EXPECT_FALSE(isNonEmptyPlatformString(hostcf::PlatformString::createWithCharacters(u"", 0)));
    hostcf::PlatformString* some = hostcf::PlatformString::createWithCharacters(u"x", 1);
    EXPECT_TRUE(isNonEmptyPlatformString(some));
    hostcf::PlatformString::release(some);
}

// The double-byte system encodings by either form of their code page; any
// other is single-byte, as the device's system encoding (Mac Roman) is.
TEST(TextEncodingsTest, SystemEncodingNumbers) {
    const struct {
        uint32_t codePage;
        int32_t number;
    } rows[] = {{932, 1},  {10001, 1},  {950, 2},  {10002, 2}, {949, 3},   {10003, 3},
                {936, 25}, {10008, 25}, {1252, 0}, {10000, 0}, {65001, 0}, {0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(encodingNumberForCodePage(row.codePage), row.number) << row.codePage;
    EXPECT_EQ(systemEncodingNumber(), 0);
}

TEST(CharacterSetTest, EveryNameOfTheTableResolves) {
    struct Entry {
        const char* name;
        int codePage;
    } entries[] = {
#define CHARACTER_SET(name, codePage) {name, codePage},
#include "player/foundation/CharacterSets.def"
#undef CHARACTER_SET
    };
    CharacterSetHandler& table = CharacterSetHandler::shared();
    EXPECT_EQ(CharacterSetHandler::entryCount(), 474);
    EXPECT_EQ(table.nameCount(), 458);
    for (const Entry& e : entries) {
        EXPECT_EQ(table.codePageForName(e.name), e.codePage) << e.name;
        std::string upper = e.name;
        for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
        EXPECT_EQ(table.codePageForName(upper.c_str()), e.codePage) << upper;
        EXPECT_NE(table.nameForCodePage(e.codePage), nullptr);
    }
    EXPECT_EQ(table.codePageForName("Shift_JIS"), 932);
    EXPECT_EQ(table.codePageForName("SHIFT_jis"), 932);
    EXPECT_EQ(table.codePageForName("utf-16be"), 1201);
    EXPECT_EQ(table.codePageForName("klingon"), -1);
    EXPECT_EQ(table.codePageForName(nullptr), -1);
    EXPECT_STREQ(table.nameForCodePage(936), "gb2312");
    EXPECT_STREQ(table.nameForCodePage(20127), "us-ascii");
    EXPECT_EQ(table.nameForCodePage(4242), nullptr);
}

TEST(CharacterSetTest, ThePlatformConvertsTheCommonCodePages) {
    const int common[] = {20127, 950,   51949, 51932, 54936, 936,   52936, 37,    437,   850,   1200,
                          1201,  50220, 50225, 28591, 28592, 28595, 28597, 28598, 28599, 28605, 20866,
                          21866, 949,   10000, 932,   874,   65000, 65001, 1250,  1251,  1252,  1253,
                          1254,  1255,  1256,  1257,  1258,  20273, 500,   1140};
    for (int codePage : common)
        EXPECT_NE(hostcf::encodingForWindowsCodePage(uint32_t(codePage)), hostcf::kStringEncodingInvalid)
            << codePage;
    EXPECT_EQ(hostcf::encodingForWindowsCodePage(4242), hostcf::kStringEncodingInvalid);
}

} // namespace
} // namespace player
