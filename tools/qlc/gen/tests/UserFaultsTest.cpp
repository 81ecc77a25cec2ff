// Programs a new user writes: script variables declared inside statements,
// overrides the VM would refuse, definitions repeated in one scope, source
// bytes that are not UTF-8, class constants as default values, deep nesting.
// Each accepted program's block also goes through the VM in
// qlc_vm_blocks_tests.
#include "tools/qlc/gen/tests/GenSupport.h"

namespace qlc::test {
namespace {

const qbc::Trait* traitNamed(const qbc::Block& b, const std::vector<qbc::Trait>& traits,
                             const std::string& name) {
    for (const qbc::Trait& t : traits)
        if (b.multiname(t.name).name && b.string(b.multiname(t.name).name) == name) return &t;
    return nullptr;
}

TEST(UserFaults, ScriptVariablesInStatementsAreScriptVariables) {
    // Declared in a for, a for each, an if and a try at script level, and in
    // a package's statements: traits of the script, reached by the script's
    // own functions, and no locals of its initialiser.
    Compiled c = compile("for (var i: int = 0; i < 3; i++) {}\n"
                         "for each (var v in [1, 2]) {}\n"
                         "if (i > 0) { var s: String = 'x'; }\n"
                         "try { var t = 1; } catch (e) {}\n"
                         "for (var k in {a: 1}) { var i: int; }\n"
                         "while (i < 5) { const c: int = 4; i += c; }\n"
                         "function f(): String { return s + i + t + v + k + c; }\n"
                         "package p { if (true) { var inPackage: int = 2; } }\n");
    ASSERT_TRUE(c.errors.empty()) << c.errors.front();
    ASSERT_TRUE(c.block);
    const qbc::Script& script = c.block->scripts.back();
    for (const char* name : {"i", "v", "s", "t", "k", "c", "inPackage"}) {
        const qbc::Trait* t = traitNamed(*c.block, script.traits, name);
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->kind, std::string(name) == "c" ? qbc::TraitKind::Const : qbc::TraitKind::Slot) << name;
        // Set where the statement runs, not given a value by the trait.
        EXPECT_EQ(t->valueKind, 0) << name;
    }
    EXPECT_EQ(multinameText(*c.block, traitNamed(*c.block, script.traits, "i")->typeName), "22:::int");
    const qbc::MethodBody* init = nullptr;
    for (const qbc::MethodBody& b : c.block->bodies)
        if (b.method == script.init) init = &b;
    ASSERT_TRUE(init);
    // The receiver and the loop's temporaries only: no register per variable.
    std::string ops = opcodes(*init);
    EXPECT_NE(ops.find("setproperty"), std::string::npos);
    const qbc::MethodBody* f = bodyNamed(*c.block, "f");
    ASSERT_TRUE(f);
    EXPECT_EQ(opcodes(*f).find("getlocal1"), std::string::npos);
    EXPECT_EQ(checkBodies(*c.block), "");

    // A repeated variable keeps one trait and assigns where it stands.
    Compiled twice = compile("var n: int = 1;\nif (n) { var n: int = 2; }\nvar n: int = 3;\n");
    ASSERT_TRUE(twice.errors.empty()) << twice.errors.front();
    int count = 0;
    for (const qbc::Trait& t : twice.block->scripts.back().traits)
        count += twice.block->string(twice.block->multiname(t.name).name) == "n";
    EXPECT_EQ(count, 1);
}

TEST(UserFaults, FaultsReportedAtTheirPositions) {
    struct Case {
        const char* source;
        const char* error; // the first, "line:column: message"; "" for none
    };
    const Case cases[] = {
        // Overrides that the VM's reader or verifier refuses.
        {"package p {\n  public class A { public function m(): int { return 1; } }\n"
         "  public class B extends A { override public function m(): Number { return 1; } }\n}\n",
         "3:55: 'm' overrides the method of class 'A' with another result type ('Number' for 'int')"},
        {"package p {\n  public class A { public function m(a: int): void {} }\n"
         "  public class B extends A { override public function m(a: String): void {} }\n}\n",
         "3:55: 'm' overrides the method of class 'A' with another type for parameter 1 ('String' for "
         "'int')"},
        {"package p {\n  public class A { public function m(a: int = 1): void {} }\n"
         "  public class B extends A { override public function m(a: int): void {} }\n}\n",
         "3:55: 'm' overrides the method of class 'A' with another number of optional parameters (0 for 1)"},
        {"package p {\n  public class A { public function m(a: int): void {} }\n"
         "  public class B extends A { override public function m(a: int = 2): void {} }\n}\n",
         "3:55: 'm' overrides the method of class 'A' with another number of optional parameters (1 for 0)"},
        {"package p {\n  public class A { public function get v(): int { return 1; } }\n"
         "  public class B extends A { override public function get v(): String { return ''; } }\n}\n",
         "3:59: 'v' overrides the getter of class 'A' with another result type ('String' for 'int')"},
        {"package p {\n  public class A { public function set v(x: int): void {} }\n"
         "  public class B extends A { override public function set v(x: uint): void {} }\n}\n",
         "3:59: 'v' overrides the setter of class 'A' with another type for parameter 1 ('uint' for 'int')"},
        {"package p {\n  public interface I { function m(): int; }\n"
         "  public class C implements I { public function m(): String { return ''; } }\n}\n",
         "3:16: class 'C' implements the method 'm' of interface 'I' with another result type ('String' for "
         "'int')"},
        {"package p {\n  public class A { public var v: int; }\n"
         "  public class B extends A { public function v(): void {} }\n}\n",
         "3:46: 'v' conflicts with the variable 'v' of class 'A'"},
        {"package p {\n  public class A { public const v: int = 1; }\n"
         "  public class B extends A { override public function get v(): int { return 2; } }\n}\n",
         "3:59: 'v' conflicts with the constant 'v' of class 'A'"},
        {"package p {\n  public class A { protected function m(): void {} }\n"
         "  public class B extends A { override public function m(): void {} }\n}\n",
         "3:55: 'm' overrides the protected method of class 'A' and must be protected too"},
        {"package p {\n  public class A { public function m(a: int, b: * = null): * { return a; } }\n"
         "  public class B extends A { override public function m(a: int, b: * = 1): * { return b; } }\n}\n",
         ""},
        // Definitions twice in one scope.
        {"function f(a: int,\n           a: String): void {}\n", "2:12: duplicate parameter 'a'"},
        {"function f(a: int): void {\n  var a: String;\n}\n",
         "2:7: 'a' is declared again with another type ('String' for 'int')"},
        {"function f(): void {\n  var x: int;\n  if (x) { var x: String; }\n}\n",
         "3:16: 'x' is declared again with another type ('String' for 'int')"},
        {"function f(): void {\n  var x: int;\n  for (var x: int = 0; x < 2; x++) {}\n}\n", ""},
        {"var y: int;\nif (y) { var y; }\n", "2:14: 'y' is declared again with another type ('*' for 'int')"},
        {"package p { public var z: int;\n  var z: int; }\n", ""},
        {"package p { public class C { public var w: int;\n  public var w: String; } }\n",
         "2:14: duplicate definition of 'w'"},
        // Class constants as default values, like package constants.
        {"package p {\n  public class A {\n    public static const K: int = 3;\n"
         "    public static const L: String = 'l';\n"
         "    public function m(a: int = K, b: int = A.K + 1, c: String = L): void {}\n  }\n}\n",
         ""},
        {"package p {\n  public class A { public static const K: int = 3; }\n"
         "  public class B extends A { public function m(a: int = K): void {} }\n}\n",
         ""},
        {"package p {\n  public class A {\n    public static var V: int = 3;\n"
         "    public function m(a: int =\n      V): void {}\n  }\n}\n",
         "5:7: the default value of 'a' must be a constant"},
        {"package p {\n  public class A {\n    public static const S: String = 's';\n"
         "    public function m(a: int =\n      S): void {}\n  }\n}\n",
         "5:7: the default value of 'a' does not suit its type"},
        // Bytes that are not UTF-8, wherever they stand.
        {"var s: String = \"a\xff\";\n", "1:19: invalid UTF-8 in the source text"},
        {"var \xc3x: int;\n", "1:5: invalid UTF-8 in the source text"},
        {"var r = /a\xed\xa0\x80/;\n", "1:11: invalid UTF-8 in the source text"},
        {"var x = <a b=\"\xc0\xaf\">\xf8</a>;\n", "1:15: invalid UTF-8 in the source text"},
        {"// \xe2\x82\n", "1:4: invalid UTF-8 in the source text"},
        {"var ok: String = \"\xe2\x82\xac \xf0\x9f\x98\x80\";\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Compiled r = compile(c.source);
        if (!*c.error) {
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
            EXPECT_TRUE(r.block);
            continue;
        }
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors.front(), c.error);
        EXPECT_FALSE(r.block);
    }
}

TEST(UserFaults, ClassConstantDefaultsAreTheirValues) {
    Compiled c = compile("package p { public class A { public static const K: int = 3;\n"
                         "  public function m(a: int = K * 2, b: String = A.N): void {}\n"
                         "  public static const N: String = 'n'; } }\n");
    ASSERT_TRUE(c.errors.empty()) << c.errors.front();
    const qbc::MethodInfo* m = nullptr;
    for (const qbc::MethodInfo& mi : c.block->methods)
        if (mi.name && c.block->string(mi.name) == "A/m") m = &mi;
    ASSERT_TRUE(m);
    ASSERT_EQ(m->options.size(), 2u);
    EXPECT_EQ(m->options[0].kind, qbc::valuekind::Int);
    EXPECT_EQ(c.block->ints.at(m->options[0].index - 1), 6); // pool entries count from 1
    EXPECT_EQ(m->options[1].kind, qbc::valuekind::Utf8);
    EXPECT_EQ(c.block->string(m->options[1].index), "n");
}

TEST(UserFaults, DeepNestingCompiles) {
    // 500 levels of each construct compile into blocks that walk cleanly.
    struct Deep {
        const char* prefix;
        const char* open;
        const char* close;
    };
    const Deep deep[] = {
        {"var x = ", "(", ")"},
        {"var x = ", "[", "]"},
        {"", "{", "}"},
        {"var x = ", "{a:", "}"},
        {"var a = 1;\n", "if (a) ", ""},
        {"var x = ", "- ", ""},
        {"function f(...r): int { return 0; }\n", "f(", ")"},
        {"var x = ", "<a>{", "}</a>"},
        {"", "function f() {", "}"},
        {"var x = ", "function () { return ", "}"},
        {"var a, b;\nvar x = ", "a ? b : ", ""},
        {"var a = 1;\n", "while (a) { a--; ", "}"},
        {"", "try {", "} finally {}"},
        {"", "for (;;) { break; ", "}"},
    };
    for (const Deep& d : deep) {
        SCOPED_TRACE(d.open);
        std::string src = d.prefix;
        for (int i = 0; i < 500; i++) src += d.open;
        src += "1";
        for (int i = 0; i < 500; i++) src += d.close;
        Compiled c = compile(src + "\n");
        ASSERT_TRUE(c.errors.empty()) << c.errors.front();
        ASSERT_TRUE(c.block);
        EXPECT_EQ(checkBodies(*c.block), "");
    }
}

} // namespace
} // namespace qlc::test
