#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/foundation/RegexUtil.h"
#include "player/foundation/VantelString.h"

namespace player {
namespace {

std::vector<std::string> split(const std::string& subject, const char* pattern, const char* flags = "") {
    RegexPieceList list;
    const int n = regexSplit(subject.data(), int(subject.size()), pattern, flags, &list);
    std::vector<std::string> out;
    if (n < 0) return {"<error>"};
    for (int i = 0; i < list.count(); ++i)
        out.emplace_back(list.at(i).data ? std::string(list.at(i).data, size_t(list.at(i).len)) : "");
    return out;
}

std::string escaped(const std::string& text) {
    VantelString out;
    EXPECT_EQ(escapeRegexLiteral(text.data(), int(text.size()), &out), 1);
    return std::string(out.c_str(), size_t(out.length()));
}

TEST(RegexUtilTest, SplitGivesThePiecesBetweenMatchesIncludingEmptyEnds) {
    EXPECT_EQ(split("one--two--three", "--"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(split("--word--", "--"), (std::vector<std::string>{"", "word", ""}));
    EXPECT_EQ(split("no match", "--"), (std::vector<std::string>{"no match"}));
    EXPECT_EQ(split("", "--"), (std::vector<std::string>{""}));
    EXPECT_EQ(split("aXbxc", "x", "i"), (std::vector<std::string>{"a", "b", "c"}));
    // An empty match splits nothing, so the walk always moves on.
    EXPECT_EQ(split("abc", "x*"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(split("abc", "(", ""), (std::vector<std::string>{"<error>"}));
    EXPECT_EQ(split("abc", "b", "g"), (std::vector<std::string>{"<error>"}));
    RegexPieceList list;
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(list.append("p", 1));
    EXPECT_EQ(list.capacity(), 30) << "grows by ten";
}

TEST(RegexUtilTest, ReplaceAllUnfoldsAFoldedHeaderLine) {
    const std::string header = "Content-Type:\r\n  text/plain";
    RegexText out;
    ASSERT_EQ(regexReplaceAll(header.data(), int(header.size()), "\\x0D\\x0A [\\ \\t]+", "x", " ", 1, &out),
              1);
    EXPECT_EQ(std::string(out.data, size_t(out.len)), "Content-Type: text/plain");
    EXPECT_EQ(regexReplaceAll("a-b-c", 5, "-", nullptr, "+", 1, &out), 2);
    EXPECT_EQ(std::string(out.data, size_t(out.len)), "a+b+c");
    EXPECT_EQ(regexReplaceAll("a-b", 3, "-", nullptr, nullptr, 0, &out), -1);
    EXPECT_EQ(std::string(out.data, size_t(out.len)), "a+b+c") << "kept on failure";
    EXPECT_EQ(regexReplaceAll("", 0, "-", nullptr, "+", 1, &out), 0);
    EXPECT_EQ(out.data, nullptr);
    out.release();
}

TEST(RegexUtilTest, MatchAndSubstrings) {
    const std::string type = "multipart/form-data; Boundary=\"abc123\"";
    RegexMatch m;
    ASSERT_EQ(regexMatch(type.data(), int(type.size()), "boundary=\"?([^\";]+)", "i", &m), 2);
    EXPECT_EQ(m.count, 2);
    RegexText text;
    EXPECT_EQ(regexGetSubstring(type.data(), &m, 1, &text), 6);
    EXPECT_EQ(std::string(text.data, size_t(text.len)), "abc123");

    // An optional group that took no part and an empty group give -1.
    ASSERT_EQ(regexMatch("ab", 2, "a(x)?()b", nullptr, &m), 3);
    EXPECT_EQ(regexGetSubstring("ab", &m, 1, &text), -1);
    EXPECT_EQ(regexGetSubstring("ab", &m, 2, &text), -1);
    EXPECT_EQ(regexGetSubstring("ab", &m, 9, &text), -1);
    EXPECT_EQ(std::string(text.data, size_t(text.len)), "abc123") << "kept on failure";
    text.release();

    EXPECT_EQ(regexMatch("abc", 3, "x", nullptr, &m), 0);
    EXPECT_EQ(regexMatch("abc", 0, "a", nullptr, &m), 0);
    EXPECT_EQ(regexMatch("abc", 3, "a", "ig", &m), -1);
    EXPECT_EQ(regexMatch("abc", 3, "", nullptr, &m), -1);
    EXPECT_EQ(regexMatch(nullptr, 3, "a", nullptr, &m), -1);
    EXPECT_EQ(regexMatch("abc", 3, "a", nullptr, nullptr), -1);
    EXPECT_EQ(regexMatch("abc", 3, "[", nullptr, &m), -1);
    EXPECT_EQ(regexMatch("a\nb", 3, "^b", "m", &m), 1);
    EXPECT_EQ(regexMatch("a\nb", 3, "a.b", "s", &m), 1);
    EXPECT_EQ(regexMatch("a\nb", 3, "a.b", nullptr, &m), 0);
}

TEST(RegexUtilTest, EscapedTextMatchesItselfLiterallyInEveryMode) {
    EXPECT_EQ(escaped("a.b c"), "a\\.b\\ c");
    EXPECT_EQ(escaped("\n"), "\\x0A");
    EXPECT_EQ(escaped("_azAZ09"), "_azAZ09");
    EXPECT_EQ(escaped(std::string("\x7F\xFF", 2)), "\\x7F\\xFF");
    VantelString out("old");
    EXPECT_EQ(escapeRegexLiteral("", 0, &out), 1);
    EXPECT_EQ(out.length(), 0);
    EXPECT_EQ(escapeRegexLiteral(nullptr, 1, &out), -1);

    // Outside text placed with "%s" cannot change what the pattern matches.
    for (const std::string& boundary : {std::string("a.b"), std::string("x|.*"), std::string("(#) ["),
                                        std::string("\\E\\Q$"), std::string("--\x01\xC3")}) {
        const std::string body = "pre--" + boundary + "\r\nmid--" + boundary + "\r\nend";
        const std::string decoy = "pre--" + std::string(boundary.size(), 'Z') + "\r\nend";
        const std::string e = escaped(boundary);
        for (const char* flags : {"", "x", "ixsm"}) {
            RegexPieceList pieces;
            EXPECT_EQ(regexSplit(body.data(), int(body.size()), "--%s\\x0D\\x0A", flags, &pieces, e.c_str()),
                      3)
                << boundary << " " << flags;
            RegexPieceList none;
            EXPECT_EQ(regexSplit(decoy.data(), int(decoy.size()), "--%s\\x0D\\x0A", flags, &none, e.c_str()),
                      1)
                << boundary << " " << flags;
        }
    }
}

} // namespace
} // namespace player
