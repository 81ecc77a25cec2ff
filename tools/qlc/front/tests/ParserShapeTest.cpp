// Construct -> tree shape. Each row is a small source and the tree the parser
// must build for it, written by hand: precedence, associativity, the
// regular-expression/division split, semicolon insertion and every
// definition form.
#include <gtest/gtest.h>

#include "tools/qlc/front/tests/TestSupport.h"

namespace qlc {
namespace {

struct ShapeCase {
    const char* source;
    const char* shape;
};

const ShapeCase kExpressions[] = {
    {"a + b * c", "(Expr (+ a (* b c)))"},
    {"a - b - c", "(Expr (- (- a b) c))"},
    {"a = b = c", "(Expr (= a (= b c)))"},
    {"a += b -= c", "(Expr (+= a (-= b c)))"},
    {"a ? b : c ? d : e", "(Expr (? a b (? c d e)))"},
    {"a || b && c | d ^ e & f", "(Expr (|| a (&& b (| c (^ d (& e f))))))"},
    {"x == y < z << 1 + 2", "(Expr (== x (< y (<< z (+ 1 2)))))"},
    {"a !== b === c != d", "(Expr (!= (=== (!== a b) c) d))"},
    {"a >>> 1 >> 2 << 3", "(Expr (<< (>> (>>> a 1) 2) 3))"},
    {"a % b / c * d", "(Expr (* (/ (% a b) c) d))"},
    {"!a.b", "(Expr (! (. a b)))"},
    {"-x++", "(Expr (- (post++ x)))"},
    {"--x.y", "(Expr (pre-- (. x y)))"},
    {"~-+!a", "(Expr (~ (- (+ (! a)))))"},
    {"typeof x === 'object'", "(Expr (=== (typeof x) \"object\"))"},
    {"delete o[k]", "(Expr (delete ([] o k)))"},
    {"void 0", "(Expr (void 0))"},
    {"a is B && c as D", "(Expr (&& (is a B) (as c D)))"},
    {"k in o || p instanceof Q", "(Expr (|| (in k o) (instanceof p Q)))"},
    {"x &&= y ||= z", "(Expr (&&= x (||= y z)))"},
    {"a, b = c, d", "(Expr (, a (= b c) d))"},
    {"new a.B(1).c", "(Expr (. (New (. a B) (Args 1)) c))"},
    {"new C", "(Expr (New C))"},
    {"new C()", "(Expr (New C (Args)))"},
    {"new new F()()", "(Expr (New (New F (Args)) (Args)))"},
    {"new (f())(1)", "(Expr (New (Call f) (Args 1)))"},
    {"f(1)(2)[3].g", "(Expr (. ([] (Call (Call f 1) 2) 3) g))"},
    {"this.x", "(Expr (. this x))"},
    {"super.m(1)", "(Expr (Call (. super m) 1))"},
    {"o.default.get", "(Expr (. (. o default) get))"},
    {"a.ns::b", "(Expr (. a (Name ns :: b)))"},
    {"ns::[k]", "(Expr (Name ns :: [k]))"},
    {"private::x", "(Expr (Name private :: x))"},
    {"x.@y", "(Expr (. x (Name @ y)))"},
    {"x.@[k]", "(Expr (. x (Name @ [k])))"},
    {"x.@*", "(Expr (. x (Name @ *)))"},
    {"x..y", "(Expr (.. x y))"},
    {"x..@id", "(Expr (.. x (Name @ id)))"},
    {"x.(@id == 1)", "(Expr (Filter x (== (Name @ id) 1)))"},
    {"x.*", "(Expr (. x (Name *)))"},
    {"Vector.<int>", "(Expr (.< Vector int))"},
    {"new Vector.<Vector.<String>>(2)", "(Expr (New (.< Vector Vector.<String>) (Args 2)))"},
    {"new <int>[1, 2]", "(Expr (Vector int 1 2))"},
    {"[1, , 3, ]", "(Expr (Array 1 <hole> 3))"},
    {"[,]", "(Expr (Array <hole>))"},
    {"({a: 1, 'b': 2, 3: c, default: d})", "(Expr (Object (: a 1) (: \"b\" 2) (: 3 c) (: default d)))"},
    {"0x1F + 1e3 + .5 + 2.5E-3", "(Expr (+ (+ (+ 0x1F 1e3) .5) 2.5E-3))"},
    {"'a\\'b' + \"\\u0041\\x42\\n\"", "(Expr (+ \"a'b\" \"AB\\n\"))"},
    {"true && false || null", "(Expr (|| (&& true false) null))"},
    {"/ab+c/gi.test(s)", "(Expr (Call (. (RegExp \"ab+c\" gi) test) s))"},
    {"x = /[/]/", "(Expr (= x (RegExp \"[/]\")))"},
    {"x /= /=/", "(Expr (/= x (RegExp \"=\")))"},
    {"a / b / c", "(Expr (/ (/ a b) c))"},
    {"x = a\n/ b / g", "(Expr (= x (/ (/ a b) g)))"},
    {"f = function (a: int = 1, ...r): * { return a }",
     "(Expr (= f (FunctionExpr (Param a int 1) (Rest r) (Returns *) (Block (Return a)))))"},
    {"f = function g() {}", "(Expr (= f (FunctionExpr g (Block))))"},
    {"x = <a b={c}>t{d}</a>", "(Expr (= x (Xml \"<a b=\" {value c} \">t\" {content d} \"</a>\")))"},
    {"x = <{n} {k}={v} {attrs}/>",
     "(Expr (= x (Xml \"<\" {tag n} \" \" {attr k} \"=\" {value v} \" \" {attr attrs} \"/>\")))"},
    {"x = <>{a}<b/></>", "(Expr (= x (XmlList \"<>\" {content a} \"<b/></>\")))"},
    {"x = <a><!-- { --><![CDATA[ } ]]></a>", "(Expr (= x (Xml \"<a><!-- { --><![CDATA[ } ]]></a>\")))"},
    {"x < y > z", "(Expr (> (< x y) z))"},
};

const ShapeCase kStatements[] = {
    {"if (a) b; else c", "(If a (Expr b) (Expr c))"},
    {"if (a) if (b) c; else d", "(If a (If b (Expr c) (Expr d)))"},
    {"while (a) b()", "(While a (Expr (Call b)))"},
    {"do a(); while (b)", "(DoWhile b (Expr (Call a)))"},
    {"do a()\nwhile (b) c", "(DoWhile b (Expr (Call a))) (Expr c)"},
    {"for (var i = 0, j; i < n; i++) {}",
     "(For (Var (Binding i - 0) (Binding j)) (< i n) (post++ i) (Block))"},
    {"for (i = 0; ; ) {}", "(For (Expr (= i 0)) - - (Block))"},
    {"for (;;) {}", "(For - - - (Block))"},
    {"for (k in o) {}", "(ForIn k o (Block))"},
    {"for (var k: String in o) {}", "(ForIn (Var (Binding k String)) o (Block))"},
    {"for (a.b in o) ;", "(ForIn (. a b) o (Empty))"},
    {"for each (var v: int in o) {}", "(ForEach (Var (Binding v int)) o (Block))"},
    {"for (var i = ('a' in o) ? 1 : 0; ;) {}", "(For (Var (Binding i - (? (in \"a\" o) 1 0))) - - (Block))"},
    {"switch (x) { case 1: a; case 2: default: b }",
     "(Switch x (Case 1 (Expr a)) (Case 2) (Default (Expr b)))"},
    {"l: for (;;) { break l; continue l }", "(Label l (For - - - (Block (Break l) (Continue l))))"},
    {"try {} catch (e: Error) {} catch (f) {} finally {}",
     "(Try (Block) (Catch e Error (Block)) (Catch f - (Block)) (Finally (Block)))"},
    {"try { a } finally { b }", "(Try (Block (Expr a)) (Finally (Block (Expr b))))"},
    {"throw new E()", "(Throw (New E (Args)))"},
    {"with (o) p", "(With o (Expr p))"},
    {"default xml namespace = ns", "(DefaultXmlNamespace ns)"},
    {"use namespace a, b.c", "(UseNamespace a (. b c))"},
    {"import a.b.*; import c.D", "(Import a.b.*) (Import c.D)"},
    {"{ ; }", "(Block (Empty))"},
    {"", ""},
    {"\xEF\xBB\xBF// only a comment\n/* and another */", ""},
    // Semicolons left out at line ends.
    {"a\n++b", "(Expr a) (Expr (pre++ b))"},
    {"a\nb\nc()", "(Expr a) (Expr b) (Expr (Call c))"},
    {"a\n(b)", "(Expr (Call a b))"},
    {"a\n[0]", "(Expr ([] a 0))"},
    {"x = 1\n+ 2", "(Expr (= x (+ 1 2)))"},
    {"function f() { return\n1 }", "(Function f (Block (Return) (Expr 1)))"},
    {"l: for (;;) { break\nl }", "(Label l (For - - - (Block (Break) (Expr l))))"},
    {"if (a) { b } c", "(If a (Block (Expr b))) (Expr c)"},
    {"{ a } b", "(Block (Expr a)) (Expr b)"},
};

const ShapeCase kDefinitions[] = {
    {"package p.q { public class C extends B implements I, J {} }",
     "(Package p.q (Class C [public] (extends B) (implements I J)))"},
    {"package { }", "(Package)"},
    {"class C extends a.b.B {}", "(Class C (extends a.b.B))"},
    {"public final dynamic class C {}", "(Class C [public final dynamic])"},
    {"class C { function C(a) {} static function s() {} }",
     "(Class C (Constructor C (Param a) (Block)) (Function s [static] (Block)))"},
    {"class C { function get p(): int { return 1 } function set p(v: int): void {} }",
     "(Class C (Function p get (Returns int) (Block (Return 1))) "
     "(Function p set (Param v int) (Returns void) (Block)))"},
    {"class C { function get(): void {} function set(x) {} }",
     "(Class C (Function get (Returns void) (Block)) (Function set (Param x) (Block)))"},
    {"class C { override protected function f(): void {} }",
     "(Class C (Function f [protected override] (Returns void) (Block)))"},
    {"class C { private static native function n(a: *): String; }",
     "(Class C (Function n [private static native] (Param a *) (Returns String)))"},
    {"class C { native function n()\n var x }", "(Class C (Function n [native]) (Var (Binding x)))"},
    {"class C { ns var x: int; ns function f() {} }",
     "(Class C (Var [ns] (Binding x int)) (Function f [ns] (Block)))"},
    {"class C { internal var a = 1, b: Number }",
     "(Class C (Var [internal] (Binding a - 1) (Binding b Number)))"},
    {"class C { static var n = 0; n++ }", "(Class C (Var [static] (Binding n - 0)) (Expr (post++ n)))"},
    {"interface I extends J, K { function m(): void; function get p(): int }",
     "(Interface I (extends J K) (Function m (Returns void)) (Function p get (Returns int)))"},
    {"[M(k = \"v\", \"w\", n = 1)] class C {}", "(Class C (Metadata M k=\"v\" \"w\" n=\"1\"))"},
    {"class C { [Marker] [Doc(name=\"e\")] public var x }",
     "(Class C (Var [public] (Binding x) (Metadata Marker) (Metadata Doc name=\"e\")))"},
    {"[1, 2].length", "(Expr (. (Array 1 2) length))"},
    {"[a] + b", "(Expr (+ (Array a) b))"},
    {"namespace ns = \"u\"", "(Namespace ns \"u\")"},
    {"public namespace ns", "(Namespace ns [public])"},
    {"const K: uint = 0xFF", "(Const (Binding K uint 0xFF))"},
    {"var v: Vector.<Vector.<int>>= null", "(Var (Binding v Vector.<Vector.<int>> null))"},
    {"var v: Vector.<*>", "(Var (Binding v Vector.<*>))"},
    {"function f(a, b: String = \"x\", ...rest): Number {}",
     "(Function f (Param a) (Param b String \"x\") (Rest rest) (Returns Number) (Block))"},
    {"function f() { function g() {} var x = function () {} }",
     "(Function f (Block (Function g (Block)) (Var (Binding x - (FunctionExpr (Block))))))"},
    {"static = 1; dynamic(2)", "(Expr (= static 1)) (Expr (Call dynamic 2))"},
    {"var get = 1, set = get, each = 2, namespace = 3",
     "(Var (Binding get - 1) (Binding set - get) (Binding each - 2) (Binding namespace - 3))"},
};

void checkShapes(const ShapeCase* begin, const ShapeCase* end) {
    for (const ShapeCase* c = begin; c != end; c++) {
        test::Parsed p(c->source);
        EXPECT_EQ(p.errors(), "") << c->source;
        EXPECT_EQ(test::shape(p.file.program), c->shape) << c->source;
    }
}

TEST(ParserShape, Expressions) {
    checkShapes(std::begin(kExpressions), std::end(kExpressions));
}
TEST(ParserShape, Statements) {
    checkShapes(std::begin(kStatements), std::end(kStatements));
}
TEST(ParserShape, Definitions) {
    checkShapes(std::begin(kDefinitions), std::end(kDefinitions));
}

TEST(ParserShape, ConstructorIsLinkedToItsClass) {
    test::Parsed p("class C { static function C() {} function get C() {} function C() {} }");
    ASSERT_EQ(p.errors(), "");
    auto* c = cast<ClassDecl>(p.file.program->body[0]);
    ASSERT_NE(c->constructor, nullptr);
    EXPECT_EQ(c->constructor, c->body[2]);
    EXPECT_FALSE(cast<FunctionDecl>(c->body[0])->isConstructor);
    EXPECT_FALSE(cast<FunctionDecl>(c->body[1])->isConstructor);
}

// Positions of a few nodes, checked against the text by hand.
TEST(ParserShape, NodesCarryExactPositions) {
    test::Parsed p("package p {\n\tpublic class C {\n\t\tvar é = \"x\" + yy;\n\t}\n}\n");
    ASSERT_EQ(p.errors(), "");
    auto* pkg = cast<PackageDecl>(p.file.program->body[0]);
    auto* cls = cast<ClassDecl>(pkg->body[0]);
    EXPECT_EQ(cls->loc.line, 2u);
    EXPECT_EQ(cls->loc.column, 2u); // at "public": a definition starts at its attributes
    EXPECT_EQ(cls->nameLoc.line, 2u);
    EXPECT_EQ(cls->nameLoc.column, 15u);
    EXPECT_EQ(p.sources.text(p.id).substr(cls->loc.offset, cls->endOffset - cls->loc.offset),
              "public class C {\n\t\tvar é = \"x\" + yy;\n\t}");
    auto* var = cast<VarDecl>(cls->body[0]);
    auto* add = cast<BinaryExpr>(var->bindings[0]->init);
    EXPECT_EQ(add->loc.line, 3u);
    EXPECT_EQ(add->loc.column, 11u); // "é" is one character of two bytes
    EXPECT_EQ(add->loc.offset, 41u);
    EXPECT_EQ(add->rhs->loc.column, 17u);
    EXPECT_EQ(add->rhs->endOffset - add->rhs->loc.offset, 2u);
    EXPECT_EQ(add->loc.file, p.id);
}

} // namespace
} // namespace qlc
