// Tokens: maximal munch of punctuators, keywords and contextual words,
// number values, string escapes, line breaks, positions, regular expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/Lexer.h"
#include "tools/qlc/front/SourceManager.h"

namespace qlc {
namespace {

struct Lexed {
    SourceManager sources;
    DiagnosticEngine diags{sources};
    std::vector<Token> tokens;

    explicit Lexed(const std::string& text) {
        FileId id = sources.addFile("t.ql", text);
        Lexer lex(sources, id, diags);
        for (Token t = lex.next(); !t.is(TokenKind::EndOfFile); t = lex.next()) tokens.push_back(t);
    }
    std::string texts() const {
        std::string s;
        for (const Token& t : tokens) {
            if (!s.empty()) s += ' ';
            s += t.text;
        }
        return s;
    }
};

TEST(Lexer, PunctuatorsTakeTheLongestMatch) {
    const char* src =
        ">>>=>>=>>>>>>=>! ===!==!=== <<=<<<=< &&=&&&=& ||=|||=| ++++=+ ---=- *=* %=% ^=^ ~?:;,@()[]{} "
        "....<...::: a..b";
    Lexed l(src);
    EXPECT_EQ(l.texts(),
              ">>>= >>= >>> >>>= > ! === !== !== = <<= << <= < &&= && &= & ||= || |= | ++ ++ = + -- -= - "
              "*= * %= % ^= ^ ~ ? : ; , @ ( ) [ ] { } ... .< ... :: : a .. b");
    for (const Token& t : l.tokens)
        EXPECT_EQ(tokenKindText(t.kind), t.kind == TokenKind::Identifier ? "identifier" : t.text);
}

TEST(Lexer, KeywordsAndContextualWords) {
    Lexed l(
        "class get set each namespace static final native override dynamic xml include instanceof with as");
    std::vector<TokenKind> kinds;
    for (const Token& t : l.tokens) kinds.push_back(t.kind);
    using K = TokenKind;
    std::vector<TokenKind> expected = {K::KwClass,      K::Identifier, K::Identifier, K::Identifier,
                                       K::Identifier,   K::Identifier, K::Identifier, K::Identifier,
                                       K::Identifier,   K::Identifier, K::Identifier, K::Identifier,
                                       K::KwInstanceof, K::KwWith,     K::KwAs};
    EXPECT_EQ(kinds, expected);
    Lexed ids("_a $b c1 \xC3\xA9t\xC3\xA9 classy");
    for (const Token& t : ids.tokens) EXPECT_EQ(t.kind, TokenKind::Identifier) << t.text;
    EXPECT_EQ(ids.tokens.size(), 5u);
}

TEST(Lexer, NumberValues) {
    const std::pair<const char*, double> cases[] = {
        {"0", 0},
        {"42", 42},
        {"0xff", 255},
        {"0XDEADBEEF", 3735928559.0},
        {"1.5", 1.5},
        {".25", 0.25},
        {"1e3", 1000},
        {"2.5E-3", 0.0025},
        {"1e+2", 100},
        {"007", 7},
        {"1e400", HUGE_VAL},
        {"1e-400", 0},
        {"9007199254740993", 9007199254740992.0},
        {"0x10000000000000000", 18446744073709551616.0},
    };
    for (auto& [text, value] : cases) {
        Lexed l(text);
        ASSERT_EQ(l.tokens.size(), 1u) << text;
        EXPECT_EQ(l.tokens[0].kind, TokenKind::Number) << text;
        EXPECT_EQ(l.tokens[0].number, value) << text;
        EXPECT_FALSE(l.diags.hasErrors()) << text;
    }
    Lexed member("1.toString"); // a dot not followed by a digit ends the number
    EXPECT_EQ(member.texts(), "1 . toString");
}

TEST(Lexer, StringEscapes) {
    const std::pair<const char*, std::string> cases[] = {
        {R"("plain")", "plain"},
        {R"('it\'s "q"')", "it's \"q\""},
        {R"("\n\r\t\b\f\v\\\"")", "\n\r\t\b\f\v\\\""},
        {R"("\x41\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\u{1F600}")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        // Lone and reversed surrogates keep their units (three bytes each).
        {R"("\uD83D")", "\xED\xA0\xBD"},
        {R"("\uDE00")", "\xED\xB8\x80"},
        {R"("\uDE00\uD83D")", "\xED\xB8\x80\xED\xA0\xBD"},
        {R"("\uD83Dx")", "\xED\xA0\xBDx"},
        {R"("\u{D83D}")", "\xED\xA0\xBD"},
        {R"("\q\$")", "q$"},
        {R"("a\0b")", std::string("a\0b", 3)},
        {"\"a\\\nb\"", "ab"},
        {"\"a\\\r\nb\"", "ab"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    };
    for (auto& [text, value] : cases) {
        Lexed l(text);
        ASSERT_EQ(l.tokens.size(), 1u) << text;
        EXPECT_EQ(l.tokens[0].kind, TokenKind::String) << text;
        EXPECT_FALSE(l.diags.hasErrors()) << text;
        EXPECT_EQ(Lexer::decodeString(l.tokens[0].text), value) << text;
    }
    // Malformed escapes are reported when lexed and decode as their letters.
    EXPECT_EQ(Lexer::decodeString(R"("\x4g\u12")"), "x4gu12");
}

TEST(Lexer, LineBreaksBeforeTokens) {
    Lexed l("a\nb c /* \n */ d // x\ne /* */ f\r\ng\rh");
    std::vector<bool> breaks;
    for (const Token& t : l.tokens) breaks.push_back(t.newlineBefore);
    EXPECT_EQ(breaks, (std::vector<bool>{false, true, false, true, true, false, true, true}));
}

TEST(Lexer, PositionsCountLinesAndCharacters) {
    Lexed l("ab\r\n\tcd\n  \xC3\xA9 f\rg");
    ASSERT_EQ(l.tokens.size(), 5u);
    auto at = [&](size_t i) {
        return std::make_tuple(l.tokens[i].loc.line, l.tokens[i].loc.column, l.tokens[i].loc.offset);
    };
    EXPECT_EQ(at(0), std::make_tuple(1u, 1u, 0u));
    EXPECT_EQ(at(1), std::make_tuple(2u, 2u, 5u));
    EXPECT_EQ(at(2), std::make_tuple(3u, 3u, 10u));
    EXPECT_EQ(at(3), std::make_tuple(3u, 5u, 13u));
    EXPECT_EQ(at(4), std::make_tuple(4u, 1u, 15u));
    EXPECT_EQ(l.tokens[2].end, 12u);
    Lexed bom("\xEF\xBB\xBFx");
    ASSERT_EQ(bom.tokens.size(), 1u);
    EXPECT_EQ(bom.tokens[0].text, "x");
}

TEST(SourceManager, LinesAndPositions) {
    SourceManager sources;
    FileId id = sources.addFile("f.ql", "one\r\ntwo\rthree\n\nlast \xC3\xA9x");
    EXPECT_EQ(sources.lineStarts(id), (std::vector<uint32_t>{0, 5, 9, 15, 16}));
    EXPECT_EQ(sources.lineText(id, 1), "one");
    EXPECT_EQ(sources.lineText(id, 2), "two");
    EXPECT_EQ(sources.lineText(id, 4), "");
    EXPECT_EQ(sources.lineText(id, 5), "last \xC3\xA9x");
    EXPECT_EQ(sources.lineText(id, 6), "");
    SourceLoc x = sources.locate(id, 23);
    EXPECT_EQ(std::make_tuple(x.line, x.column), std::make_tuple(5u, 7u));
    SourceLoc end = sources.locate(id, 1000); // clamped to the end of the file
    EXPECT_EQ(std::make_tuple(end.offset, end.line, end.column), std::make_tuple(24u, 5u, 8u));
    EXPECT_EQ(sources.name(id), "f.ql");
    std::string why;
    EXPECT_FALSE(sources.loadFile("/nonexistent/file.ql", &why));
    EXPECT_EQ(why, "cannot open file");
}

TEST(Lexer, RegularExpressionsAreRescannedOnRequest) {
    SourceManager sources;
    DiagnosticEngine diags(sources);
    FileId id = sources.addFile("t.ql", "/a[/]b\\//gi x");
    Lexer lex(sources, id, diags);
    Token slash = lex.next();
    ASSERT_EQ(slash.kind, TokenKind::Slash);
    Token re = lex.rescanRegExp(slash);
    EXPECT_EQ(re.kind, TokenKind::RegExp);
    EXPECT_EQ(re.text, "/a[/]b\\//gi");
    Token x = lex.next();
    EXPECT_EQ(x.text, "x");
    EXPECT_FALSE(diags.hasErrors());
}

} // namespace
} // namespace qlc
