// String tables: the UTF-16 orders (with and without a mark) and UTF-8,
// comments, escapes, bare words and a key alone, and the malformed tables
// that are refused with the line of the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/StringsFile.h"

namespace hostfoundation {
namespace {

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// ASCII text as UTF-16 in either order, with or without a mark.
std::vector<uint8_t> utf16(const std::string& s, bool little, bool mark) {
    std::vector<uint8_t> out;
    if (mark) out = little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
    for (char c : s) {
        out.push_back(little ? uint8_t(c) : 0);
        out.push_back(little ? 0 : uint8_t(c));
    }
    return out;
}

TEST(StringsFileTest, EncodingsGiveTheSameTable) {
    std::string text = "/* a comment */ \"k\" = \"v\"; // tail\n\"two\" = \"2\";\n";
    StringsFile::Table expected = {{"k", "v"}, {"two", "2"}};
    for (const std::vector<uint8_t>& input :
         {bytes(text), bytes("\xEF\xBB\xBF" + text), utf16(text, true, true), utf16(text, false, true),
          utf16(text, true, false), utf16(text, false, false)}) {
        std::string error;
        std::optional<StringsFile::Table> table = StringsFile::parse(input, &error);
        ASSERT_TRUE(table) << error;
        EXPECT_EQ(*table, expected);
    }
}

TEST(StringsFileTest, EscapesWordsAndLoneKeys) {
    struct Row {
        const char* text;
        const char* key;
        const char* value;
    } rows[] = {
        {R"("a" = "line\nnext\ttab";)", "a", "line\nnext\ttab"},
        {R"("q" = "\"quoted\" \\ back";)", "q", "\"quoted\" \\ back"},
        {R"("u" = "\U00e9\u20AC";)", "u", "\xC3\xA9\xE2\x82\xAC"},
        {R"("pair" = "\UD83D\UDE00";)", "pair", "\xF0\x9F\x98\x80"},
        {R"("o" = "\101\060";)", "o", "A0"},
        {R"(bare_word = other.word;)", "bare_word", "other.word"},
        {R"("alone";)", "alone", "alone"},
        {"\"utf8\" = \"Gr\xC3\xBC\xC3\x9F"
         "e\";",
         "utf8",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"\"dup\" = \"1\"; \"dup\" = \"2\";", "dup", "2"},
        {"\"e\" = \"\";", "e", ""},
    };
    for (const Row& row : rows) {
        std::string error;
        std::optional<StringsFile::Table> table = StringsFile::parse(bytes(row.text), &error);
        ASSERT_TRUE(table) << row.text << ": " << error;
        EXPECT_EQ(table->at(row.key), row.value) << row.text;
    }
    EXPECT_TRUE(StringsFile::parse(bytes(""))->empty());
    EXPECT_TRUE(StringsFile::parse(bytes("  /* only */ // comments\n"))->empty());
}

TEST(StringsFileTest, MalformedTablesAreRefused) {
    struct Row {
        std::vector<uint8_t> input;
        const char* error;
    } rows[] = {
        {bytes("\"a\" = \"1\"\n\"b\" = \"2\";"), "line 2: ';' expected"},
        {bytes("\"a\" = \"open;"), "unterminated string"},
        {bytes("\"a\" \"b\";"), "'=' or ';' expected"},
        {bytes("\"a\" = ;"), "a string expected"},
        {bytes("/* never closed"), "unterminated comment"},
        {bytes("\"a\" = \"1\";\n\n\"b\" ="), "line 3: unexpected end"},
        {bytes("\"a\" = \"\\U\";"), "without hexadecimal digits"},
        {bytes("\"bad\" = \"\xC3\";"), "neither UTF-16 nor UTF-8"},
        {{0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}, "neither UTF-16 nor UTF-8"},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_FALSE(StringsFile::parse(row.input, &error));
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(StringsFile::readFile("/nonexistent/Localizable.strings", &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

} // namespace
} // namespace hostfoundation
