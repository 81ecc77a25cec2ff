// Declarations and the traits, flags, metadata, optional values and
// namespaces they produce in the block.
#include <cmath>
#include <cstdint>

#include "tools/qlc/gen/tests/GenSupport.h"

namespace qlc::test {
namespace {

const qbc::Trait* traitNamed(const qbc::Block& b, const std::vector<qbc::Trait>& traits,
                             const std::string& name) {
    for (const qbc::Trait& t : traits) {
        const qbc::Multiname& m = b.multiname(t.name);
        if (m.name && b.string(m.name) == name) return &t;
    }
    return nullptr;
}

std::string traitNs(const qbc::Block& b, const qbc::Trait& t) {
    std::string s = multinameText(b, t.name);
    return s.substr(0, s.rfind("::"));
}

struct TraitCase {
    const char* source;
    const char* where; // "script", "instance" or "static" (of class 0)
    const char* name;
    qbc::TraitKind kind;
    const char* ns;     // kind:uri of the trait's namespace
    uint8_t attributes; // traitattr bits
    const char* type;   // slots: the type's text
    uint8_t valueKind;  // slots: 0 for the type's default
};

TEST(Declarations, TraitsByTable) {
    const TraitCase cases[] = {
        {"package a.b { public var v: int = 5; }", "script", "v", qbc::TraitKind::Slot, "22:a.b", 0,
         "22:::int", qbc::valuekind::Int},
        {"package a.b { var v: String = 'x'; }", "script", "v", qbc::TraitKind::Slot, "23:a.b", 0,
         "22:::String", qbc::valuekind::Utf8},
        {"package { public const K: Number = 1 / 0; }", "script", "K", qbc::TraitKind::Const, "22:", 0,
         "22:::Number", qbc::valuekind::Double},
        {"package { public const F: uint = 1 | 4; }", "script", "F", qbc::TraitKind::Const, "22:", 0,
         "22:::uint", qbc::valuekind::UInt},
        {"package { public var o: Object = null; }", "script", "o", qbc::TraitKind::Slot, "22:", 0,
         "22:::Object", qbc::valuekind::Null},
        {"package { public var later: Array = [1]; }", "script", "later", qbc::TraitKind::Slot, "22:", 0,
         "22:::Array", 0},
        {"package p { public namespace ns = 'http://x'; }", "script", "ns", qbc::TraitKind::Const, "22:p", 0,
         "22:::Namespace", qbc::nskind::Namespace},
        {"package p { public function f(): void {} }", "script", "f", qbc::TraitKind::Method, "22:p", 0, "",
         0},
        {"package p { public class C { private var x: Boolean = true; } }", "instance", "x",
         qbc::TraitKind::Slot, "5:p:C", 0, "22:::Boolean", qbc::valuekind::True},
        {"package p { public class C { protected static var s: int; } }", "static", "s", qbc::TraitKind::Slot,
         "26:p:C", 0, "22:::int", 0},
        {"package p { public class C { protected function m(): void {} } }", "instance", "m",
         qbc::TraitKind::Method, "24:p:C", 0, "", 0},
        {"package p { public class C { public final function m(): void {} } }", "instance", "m",
         qbc::TraitKind::Method, "22:", qbc::traitattr::Final, "", 0},
        {"package p { public class B { public function m(): void {} } public class C extends B "
         "{ override public function m(): void {} } }",
         "instance1", "m", qbc::TraitKind::Method, "22:", qbc::traitattr::Override, "", 0},
        {"package p { public class C { public function get g(): int { return 1; } } }", "instance", "g",
         qbc::TraitKind::Getter, "22:", 0, "", 0},
        {"package p { public class C { public function set g(v: int): void {} } }", "instance", "g",
         qbc::TraitKind::Setter, "22:", 0, "", 0},
        {"package p { public namespace u = 'urn:u'; public class C { u var z: *; } }", "instance", "z",
         qbc::TraitKind::Slot, "8:urn:u", 0, "*", 0},
        {"package p { public class C { public var v: Vector.<String>; } }", "instance", "v",
         qbc::TraitKind::Slot, "22:", 0, "22:__QL3__.vec::Vector.<22:::String>", 0},
        {"package p { internal class C {} }", "script", "C", qbc::TraitKind::Class, "23:p", 0, "", 0},
    };
    for (const TraitCase& c : cases) {
        SCOPED_TRACE(c.source);
        Compiled r = compile(c.source);
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        const qbc::Block& b = *r.block;
        std::string where = c.where;
        const std::vector<qbc::Trait>& list = where == "script"      ? b.scripts.back().traits
                                              : where == "instance"  ? b.instances.at(0).traits
                                              : where == "instance1" ? b.instances.at(1).traits
                                                                     : b.classes.at(0).traits;
        const qbc::Trait* t = traitNamed(b, list, c.name);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(traitNs(b, *t), c.ns);
        EXPECT_EQ(t->attributes & ~qbc::traitattr::Metadata, c.attributes);
        if (c.kind == qbc::TraitKind::Slot || c.kind == qbc::TraitKind::Const) {
            EXPECT_EQ(multinameText(b, t->typeName), c.type);
            EXPECT_EQ(t->valueIndex ? t->valueKind : 0, c.valueKind);
        }
        EXPECT_EQ(checkBodies(b), "");
    }
}

TEST(Declarations, ClassRecords) {
    Compiled r = compile("package p {\n"
                         "  public interface I { function f(a: int): void; }\n"
                         "  public dynamic class B implements I { public function f(a: int): void {} }\n"
                         "  public final class C extends B {}\n"
                         "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    ASSERT_EQ(b.instances.size(), 3u);
    // Bases and interfaces come before the classes that use them.
    EXPECT_EQ(multinameText(b, b.instances[0].name), "22:p::I");
    EXPECT_EQ(b.instances[0].flags & qbc::instanceflag::Interface, qbc::instanceflag::Interface);
    EXPECT_EQ(b.instances[0].superName, 0u);
    EXPECT_EQ(b.instances[1].flags & qbc::instanceflag::Sealed, 0); // dynamic
    ASSERT_EQ(b.instances[1].interfaces.size(), 1u);
    EXPECT_EQ(multinameText(b, b.instances[1].interfaces[0]), "22:p::I");
    EXPECT_EQ(multinameText(b, b.instances[2].superName), "22:p::B");
    EXPECT_EQ(b.instances[2].flags & (qbc::instanceflag::Final | qbc::instanceflag::Sealed),
              qbc::instanceflag::Final | qbc::instanceflag::Sealed);
    // The interface's methods and constructor have no bodies.
    for (const qbc::MethodBody& body : b.bodies) {
        EXPECT_NE(body.method, b.instances[0].iinit);
        for (const qbc::Trait& t : b.instances[0].traits) EXPECT_NE(body.method, t.index);
    }
    // Scope depths: the class initialiser runs with the global object and
    // Object's class on the scope chain, methods with the class too.
    const qbc::MethodBody* cinit = nullptr;
    for (const qbc::MethodBody& body : b.bodies)
        if (body.method == b.classes[2].cinit) cinit = &body;
    ASSERT_TRUE(cinit);
    EXPECT_EQ(cinit->initScopeDepth, 3u); // global, Object, B
    const qbc::MethodBody* f = bodyNamed(b, "B/f");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->initScopeDepth, 3u); // global, Object, B's class
    EXPECT_EQ(f->maxScopeDepth, 4u);
    // The script creates the classes with their bases on the scope stack.
    const qbc::MethodBody* init = bodyNamed(b, "");
    ASSERT_TRUE(init);
    EXPECT_NE(opcodes(*init).find("getscopeobject getlex pushscope getlex pushscope getlex newclass popscope "
                                  "popscope initproperty"),
              std::string::npos)
        << opcodes(*init);
}

TEST(Declarations, MethodSignatures) {
    Compiled r = compile(
        "package p {\n"
        "  public function f(a: int, b: String = 'x', c: Number = -2.5, d: * = undefined, e: Boolean = true,"
        " g: Object = null, ...rest): Number { return a; }\n"
        "  public native function n(x: uint = 7): void;\n"
        "  public function args(): int { return arguments.length; }\n"
        "  public function act(): Function { var v: int = 1; return function (): int { return v; }; }\n"
        "  public function dx(): void { default xml namespace = 'urn:x'; }\n"
        "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    auto method = [&](const std::string& name) -> const qbc::MethodInfo& {
        for (const qbc::MethodInfo& m : b.methods)
            if (m.name && b.string(m.name) == name) return m;
        ADD_FAILURE() << name;
        return b.methods.front();
    };
    const qbc::MethodInfo& f = method("f");
    EXPECT_EQ(f.paramTypes.size(), 6u);
    EXPECT_EQ(multinameText(b, f.returnType), "22:::Number");
    EXPECT_EQ(f.flags & (qbc::methodflag::HasOptional | qbc::methodflag::NeedRest),
              qbc::methodflag::HasOptional | qbc::methodflag::NeedRest);
    ASSERT_EQ(f.options.size(), 5u);
    EXPECT_EQ(f.options[0].kind, qbc::valuekind::Utf8);
    EXPECT_EQ(b.string(f.options[0].index), "x");
    EXPECT_EQ(f.options[1].kind, qbc::valuekind::Double);
    EXPECT_EQ(b.doubles.at(f.options[1].index - 1), -2.5);
    EXPECT_EQ(f.options[2].index, 0u); // undefined: the type's default
    EXPECT_EQ(f.options[3].kind, qbc::valuekind::True);
    EXPECT_EQ(f.options[4].kind, qbc::valuekind::Null);
    const qbc::MethodInfo& n = method("n");
    EXPECT_EQ(n.flags & qbc::methodflag::Native, qbc::methodflag::Native);
    ASSERT_EQ(n.options.size(), 1u);
    EXPECT_EQ(n.options[0].kind, qbc::valuekind::UInt);
    EXPECT_EQ(method("args").flags & qbc::methodflag::NeedArguments, qbc::methodflag::NeedArguments);
    EXPECT_EQ(method("act").flags & qbc::methodflag::NeedActivation, qbc::methodflag::NeedActivation);
    EXPECT_EQ(method("dx").flags & qbc::methodflag::SetDxns, qbc::methodflag::SetDxns);
    for (const qbc::MethodBody& body : b.bodies) EXPECT_NE(b.string(b.methods[body.method].name), "n");
    // A package function's scope chain is empty: it pushes its receiver.
    const qbc::MethodBody* fb = bodyNamed(b, "f");
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->initScopeDepth, 0u);
    EXPECT_EQ(fb->maxScopeDepth, 1u);
    EXPECT_EQ(checkBodies(b), "");
}

// Constants of an imported block stand where a constant is needed, with the
// value that block stores: parameter defaults and the importer's own constants.
TEST(Declarations, ImportedConstantsAsDefaults) {
    Compiled lib = compile("package lib {\n"
                           "  public class L {\n"
                           "    public static const NEG: Number = -1 / 0;\n"
                           "    public static const BIG: uint = 4294967295;\n"
                           "    public static const LOW: int = -2147483648;\n"
                           "    public static const TEXT: String = 'lib';\n"
                           "    public static const ON: Boolean = true;\n"
                           "    public static const MADE: Number = made();\n"
                           "    static function made(): Number { return 1; }\n"
                           "  }\n"
                           "}\n");
    ASSERT_TRUE(lib.errors.empty()) << lib.errors.front();
    Compiled r = compileSources(
        {{"use.ql",
          "package u {\n"
          "  import lib.L;\n"
          "  public const HALF: Number = L.NEG / 2;\n"
          "  public function f(a: Number = L.NEG, b: uint = L.BIG, c: int = L.LOW, d: String = L.TEXT,"
          " e: Boolean = L.ON, g: Number = HALF): void {}\n"
          "}\n"}},
        {lib.bytes});
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    const qbc::MethodInfo* f = nullptr;
    for (const qbc::MethodInfo& m : b.methods)
        if (m.name && b.string(m.name) == "f") f = &m;
    ASSERT_TRUE(f);
    ASSERT_EQ(f->options.size(), 6u);
    EXPECT_EQ(f->options[0].kind, qbc::valuekind::Double);
    EXPECT_EQ(b.doubles.at(f->options[0].index - 1), -INFINITY);
    EXPECT_EQ(f->options[1].kind, qbc::valuekind::UInt);
    EXPECT_EQ(b.uints.at(f->options[1].index - 1), 4294967295u);
    EXPECT_EQ(f->options[2].kind, qbc::valuekind::Int);
    EXPECT_EQ(b.ints.at(f->options[2].index - 1), INT32_MIN);
    EXPECT_EQ(f->options[3].kind, qbc::valuekind::Utf8);
    EXPECT_EQ(b.string(f->options[3].index), "lib");
    EXPECT_EQ(f->options[4].kind, qbc::valuekind::True);
    EXPECT_EQ(f->options[5].kind, qbc::valuekind::Double);
    EXPECT_EQ(b.doubles.at(f->options[5].index - 1), -INFINITY);

    // A constant its block sets by code has no value to give.
    Compiled bad = compileSources(
        {{"bad.ql", "package u {\n  import lib.L;\n  public function g(a: Number = L.MADE): void {}\n}\n"}},
        {lib.bytes});
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0], "3:33: the default value of 'a' must be a constant");
}

// A script's own definitions shadow imported ones of the same name in their
// own (internal) namespace; one under the very name of an imported one, or a
// second one of the script's own, is an error.
TEST(Declarations, OwnDefinitionsBesideImportedOnes) {
    Compiled lib = compile("package {\n"
                           "  public function trace(...values): void {}\n"
                           "  public var level: int;\n"
                           "  public class Shape {}\n"
                           "}\n");
    ASSERT_TRUE(lib.errors.empty()) << lib.errors.front();
    const std::pair<const char*, const char*> cases[] = {
        {"var trace: Array = [];\ntrace.push(1);\n", ""},
        {"function trace(): int { return 1; }\nvar n: int = trace() + 1;\n", ""},
        {"class trace {}\nvar t: trace = new trace();\n", ""},
        {"var level: String = 'own';\nvar n: int = level.length;\n", ""},
        {"function Shape(): int { return 2; }\nvar n: int = Shape() * 2;\n", ""},
        {"class Shape { public var own: int; }\nvar n: int = new Shape().own;\n", ""},
        // The compiler's own builtin types stay the imported ones.
        {"class Array { public var own: int; }\nfunction f(...rest): int { return rest.length; }\n", ""},
        {"public var trace: Array;\n", "1:12: 'trace' is already defined by an imported block"},
        {"public function level(): void {}\n", "1:17: 'level' is already defined by an imported block"},
        {"public class Shape {}\n", "1:14: 'Shape' is already defined by an imported block"},
        {"var trace: Array;\nfunction trace(): void {}\n", "2:10: duplicate definition of 'trace'"},
        {"class Shape {}\nvar Shape: int;\n", "2:5: duplicate definition of 'Shape'"},
    };
    for (const auto& [source, error] : cases) {
        Compiled r = compileSources({{"own.ql", source}}, {lib.bytes});
        EXPECT_EQ(r.errors.empty() ? std::string() : r.errors.front(), error) << source;
    }
    // The code names the script's own variable, in its internal namespace,
    // not the imported public function.
    Compiled own = compileSources({{"own.ql", "var trace: Array = [];\ntrace.push(1);\n"}}, {lib.bytes});
    ASSERT_TRUE(own.errors.empty()) << own.errors.front();
    const qbc::Block& b = *own.block;
    const qbc::MethodBody* init = nullptr;
    for (const qbc::MethodBody& body : b.bodies)
        if (body.method == b.scripts.back().init) init = &body;
    ASSERT_TRUE(init);
    std::vector<std::string> names;
    for (const qbc::Instruction& in : instructions(*init))
        if (in.opcode == qvmplus::OP_getlex || in.opcode == qvmplus::OP_findpropstrict ||
            in.opcode == qvmplus::OP_findproperty || in.opcode == qvmplus::OP_getproperty) {
            const std::string text = multinameText(b, in.op1);
            if (text.ends_with("::trace")) names.push_back(text);
        }
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_EQ(n, std::to_string(qbc::nskind::PackageInternal) + ":::trace");
}

TEST(Declarations, MetadataAndApiVersions) {
    Compiled r = compile("package p {\n"
                         "  [native(cls=\"CClass\", instance=\"CObject\")] [Event(\"change\")]\n"
                         "  public class C {\n"
                         "    [API(\"680\")] public static const E: Number = 2.5;\n"
                         "    [API(\"694\")] public function m(): void {}\n"
                         "  }\n"
                         "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    const qbc::Trait* cls = traitNamed(b, b.scripts.back().traits, "C");
    ASSERT_TRUE(cls);
    ASSERT_EQ(cls->metadata.size(), 2u);
    const qbc::Metadata& md = b.metadata.at(cls->metadata[0]);
    EXPECT_EQ(b.string(md.name), "native");
    ASSERT_EQ(md.items.size(), 2u);
    EXPECT_EQ(b.string(md.items[0].key), "cls");
    EXPECT_EQ(b.string(md.items[0].value), "CClass");
    const qbc::Metadata& ev = b.metadata.at(cls->metadata[1]);
    ASSERT_EQ(ev.items.size(), 1u);
    EXPECT_EQ(ev.items[0].key, 0u); // an item without key
    // API versions mark the URI of the name's namespace: U+E294 + (N - 660).
    const qbc::Trait* e = traitNamed(b, b.classes[0].traits, "E");
    ASSERT_TRUE(e);
    EXPECT_EQ(traitNs(b, *e), "22:\xEE\x8A\xA8"); // U+E2A8: version 20
    const qbc::Trait* m = traitNamed(b, b.instances[0].traits, "m");
    ASSERT_TRUE(m);
    EXPECT_EQ(traitNs(b, *m), "22:\xEE\x8A\xB6"); // U+E2B6: version 34
    EXPECT_EQ(checkBodies(b), "");
}

} // namespace
} // namespace qlc::test
