// Semantic errors, each at the position of the construct at fault.
#include "tools/qlc/gen/tests/GenSupport.h"

namespace qlc::test {
namespace {

struct ErrorCase {
    const char* source;
    const char* error; // "line:column: message"
};

TEST(SemanticErrors, ReportedAtTheirPositions) {
    const ErrorCase cases[] = {
        {"package p {\n  public var x:\n    Foo;\n}\n", "3:5: unknown type 'Foo'"},
        {"package p {\n  public function f(a:\n    a.b.C): void {}\n}\n", "3:5: unknown type 'a.b.C'"},
        {"package p {\n  public class A {\n    public var v: int;\n    public function v(): void {}\n  "
         "}\n}\n",
         "4:21: duplicate definition of 'v'"},
        {"package p {\n  public function g(): void {}\n  public var g: int;\n}\n",
         "3:14: duplicate definition of 'g'"},
        {"package p {\n  public class A {}\n  public class A {}\n}\n", "3:16: duplicate definition of 'A'"},
        {"package p {\n  public class A {\n    override public function m(): void {}\n  }\n}\n",
         "3:30: 'm' is marked 'override' but no base class has a method of that name"},
        {"package p {\n  public class A { public function m(): void {} }\n  public class B extends A {\n"
         "    public function m(): void {}\n  }\n}\n",
         "4:21: 'm' overrides a method of class 'A' and must be marked 'override'"},
        {"package p {\n  public class A { public final function m(): void {} }\n  public class B extends A "
         "{\n"
         "    override public function m(): void {}\n  }\n}\n",
         "4:30: 'm' cannot override the final method of class 'A'"},
        {"package p {\n  public function f(a: int, b: int = 0): void {}\n  public function g(): void {\n"
         "    f(1, 2, 3);\n  }\n}\n",
         "4:5: wrong number of arguments to 'f': expected 1 to 2, got 3"},
        {"package p {\n  public class A {\n    public function m(x: int): int { return x; }\n"
         "    public function n(o: A): int { return o.m(); }\n  }\n}\n",
         "4:43: wrong number of arguments to 'm': expected 1, got 0"},
        {"package p {\n  public class A { public function A(x: int) {} }\n  public var a: A = new A();\n}\n",
         "3:21: wrong number of arguments to the constructor of 'A': expected 1, got 0"},
        {"package p {\n  public class A { public function A(x: int, ...r) {} }\n"
         "  public class B extends A { public function B() { super(); } }\n}\n",
         "3:52: wrong number of arguments to the constructor of 'A': expected at least 1, got 0"},
        {"package p {\n  public class A { public function A(x: int) {} }\n  public class B extends A {}\n}\n",
         "3:16: wrong number of arguments to the constructor of 'A': expected 1, got 0"},
        {"package p {\n  public final class A {}\n  public class B extends\n    A {}\n}\n",
         "4:5: class 'B' cannot extend final class 'A'"},
        {"package p {\n  public interface I {}\n  public class B extends\n    I {}\n}\n",
         "4:5: class 'B' cannot extend interface 'I'"},
        {"package p {\n  public class A {}\n  public class B implements\n    A {}\n}\n",
         "4:5: 'A' is not an interface"},
        {"package p {\n  public function f(a: int =\n    g()): void {}\n  public function g(): int { return "
         "1; }\n}\n",
         "3:5: the default value of 'a' must be a constant"},
        {"package p {\n  public function f(a: int =\n    'text'): void {}\n}\n",
         "3:5: the default value of 'a' does not suit its type"},
        {"package p {\n  public function f(): void {\n    while (true) {}\n    break;\n  }\n}\n",
         "4:5: 'break' outside a loop or switch"},
        {"package p {\n  public function f(): void {\n    for (;;) { continue nowhere; }\n  }\n}\n",
         "3:16: unknown label 'nowhere'"},
        {"package p {\n  public function f(): void {\n    return\n      1;\n  }\n}\n", ""},
        {"package p {\n  public function f(): void {\n    return 1;\n  }\n}\n",
         "3:12: a function whose result is void returns no value"},
        {"package p {\n  public class A {\n    public function m(): void {}\n    public function n(): void { "
         "m = null; }\n"
         "  }\n}\n",
         "4:33: cannot assign to 'm'"},
        {"package p {\n  [API(\"12\")]\n  public function f(): void {}\n}\n",
         "2:3: API version '12' is not one of 660 to 694"},
        {"package p {\n  public class A { public function m(): void; }\n}\n",
         "2:36: function 'm' has no body"},
        {"package p {\n  public class A extends B {}\n  public class B extends\n    A {}\n}\n",
         "4:5: class 'B' inherits from itself"},
        {"package p {\n  public interface I extends J {}\n  public interface J extends\n    I {}\n}\n",
         "2:20: interface 'I' inherits from itself"},
        {"package p {\n  public interface I { function m(a: int): void; }\n  public interface J extends I { "
         "function get v(): int; }\n"
         "  public class C implements J { public function m(a: int): void {} }\n}\n",
         "4:16: class 'C' does not implement the getter 'v' of interface 'J'"},
        {"package p {\n  public interface I { function m(a: int): void; }\n"
         "  public class C implements I { public function m(): void {} }\n}\n",
         "3:16: class 'C' implements the method 'm' of interface 'I' with other parameters"},
        {"package p {\n  public class A {\n    public function get v(): int { return 1; }\n"
         "    public function m(o: A): void { o.v = 2; }\n  }\n}\n",
         "4:39: 'v' is read-only: it has a getter but no setter"},
        {"package p {\n  public class A {\n    public function get v(): int { return 1; }\n"
         "    public function set v(x: int): void {}\n    public function m(): void { v = 2; v += 1; }\n  "
         "}\n}\n",
         ""},
        {"package p {\n  import q.Missing;\n}\n", "2:3: definition 'q.Missing' could not be found"},
        {"package p {\n  import nowhere.*;\n}\n", "2:3: package 'nowhere' could not be found"},
        {"package p {\n  public const K: int = 1;\n  public function f(): void {\n    K = 2;\n  }\n}\n",
         "4:5: 'K' is a constant and is written only by its initialiser"},
        {"package p {\n  public class A {\n    public const c: int;\n    public function A() { c = 1; }\n"
         "    public function m(): void { c = 2; }\n  }\n}\n",
         "5:33: 'c' is a constant and is written only by its initialiser"},
        {"package p {\n  public function f(): void {\n    super.g();\n  }\n}\n",
         "3:5: 'super' needs a method of a class with a base class"},
        {"package p {\n  public interface I {}\n  public var i: Object = new I();\n}\n",
         "3:26: interface 'I' cannot be instantiated"},
        {"package p {\n  public class A {\n    [direct] public static function s(): void {}\n  }\n}\n",
         "3:5: '[direct]' applies only to instance methods of a class"},
        {"package p {\n  [direct] public function f(): void {}\n}\n",
         "2:3: '[direct]' applies only to instance methods of a class"},
        {"package p {\n  public class A {\n    public function n(): void { m(); }\n"
         "    [direct] public function m(): void {}\n  }\n}\n",
         "3:33: the direct call of 'm' must come after its definition"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        Compiled r = compile(c.source);
        if (!*c.error) {
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
            continue;
        }
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors.front(), c.error);
        EXPECT_FALSE(r.block); // nothing is written after an error
    }
}

TEST(SemanticErrors, SeveralInOneRun) {
    Compiled r = compile("package p {\n  public var a: Nope;\n  public var b: AlsoNope;\n}\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "2:17: unknown type 'Nope'");
    EXPECT_EQ(r.errors[1], "3:17: unknown type 'AlsoNope'");
}

TEST(SemanticErrors, ImportedSignaturesAreChecked) {
    Compiled lib = compile("package lib { public class L { public function L(a: int) {} public function m(x: "
                           "String): void {} } }");
    ASSERT_TRUE(lib.block);
    Compiled r = compileSources({{"use.ql", "package u {\n  import lib.L;\n  public function f(l: L): void "
                                            "{\n    l.m();\n    new L(1, 2);\n  }\n}\n"}},
                                {lib.bytes});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "4:5: wrong number of arguments to 'm': expected 1, got 0");
    EXPECT_EQ(r.errors[1], "5:5: wrong number of arguments to the constructor of 'L': expected 1, got 2");
}

} // namespace
} // namespace qlc::test
