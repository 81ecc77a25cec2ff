// Malformed sources -> the first diagnostic, at its line and column; error
// recovery; the printed form of diagnostics; inputs that would nest deeper
// than the parser allows.
#include <gtest/gtest.h>

#include <string>

#include "tools/qlc/front/tests/TestSupport.h"

namespace qlc {
namespace {

struct DiagCase {
    const char* source;
    uint32_t line, column;
    const char* message;
};

const DiagCase kCases[] = {
    // Lexical errors
    {"var s = \"abc", 1, 9, "unterminated string literal"},
    {"x = 1\n/* never", 2, 1, "unterminated comment"},
    {"x = 0x", 1, 5, "hexadecimal number has no digits"},
    {"x = 1e+", 1, 6, "exponent has no digits"},
    {"x = 12abc", 1, 7, "unexpected character after number"},
    {"x = #", 1, 5, "unexpected character '#'"},
    {"x = \"\\x4\"", 1, 6, "invalid hexadecimal escape sequence"},
    {"x = \"\\u{110000}\"", 1, 6, "invalid Unicode escape sequence"},
    {"x = /abc", 1, 5, "unterminated regular expression literal"},
    {"x = 1 +\n\t\t/ab\n", 2, 3, "unterminated regular expression literal"},
    // Syntax
    {"var x = 1 2", 1, 11, "expected ';' but found '2'"},
    {"class {}", 1, 7, "expected a class name but found '{'"},
    {"f(1, 2", 1, 7, "expected ')' but found end of file"},
    {"if (a {}", 1, 7, "expected ')' but found '{'"},
    {"a = = b", 1, 5, "expected an expression but found '='"},
    {"1 = 2", 1, 1, "invalid assignment target"},
    {"++f()", 1, 3, "invalid operand of an increment or decrement"},
    {"delete 1", 1, 8, "'delete' needs a property reference"},
    {"return 1", 1, 1, "'return' outside of a function"},
    {"throw\nx", 2, 1, "expected an expression after 'throw' on the same line"},
    {"try {}", 1, 7, "expected 'catch' or 'finally' but found end of file"},
    {"switch (x) { case 1: default: default: }", 1, 31, "more than one 'default' in a switch"},
    {"switch (x) { y; }", 1, 14, "expected 'case' or 'default' but found 'y'"},
    {"else x", 1, 1, "'else' without 'if'"},
    {"case 1:", 1, 1, "'case' outside of a switch"},
    {"default: x", 1, 1, "'default' outside of a switch"},
    {"}", 1, 1, "unexpected '}'"},
    {"for (var a, b in o) {}", 1, 6, "a for-in loop declares exactly one variable"},
    {"for each (x; ;) {}", 1, 12, "expected 'in' but found ';'"},
    {"x = {a 1}", 1, 8, "expected ':' but found '1'"},
    {"x = super", 1, 10, "expected '.', '[' or '(' after 'super' but found end of file"},
    {"x = new <int>[1,,2]", 1, 14, "a vector literal cannot have holes"},
    {"x = a.", 1, 7, "expected a property name but found end of file"},
    {"x = ns::", 1, 9, "expected a name after '::' but found end of file"},
    // Definitions
    {"function f(a = 1, b) {}", 1, 19, "parameter 'b' without a default follows one with a default"},
    {"function f(...r, a) {}", 1, 16, "the rest parameter must be the last one"},
    {"function f()", 1, 10, "function 'f' has no body"},
    {"class C { native function f() {} }", 1, 27, "native function 'f' cannot have a body"},
    {"interface I { function f() {} }", 1, 24, "interface method 'f' cannot have a body"},
    {"interface I { var x }", 1, 15, "only method declarations are allowed in an interface"},
    {"interface I { x = 1 }", 1, 15, "expected a method declaration but found 'x'"},
    {"interface I { [cppcall] function f(); public function g() }", 1, 39,
     "interface methods take no attributes"},
    {"class C { function get p(a) {} }", 1, 25, "a getter takes no parameters"},
    {"class C { function set p() {} }", 1, 25, "a setter takes exactly one parameter"},
    {"class C { function C() {} function C() {} }", 1, 36, "class 'C' has more than one constructor"},
    {"public public var x", 1, 8, "duplicate attribute 'public'"},
    {"public private var x", 1, 8, "only one of public, private, protected and internal may be given"},
    {"public x = 1", 1, 8, "expected a definition but found 'x'"},
    {"class C { [M] x = 1 }", 1, 15, "expected a definition but found 'x'"},
    {"class A { class B {} }", 1, 11,
     "a class may be defined only in a package or at the top level of a file"},
    {"package a { package b {} }", 1, 13, "a package block is allowed only at the top level of a file"},
    {"function f() { public var x }", 1, 16, "attributes are not allowed on definitions inside a function"},
    {"var x: void", 1, 8, "'void' is allowed only as a result type"},
    {"var v: Vector.<int", 1, 19, "expected '>' but found end of file"},
    {"var v: 1", 1, 8, "expected a type but found '1'"},
    {"[M(k = )] class C {}", 1, 8, "expected a metadata value but found ')'"},
    {"use x", 1, 5, "expected 'namespace' after 'use' but found 'x'"},
    {"import a.;", 1, 10, "expected a name but found ';'"},
    {"package a { class C { function f() {\n  var x = 1 +\n}}}", 3, 1,
     "expected an expression but found '}'"},
    // XML literals
    {"x = <a><b></a>", 1, 11, "XML end tag 'a' does not match start tag 'b'"},
    {"x = <a b=c/>", 1, 10, "expected a quoted XML attribute value or '{'"},
    {"x = <a b/>", 1, 9, "expected '=' after an XML attribute name"},
    {"x = <a>text", 1, 5, "unterminated XML literal"},
    {"x = <a><!-- x</a>", 1, 8, "unterminated XML comment"},
    {"x = <a {1 +}/>", 1, 12, "expected an expression but found '}'"},
    {"x = <>a</b>", 1, 8, "expected '</>' to close the XML list"},
    {"x = < a/>", 1, 6, "expected an XML name"},
    {"x = <a>{y</a>", 1, 8, "unterminated expression in an XML literal: '{' without '}'"},
    {"x = <a b={y</a>", 1, 10, "unterminated expression in an XML literal: '{' without '}'"},
    {"x = <a>{/ab/}</a>; y = 1 / 2; z = /c", 1, 35, "unterminated regular expression literal"},
    // Source bytes
    {"x = 'a\xe0\x80\x80'", 1, 7, "invalid UTF-8 in the source text"},
    {"x\xf5\x80\x80\x80 = 1", 1, 2, "invalid UTF-8 in the source text"},
};

TEST(ParserDiagnostics, FirstErrorAtItsPosition) {
    for (const DiagCase& c : kCases) {
        test::Parsed p(c.source);
        ASSERT_FALSE(p.diags.diagnostics().empty()) << c.source;
        const Diagnostic& d = p.diags.diagnostics().front();
        EXPECT_EQ(d.severity, Severity::Error) << c.source;
        EXPECT_EQ(d.message, c.message) << c.source;
        EXPECT_EQ(d.loc.line, c.line) << c.source << ": " << d.message;
        EXPECT_EQ(d.loc.column, c.column) << c.source << ": " << d.message;
        EXPECT_EQ(d.loc.file, p.id);
    }
}

TEST(ParserDiagnostics, RecoversAndReportsEveryError) {
    test::Parsed p("var x = 1 2\n"
                   "function f( { }\n"
                   "var ok1 = 1\n"
                   "class C {\n"
                   "  var a = ;\n"
                   "  public function g(): void { if (x) { y( } }\n"
                   "  var ok2: int\n"
                   "}\n"
                   "var ok3 = <a><b></a>; var ok4 = 4\n");
    std::vector<std::pair<uint32_t, uint32_t>> where;
    for (const Diagnostic& d : p.diags.diagnostics())
        if (d.severity == Severity::Error) where.push_back({d.loc.line, d.loc.column});
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 11}, {2, 13}, {5, 11}, {6, 43}, {9, 17}};
    EXPECT_EQ(where, expected) << p.errors();
    // What parsed is kept: ok1, the class with its two members, ok4.
    std::string shape = test::shape(p.file.program);
    EXPECT_NE(shape.find("(Binding ok1 - 1)"), std::string::npos) << shape;
    EXPECT_NE(shape.find("(Binding ok2 int)"), std::string::npos) << shape;
    EXPECT_NE(shape.find("(Function g [public]"), std::string::npos) << shape;
    EXPECT_NE(shape.find("(Binding ok4 - 4)"), std::string::npos) << shape;
}

TEST(ParserDiagnostics, PrintedWithSourceLineAndCaret) {
    test::Parsed p("var a = 1\n\tvar é = (1 +\t);\n", "dir/file.ql");
    ASSERT_EQ(p.diags.errorCount(), 1u);
    EXPECT_EQ(p.diags.format(p.diags.diagnostics()[0]),
              "dir/file.ql:2:15: error: expected an expression but found ')'\n"
              "\tvar é = (1 +\t);\n"
              "\t" +
                  std::string(12, ' ') + "\t^\n");
}

// A block left open at the end of the file is reported once, with a note at
// the brace that opened it.
TEST(ParserDiagnostics, UnclosedBlockPointsAtItsBrace) {
    test::Parsed p("class C {\n  function f() {\n    if (x) {\n");
    ASSERT_EQ(p.diags.diagnostics().size(), 2u) << p.errors();
    EXPECT_EQ(p.diags.errorCount(), 1u);
    EXPECT_EQ(p.errors(), "test.ql:4:1: error: expected '}' but found end of file\n\n^\n"
                          "test.ql:3:12: note: to match this '{'\n    if (x) {\n           ^\n");
}

TEST(ParserDiagnostics, StopsKeepingErrorsAtTheLimit) {
    std::string src;
    for (int i = 0; i < 200; i++) src += "x = ;\n";
    test::Parsed p(src);
    EXPECT_EQ(p.diags.diagnostics().size(), 51u);
    EXPECT_EQ(p.diags.diagnostics().back().severity, Severity::Note);
    EXPECT_EQ(p.diags.diagnostics().back().message, "too many errors; stopping here");
    EXPECT_TRUE(p.diags.hasErrors());
}

// Every way of nesting goes at least 500 levels deep; beyond the parser's
// limit it is an error, not a stack overflow. Long flat operator and member
// chains are limited too, because the passes after the parser walk their
// trees recursively.
TEST(ParserDiagnostics, DeepNestingIsRefused) {
    struct Deep {
        const char* prefix;
        const char* open;
        const char* close;
        int per = 1; // constructs nested by one repetition
    };
    const Deep deep[] = {
        {"", "(", ")"},
        {"", "[", "]"},
        {"", "{", "}"},
        {"x = ", "{a:", "}"},
        {"", "if (a) ", ""},
        {"", "- ", ""},
        {"", "f(", ")"},
        {"x = ", "<a>{", "}</a>"},
        {"", "function f() {", "}"},
        {"", "a ? b : ", ""},
        {"var v: ", "Vector.<", ">"},
        {"x = ", "<a>", "</a>"},
        {"", "new ", ""},
        {"", "x = ", ""},
        {"", "x = function () {", "}"},
        {"", "switch (a) { case 1:", "}"},
        {"", "try {", "} finally {}"},
        {"", "for (;;) {", "}"},
        {"", "while (a) { if (b) { x = [(function () {", "})]; } }", 5},
    };
    auto nested = [](const Deep& d, int levels) {
        std::string src = d.prefix;
        for (int i = 0; i < levels; i++) src += d.open;
        src += std::string(d.open) == "Vector.<" ? "int" : "1";
        for (int i = 0; i < levels; i++) src += d.close;
        return src;
    };
    for (const Deep& d : deep) {
        test::Parsed fits(nested(d, 500 / d.per));
        EXPECT_EQ(fits.errors(), "") << d.open;
        test::Parsed p(nested(d, 20000));
        ASSERT_TRUE(p.diags.hasErrors()) << d.open;
        std::string m = p.diags.diagnostics().front().message;
        EXPECT_TRUE(m == "nesting too deep" || m == "XML literal nested too deeply") << d.open << ": " << m;
    }
    std::string chain = "x = 1", members = "x = a";
    for (int i = 0; i < 100000; i++) chain += " + 1", members += ".a";
    test::Parsed p1(chain), p2(members);
    EXPECT_EQ(p1.diags.diagnostics().front().message, "expression nested too deeply");
    EXPECT_EQ(p2.diags.diagnostics().front().message, "expression nested too deeply");
    // Below the limits, the same shapes parse.
    std::string ok = "x = 1", okMembers = "x = a";
    for (int i = 0; i < 500; i++) ok = "(" + ok + ") + 1", okMembers += ".a";
    for (int i = 0; i < Parser::kMaxChain - 1; i++) ok += " + 1";
    test::Parsed p3(ok), p4(okMembers);
    EXPECT_EQ(p3.errors(), "");
    EXPECT_EQ(p4.errors(), "");
}

} // namespace
} // namespace qlc
