// Statements and expressions: the properties of their code that matter to
// the verifier, checked on the decoded bodies and with the stack-effect
// walker (balanced joins, exact header numbers, handler ranges).
#include "tools/qasm/Assembler.h"
#include "tools/qlc/gen/tests/GenSupport.h"

namespace qlc::test {
namespace {

using namespace qvmplus;

// Compiles `body` as the body of f(a: int, o: Object, s: String): * and
// returns the block; f's body is bodyNamed(block, "f").
Compiled compileFunction(const std::string& body) {
    return compile(
        "package t { public function f(a: int, o: Object, s: String): * {\n" + body +
        "\n}\n public class Other { public static const K: int = 1; public function Other(n: int) {} }\n"
        " public function helper(n: int): int { return n; } }\n");
}

struct ShapeCase {
    const char* body;
    const char* contains; // opcodes that must appear in this order, adjacent
};

TEST(CodeShape, StatementsByTable) {
    const ShapeCase cases[] = {
        {"var i: int = 0; while (i < a) i++;", "jump label"},
        {"do { a--; } while (a > 0);", "label getlocal1"},
        {"for (var i: int = 0; i < 3; i++) { if (i == 1) continue; if (i == 2) break; }", "iftrue"},
        {"var n: int = 0; for (var k: String in o) n++;", "hasnext2 iftrue"},
        {"var t: Number = 0; for each (var v: Number in o) t += v;", "nextvalue convert_d"},
        {"for (o.last in [1, 2]) {}", "nextname"},
        {"switch (a) { case 1: return 'one'; case 2: case 3: return 'few'; default: return 'many'; }",
         "lookupswitch"},
        {"switch (s) { case 'x': a = 1; break; case o.y: a = 2; }", "ifstrictne"},
        {"switch (a) {}", "getlocal1 pop"},
        {"outer: for (var i: int = 0; i < 3; i++) for (var j: int = 0; j < 3; j++) { if (j) continue outer; "
         "break outer; }",
         "jump"},
        {"b: { if (a) break b; a = 2; }", "iffalse"},
        {"with (o) { x = y + 1; }", "pushwith"},
        {"for (;;) { with (o) { if (x) break; } }", "popscope jump"},
        {"try { a = 1; } catch (e: Error) { a = 2; }", "newcatch dup setlocal dup pushscope swap setslot"},
        {"try { throw o; } finally { a = 3; }", "throw"},
        {"try { return a; } catch (e) { return e; } finally { s = 'done'; }", "returnvalue"},
        {"while (a) { try { if (s) break; } finally { a = 0; } }", "jump"},
        {"var g: Function = function (x: int): int { return x + a; }; return g(1);", "newfunction"},
        {"function inner(): int { return a; } return inner();", "newactivation"},
        {"return o.(@id == '1').length();", "checkfilter"},
        {"default xml namespace = 'urn:x';", "dxnslate"},
        {"var x: XML = <a b={s}>{a}</a>; return x;", "esc_xattr"},
        {"return new <int>[1, 2, 3];", "applytype"},
        {"return {a: 1, 'b c': 2, 3: s};", "newobject"},
        {"return [1, , 3];", "pushundefined"},
        {"return a is int && o as Array || s instanceof Object;", "istype"},
        {"a += 2; a <<= 1; o.x ||= 5; o['k'] &&= s; return a++ + --a;", "increment"},
        {"return typeof o + (void 0) + (delete o.p) + (delete o[s]);", "deleteproperty"},
        {"return a > 0 ? 'pos' : a;", "coerce_a"},
        {"return int(s) + uint(s) + Number(s) + String(a).length + (Boolean(o) ? 1 : 0);", "convert_i"},
        {"return /a+b/g.test(s);", "constructprop"},
        {"return o.public::[s] + o.@*;", "pushnamespace"},
        {"var ns: Namespace = new Namespace('urn:n'); return o.ns::x + o..y + o.*;", "getdescendants"},
        {"return 1; while (a) { a--; }", "returnvalue"}, // dead code counts for nothing
        {"o.@handler(1);", "getproperty swap"},          // an attribute is read, then called
        {"return new t.Other(a) + t.helper(a) + t.Other.K;", "constructprop"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.body);
        Compiled r = compileFunction(c.body);
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(checkBodies(*r.block), "");
        const qbc::MethodBody* f = bodyNamed(*r.block, "f");
        ASSERT_TRUE(f);
        std::string ops = " " + opcodes(*f) + " ";
        EXPECT_NE(ops.find(std::string(" ") + c.contains + " "), std::string::npos) << ops;
    }
}

TEST(CodeShape, TheWalkerCatchesWhatTheVerifierWouldRefuse) {
    // The checks the structural tests rely on do fail on faulty bodies.
    const std::pair<const char*, const char*> cases[] = {
        {"  top:\n    pushtrue\n    iftrue top\n    returnvoid\n", "which is no label"},
        {"    pushtrue\n    iftrue l\n    pushbyte 1\n  l:\n    returnvoid\n", "unbalanced"},
        {"    getlocal0\n    pushscope\n    getscopeobject 1\n    pop\n    returnvoid\n",
         "beyond the scope depth"},
        {"    newcatch 0\n    pop\n    returnvoid\n", "does not exist"},
        {"    hasnext2 1 1\n    pop\n    returnvoid\n", "one register"},
        {"    popscope\n    returnvoid\n", "scope stack underflow"},
        {"    pushnull\n    lookupswitch a a\n  a:\n    returnvoid\n", "lookupswitch index is another type"},
        {"    pushtrue\n    iftrue b\n    pushbyte 0\n    jump c\n  b:\n    pushnull\n  c:\n    lookupswitch "
         "d d\n"
         "  d:\n    returnvoid\n",
         "not exactly int"},
        {"    pushnull\n    setlocal1\n    hasnext2 0 1\n    pop\n    returnvoid\n",
         "hasnext2 index register"},
        {"    pushnull\n    pushnull\n    newobject 1\n    pop\n    returnvoid\n", "a newobject name"},
        {"    getlocal0\n    pushnull\n    getproperty rtqname(\"x\")\n    pop\n    returnvoid\n",
         "the runtime namespace"},
    };
    for (const auto& [code, problem] : cases) {
        std::string text =
            std::string(".method @m\n  name \"m\"\n  .body\n  .local_count 2\n  .max_scope_depth 2\n") +
            code + ".end\n.script\n  init @m\n.end\n";
        qbc::Block b = qasm::Assembler::assembleBlock(text);
        qbc::CodeShape shape = qbc::CodeFlow::analyze(b, b.bodies.at(0));
        std::string found =
            shape.problem.empty() ? qbc::CodeFlow::checkExactTypes(b, b.bodies.at(0)) : shape.problem;
        EXPECT_NE(found.find(problem), std::string::npos) << code << " gave: " << found;
    }
}

TEST(CodeShape, HandlersCoverExactlyTheTryBlock) {
    Compiled r = compileFunction(
        "a = 0;\n"
        "try { a = 1; o.m(); } catch (e: Error) { a = 2; } catch (e) { a = 3; } finally { a = 4; }\n"
        "return a;");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::MethodBody* f = bodyNamed(*r.block, "f");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->exceptions.size(), 3u);
    // The try block runs from the first `a = 1` to the end of `o.m()`.
    std::vector<qbc::Instruction> code = instructions(*f);
    size_t tryStart = 0, tryEnd = 0;
    for (size_t i = 0; i < code.size(); i++)
        if (code[i].opcode == OP_pushbyte && code[i].byte == 1 && !tryStart)
            tryStart = code[i].pc;
        else if (code[i].opcode == OP_callpropvoid)
            tryEnd = code[i].pc + code[i].length;
    const qbc::ExceptionInfo& typed = f->exceptions[0];
    EXPECT_EQ(typed.from, tryStart);
    EXPECT_EQ(typed.to, tryEnd);
    EXPECT_EQ(multinameText(*r.block, typed.type), "22:::Error");
    EXPECT_EQ(multinameText(*r.block, typed.varName), "22:::e");
    EXPECT_EQ(f->exceptions[1].from, tryStart);
    EXPECT_EQ(f->exceptions[1].to, tryEnd);
    EXPECT_EQ(f->exceptions[1].type, 0u);
    // The finally handler also covers the catch blocks and rethrows.
    const qbc::ExceptionInfo& fin = f->exceptions[2];
    EXPECT_EQ(fin.from, tryStart);
    EXPECT_GT(fin.to, f->exceptions[1].target);
    EXPECT_EQ(fin.target, fin.to);
    EXPECT_EQ(fin.type, 0u);
    // Each handler starts by rebuilding the scope stack: the receiver.
    for (const qbc::ExceptionInfo& h : f->exceptions) {
        qbc::Instruction first;
        ASSERT_EQ(qbc::CodeDecoder::decode(f->code, h.target, first), "");
        EXPECT_EQ(first.opcode, OP_getlocal0);
    }
    EXPECT_EQ(checkBodies(*r.block), "");
}

TEST(CodeShape, FinallyCopiesOnTheWayOutAreCoveredByNoHandler) {
    // The copy of the finally block that a return runs lies inside the try
    // block's code, but an exception it raises must reach neither the try's
    // own catch nor its finally handler: the handler ranges leave it out.
    Compiled r =
        compileFunction("try { if (a) return o.f(); o.h(); } catch (e) { a = 1; } finally { o.g(); }\n"
                        "while (a) { try { if (s) break; o.k(); } finally { o.m(); } }\n"
                        "return a;");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::MethodBody* f = bodyNamed(*r.block, "f");
    ASSERT_TRUE(f);
    EXPECT_EQ(checkBodies(*r.block), "");
    auto covered = [&](size_t pc) {
        for (const qbc::ExceptionInfo& h : f->exceptions)
            if (pc >= h.from && pc < h.to) return true;
        return false;
    };
    std::vector<qbc::Instruction> code = instructions(*f);
    int copies = 0, calls = 0;
    for (size_t i = 0; i < code.size(); i++) {
        if (code[i].opcode != OP_callpropvoid) continue;
        std::string name = multinameText(*r.block, code[i].op1);
        if (name == "g" || name == "m") {
            // The copies on the way out (before the return and the break's
            // jump) are not covered; the normal-path copy after the try is not
            // inside any range either.
            copies++;
            EXPECT_FALSE(covered(code[i].pc)) << name << " at " << code[i].pc;
        }
        if (name == "h" || name == "k") {
            calls++;
            EXPECT_TRUE(covered(code[i].pc)) << name << " at " << code[i].pc;
        }
    }
    EXPECT_GE(copies, 4); // return and normal path for g; break and normal path for m (+ handler copies)
    EXPECT_EQ(calls, 2);
}

TEST(CodeShape, NestedTryInsideCatchComesFirstForItsRange) {
    Compiled r = compileFunction(
        "try { o.a(); } catch (e) { try { o.b(); } catch (e2) { a = 1; } } finally { a = 2; }");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::MethodBody* f = bodyNamed(*r.block, "f");
    ASSERT_EQ(f->exceptions.size(), 3u);
    // outer catch, inner catch, outer finally: the inner handler precedes the
    // finally handler whose range contains it.
    EXPECT_LT(f->exceptions[0].from, f->exceptions[1].from);
    EXPECT_GE(f->exceptions[1].from, f->exceptions[0].target);
    EXPECT_LE(f->exceptions[2].from, f->exceptions[1].from);
    EXPECT_GE(f->exceptions[2].to, f->exceptions[1].to);
    EXPECT_EQ(checkBodies(*r.block), "");
}

TEST(CodeShape, ClosuresCaptureThroughActivations) {
    Compiled r = compile("package t {\n"
                         "  public class C {\n"
                         "    private var field: int;\n"
                         "    public function m(p: int): Function {\n"
                         "      var local: String = 'x';\n"
                         "      return function (q: int): * { return p + q + local + field; };\n"
                         "    }\n"
                         "  }\n"
                         "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    const qbc::MethodBody* m = bodyNamed(b, "C/m");
    ASSERT_TRUE(m);
    EXPECT_EQ(b.methods[m->method].flags & qbc::methodflag::NeedActivation, qbc::methodflag::NeedActivation);
    // The activation holds the parameter and the local, in slots 1 and 2.
    ASSERT_EQ(m->traits.size(), 2u);
    EXPECT_EQ(multinameText(b, m->traits[0].name), "22:::p");
    EXPECT_EQ(m->traits[0].slotId, 1u);
    EXPECT_EQ(multinameText(b, m->traits[1].typeName), "22:::String");
    EXPECT_NE(opcodes(*m).find("getlocal0 pushscope newactivation dup setlocal2 pushscope"),
              std::string::npos)
        << opcodes(*m);
    // The closure's scope chain is the method's plus its live scopes
    // (receiver and activation); it reaches the captured names by name.
    const qbc::MethodBody* closure = nullptr;
    for (const qbc::MethodBody& body : b.bodies)
        if (b.methods[body.method].name && b.string(b.methods[body.method].name).empty() && &body != m &&
            body.initScopeDepth == m->initScopeDepth + 2)
            closure = &body;
    ASSERT_TRUE(closure);
    std::string ops = opcodes(*closure);
    EXPECT_NE(ops.find("getlex"), std::string::npos) << ops;
    EXPECT_EQ(ops.find("pushscope"), std::string::npos) << ops; // no receiver of its own
    EXPECT_EQ(checkBodies(b), "");
}

TEST(CodeShape, TypedLocalsAreInitialisedAndCoerced) {
    Compiled r =
        compileFunction("var n: Number; var i: int; var u: uint; var b: Boolean; var x: Array; var y;"
                        " i = s; n = a; x = o; return n;");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::MethodBody* f = bodyNamed(*r.block, "f");
    std::string ops = opcodes(*f);
    EXPECT_NE(ops.find("pushnan setlocal pushbyte setlocal pushbyte convert_u setlocal pushfalse setlocal"
                       " pushnull coerce setlocal pushundefined setlocal"),
              std::string::npos)
        << ops;
    EXPECT_NE(ops.find("getlocal3 convert_i setlocal"), std::string::npos) << ops;
    EXPECT_NE(ops.find("getlocal1 convert_d setlocal"), std::string::npos) << ops;
    EXPECT_NE(ops.find("getlocal2 coerce setlocal"), std::string::npos) << ops;
}

TEST(CodeShape, MembersAreNamedExactlyWhenKnown) {
    Compiled r =
        compile("package t {\n"
                "  public class C {\n"
                "    protected var p: int;\n"
                "    public static function s(): int { return 1; }\n"
                "    public function m(other: C, any: *): int { return p + other.p + s() + any.p + C.s(); }\n"
                "  }\n"
                "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    const qbc::MethodBody* m = bodyNamed(b, "C/m");
    std::vector<std::string> names;
    for (const qbc::Instruction& in : instructions(*m))
        if (in.opcode == OP_getproperty || in.opcode == OP_callproperty)
            names.push_back(multinameText(b, in.op1));
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "24:t:C::p"); // this.p, protected
    EXPECT_EQ(names[1], "24:t:C::p"); // other.p, typed C
    EXPECT_EQ(names[2], "22:::s");    // static s() through the scope chain
    EXPECT_EQ(names[3], "p");         // any.p: by the open namespaces
    EXPECT_EQ(names[4], "22:::s");
    EXPECT_EQ(checkBodies(b), "");
}

// A [direct] method is called by its index where the receiver's static type
// is exactly its class (this, a typed local, a namespace-qualified name);
// on a subclass or an untyped receiver the call dispatches, and the
// directive stays out of the block's metadata.
TEST(CodeShape, DirectMethodsAreCalledByIndexOnTheirOwnClassOnly) {
    Compiled r = compile("package t {\n"
                         "  public namespace N = \"urn:n\";\n"
                         "  public class C {\n"
                         "    [direct] public function m(x: int): int { return x; }\n"
                         "    [direct] N function q(): int { return 2; }\n"
                         "    public function calls(other: C, sub: D, any: *): int {\n"
                         "      return m(1) + this.m(2) + other.m(3) + this.N::q() + sub.m(4) + any.m(5);\n"
                         "    }\n"
                         "  }\n"
                         "  public class D extends C {\n"
                         "    override public function m(x: int): int { return -x; }\n"
                         "    public function mine(): int { return m(6); }\n"
                         "  }\n"
                         "}\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const qbc::Block& b = *r.block;
    uint32_t mIndex = UINT32_MAX, qIndex = UINT32_MAX;
    for (const qbc::Instance& in : b.instances) {
        if (multinameText(b, in.name).find("C") == std::string::npos) continue;
        for (const qbc::Trait& t : in.traits) {
            const std::string name = multinameText(b, t.name);
            if (name.ends_with("::m")) mIndex = t.index;
            if (name.ends_with("::q")) qIndex = t.index;
            if (name.ends_with("::m") || name.ends_with("::q")) {
                EXPECT_TRUE(t.metadata.empty()) << name;
            }
        }
    }
    ASSERT_NE(mIndex, UINT32_MAX);
    ASSERT_NE(qIndex, UINT32_MAX);
    auto calls = [&](const char* method) {
        std::vector<std::string> out;
        for (const qbc::Instruction& in : instructions(*bodyNamed(b, method))) {
            if (in.opcode == OP_callstatic)
                out.push_back(in.op1 == mIndex ? "static m" : in.op1 == qIndex ? "static q" : "static ?");
            if (in.opcode == OP_callproperty) out.push_back("dispatch " + multinameText(b, in.op1));
        }
        return out;
    };
    EXPECT_EQ(calls("C/calls"), (std::vector<std::string>{"static m", "static m", "static m", "static q",
                                                          "dispatch 22:::m", "dispatch m"}));
    EXPECT_EQ(calls("D/mine"), (std::vector<std::string>{"dispatch 22:::m"}));
    EXPECT_EQ(checkBodies(b), "");
}

} // namespace
} // namespace qlc::test
