// The legacy Array and String natives through the player's global classes
// and the native table: the range rules, splice, sort and sortOn with their
// options, split by both rules, fromCharCode and charCodeAt by version, the
// new-rule string methods as one table against Node's String.prototype,
// case mapping against Node's, and sorting on a small stack.
#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/system/LegacyArrayStringNatives.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "tests/support/peer/Peer.h"
#include "vm/core/String.h"

namespace player::testing {
namespace {

// compare(a, b) = a - b as numbers.
void numericCompare(LegacyPlayer& player, LegacyNativeCall& call) {
    const double a = player.atomToNumber(call.argument(0), false);
    const double b = player.atomToNumber(call.argument(1), false);
    ScriptAtom::assign(&call.result, ScriptAtom::fromNumber(a - b, player.collector()));
}

// A compare function whose answers contradict each other.
int inconsistentCalls = 0;
void inconsistentCompare(LegacyPlayer& player, LegacyNativeCall& call) {
    ++inconsistentCalls;
    ScriptAtom::assign(&call.result,
                       ScriptAtom::fromInt((inconsistentCalls * 7919) % 3 - 1, player.collector()));
}

std::string node(const std::string& script) {
    char path[] = "/tmp/legacy-string-XXXXXX.js";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return "";
    if (write(fd, script.data(), script.size()) != ssize_t(script.size())) return "";
    close(fd);
    std::string out;
    if (FILE* pipe = popen(("node '" + std::string(path) + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    std::remove(path);
    return out;
}

// The escaping of LegacyClassesFixture's json() in Node.
const char kNodeJson[] = "const q = s => JSON.stringify(s).replace(/[\\u007f-\\uffff]/g,"
                         " c => '\\\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));\n"
                         "const show = r => typeof r === 'number' ? (isNaN(r) ? 'NaN' : String(r))"
                         " : Array.isArray(r) ? '[' + r.map(q).join(',') + ']' : q(r);\n";

class LegacyArrayStringTest : public LegacyClassesTest {
protected:
    A obj(ScriptObject* o) { return A::fromObjectPointer(o); }
    ScriptObject* array(const std::vector<A>& values) {
        ScriptObject* a = construct("Array", {});
        EXPECT_NE(nullptr, a);
        for (A v : values) call(kLegacyArrayClassId, 1, obj(a), {v});
        return a;
    }
    ScriptObject* texts(const std::vector<const char*>& values) {
        std::vector<A> atoms;
        for (const char* v : values) atoms.push_back(str(v));
        return array(atoms);
    }
    A arrayCall(ScriptObject* self, uint32_t method, const std::vector<A>& args = {}) {
        return call(kLegacyArrayClassId, method, obj(self), args);
    }
    // Lets go of what the fixture keeps (the native functions included),
    // between the cases of a long table.
    void dropKept() {
        natives.clear();
        for (ScriptObject*& object : kept)
            if (object) ScriptAtom::release(ScriptAtom::fromObjectPointer(object)), object = nullptr;
    }
    // A string method on a text goes to its String object (new String(s)),
    // as legacy code calls methods on texts.
    A stringCall(A self, uint32_t method, const std::vector<A>& args = {}) {
        if (self.isStringLike()) self = obj(construct("String", {self}));
        return call(kLegacyStringClassId, method, self, args);
    }
    std::string joined(ScriptObject* a) { return show(arrayCall(a, 7, {str(",")})); }
    std::string joined(A a) { return a.asObject() ? joined(a.asObject()) : "(no array) " + show(a); }
    ScriptObject* function(const char* name, NativeBlock::NativeFunction handler) {
        ScriptVariable* slot = defineNativeFunction(player()->legacy(), global, name, handler, 0);
        return slot ? slot->value.unboxed().asObject() : nullptr;
    }
    // What a string call gives, as the Node script shows it.
    std::string shown(A result) {
        result = result.unboxed();
        if (result.kind() == A::kInteger || result.kind() == A::kNumber) {
            const double d = result.toNumberFast();
            if (std::isnan(d)) return "NaN";
            char b[32];
            std::snprintf(b, sizeof b, "%.17g", d);
            return b;
        }
        if (ScriptObject* a = result.asObject()) {
            std::string out = "[";
            for (int32_t i = 0; i < a->arrayLength(); ++i) {
                ScriptVariable* slot = a->findVariableNamed(std::to_string(i).c_str());
                StringRep16* s = slot ? slot->value.unboxed().asString() : nullptr;
                out += (i ? "," : "") + (s ? json(std::u16string(s->chars(), size_t(s->length()))) : "?");
            }
            return out + "]";
        }
        if (StringRep16* s = result.asString()) return json(std::u16string(s->chars(), size_t(s->length())));
        return "(" + show(result) + ")";
    }
};

TEST_F(LegacyArrayStringTest, GlobalClassesReachTheHandlers) {
    inPlayer([&] {
        ASSERT_TRUE(legacyArrayStringNativesRegistered());
        // new Array(3) sets the length; new Array(a, b) holds them.
        ScriptObject* sized = construct("Array", {num(3)});
        ASSERT_NE(nullptr, sized);
        EXPECT_EQ(kArrayKind, sized->kind());
        EXPECT_EQ(3, sized->arrayLength());
        ScriptObject* listed = construct("Array", {str("a"), num(2)});
        ASSERT_NE(nullptr, listed);
        EXPECT_EQ("a,2", joined(listed));
        // Arrays get the global Array's prototype, with the methods on it.
        ScriptObject* prototype = listed->getProtoObject();
        ASSERT_NE(nullptr, prototype);
        EXPECT_NE(nullptr, prototype->findVariableNamed("sortOn"));
        EXPECT_EQ(prototype, player()->legacy().createArray(4)->getProtoObject());
        ScriptVariable* numeric =
            global->findVariableNamed("Array")->value.unboxed().asObject()->findVariableNamed("NUMERIC");
        ASSERT_NE(nullptr, numeric);
        EXPECT_EQ("16", show(numeric->value));
        // new String("abc"): kind 6, its text and length.
        ScriptObject* text = construct("String", {str("abc")});
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(kStringKind, text->kind());
        EXPECT_EQ("3", show(text->findVariableNamed("length")->value));
        EXPECT_EQ("ABC", show(stringCall(obj(text), 3)));
        EXPECT_NE(nullptr, text->getProtoObject()->findVariableNamed("charCodeAt"));
        // valueOf of an object that is no String gives nothing.
        EXPECT_EQ("(undefined)", show(stringCall(obj(listed), 2)));
    });
}

TEST_F(LegacyArrayStringTest, ArrayMethodsAndRanges) {
    inPlayer([&] {
        ScriptObject* a = texts({"a", "b", "c", "d"});
        EXPECT_EQ("c,d", joined(arrayCall(a, 6, {num(-2)})));
        EXPECT_EQ("b,c", joined(arrayCall(a, 6, {num(1), num(-1)})));
        EXPECT_EQ("", joined(arrayCall(a, 6, {num(3), num(1)})));
        EXPECT_EQ("a,b,c,d,x,y,z", joined(arrayCall(a, 3, {str("x"), obj(texts({"y", "z"}))})));
        EXPECT_EQ("a-b-c-d", show(arrayCall(a, 7, {str("-")})));
        EXPECT_EQ("a,b,c,d", show(arrayCall(a, 9)));
        EXPECT_EQ("d", show(arrayCall(a, 2)));
        EXPECT_EQ("a", show(arrayCall(a, 4)));
        EXPECT_EQ("b,c", joined(a));
        EXPECT_EQ("4", show(arrayCall(a, 5, {str("x"), str("y")})));
        EXPECT_EQ("x,y,b,c", joined(a));
        EXPECT_EQ("c,b,y,x", joined(arrayCall(a, 11)));
        EXPECT_EQ("(undefined)", show(arrayCall(construct("Array", {}), 2)));

        // splice: removed elements back, the rest joined in place; a
        // negative count or an undefined start gives nothing and changes
        // nothing.
        ScriptObject* s = texts({"a", "b", "c", "d", "e"});
        EXPECT_EQ("b,c", joined(arrayCall(s, 8, {num(1), num(2), str("X")})));
        EXPECT_EQ("a,X,d,e", joined(s));
        EXPECT_EQ("(undefined)", show(arrayCall(s, 8, {num(1), num(-1)})));
        EXPECT_EQ("(undefined)", show(arrayCall(s, 8, {A::undefined()})));
        EXPECT_EQ("a,X,d,e", joined(s));
        EXPECT_EQ("d,e", joined(arrayCall(s, 8, {num(-2)})));
        EXPECT_EQ("a,X", joined(s));
        EXPECT_EQ("X", joined(arrayCall(s, 8, {num(1), num(99)})));

        // A missing element joins as "undefined" from version 7, as nothing
        // before.
        for (int32_t version : {6, 7}) {
            p().version = version;
            ScriptObject* holed = texts({"a"});
            arrayCall(holed, 1, {A::undefined()});
            holed->deleteVariable(player()->legacy().nameToAtom("1"));
            arrayCall(holed, 1, {str("c")});
            EXPECT_EQ(version >= 7 ? "a,undefined,c" : "a,,c", show(arrayCall(holed, 7))) << version;
        }
    });
}

TEST_F(LegacyArrayStringTest, SortAndSortOn) {
    inPlayer([&] {
        auto numbers = [&](std::vector<double> v) {
            std::vector<A> atoms;
            for (double d : v) atoms.push_back(num(d));
            return array(atoms);
        };
        struct Case {
            const char* what;
            std::vector<double> values;
            int32_t options;
            const char* sorted;
        };
        const Case cases[] = {
            {"by text", {10, 9, 1, 100}, 0, "1,10,100,9"},
            {"numeric", {10, 9, 1, 100}, kSortNumeric, "1,9,10,100"},
            {"numeric descending", {10, 9, 1, 100}, kSortNumeric | kSortDescending, "100,10,9,1"},
            {"indexed", {30, 10, 20}, kSortNumeric | kSortReturnIndexedArray, "1,2,0"},
        };
        for (const Case& c : cases) {
            ScriptObject* a = numbers(c.values);
            EXPECT_EQ(c.sorted, joined(arrayCall(a, 10, {num(c.options)}))) << c.what;
        }
        ScriptObject* words = texts({"b", "B", "a", "C"});
        EXPECT_EQ("B,C,a,b", joined(arrayCall(words, 10)));
        const std::string folded = joined(arrayCall(words, 10, {num(kSortCaseInsensitive)}));
        EXPECT_TRUE(folded == "a,B,b,C" || folded == "a,b,B,C") << folded;
        // Unique: two equal strings answer 0 and leave the order.
        ScriptObject* twice = texts({"x", "a", "x"});
        EXPECT_EQ("0", show(arrayCall(twice, 10, {num(kSortUnique)})));
        EXPECT_EQ("x,a,x", joined(twice));
        // A compare function, with options after it.
        ScriptObject* byValue = function("byValue", numericCompare);
        EXPECT_EQ("1,2,10", joined(arrayCall(numbers({10, 2, 1}), 10, {obj(byValue)})));
        EXPECT_EQ("10,2,1", joined(arrayCall(numbers({10, 2, 1}), 10, {obj(byValue), num(kSortDescending)})));
        EXPECT_EQ("(undefined)", show(arrayCall(numbers({2, 1}), 10, {str("x")})));
        // A compare function that contradicts itself still ends, with every
        // element still there.
        std::vector<double> many;
        for (int i = 0; i < 500; ++i) many.push_back(i % 37);
        ScriptObject* shuffled = numbers(many);
        arrayCall(shuffled, 10, {obj(function("liar", inconsistentCompare))});
        double sum = 0;
        for (int i = 0; i < 500; ++i)
            sum += player()->legacy().atomToNumber(
                shuffled->findVariableNamed(std::to_string(i).c_str())->value, false);
        double expected = 0;
        for (double d : many) expected += d;
        EXPECT_EQ(expected, sum);

        // sortOn: a field some objects lack compares as undefined, by text.
        auto record = [&](const char* field, A value) {
            ScriptObject* o = keep(player()->legacy().createScriptObject(4));
            if (field) o->setVariableByName(field, value);
            o->setVariableByName("id", value.isUndefined() ? str("none") : value);
            return obj(o);
        };
        auto ids = [&](A sorted) {
            std::string out;
            ScriptObject* a = sorted.asObject();
            if (!a) return "(no array) " + show(sorted);
            for (int32_t i = 0; i < a->arrayLength(); ++i) {
                ScriptObject* o = a->findVariableNamed(std::to_string(i).c_str())->value.unboxed().asObject();
                out += (i ? "," : "") + show(o->findVariableNamed("id")->value);
            }
            return out;
        };
        ScriptObject* records =
            array({record("n", str("v")), record(nullptr, A::undefined()), record("n", str("a"))});
        EXPECT_EQ("a,none,v", ids(arrayCall(records, 12, {str("n")})));
        ScriptObject* scores = array({record("n", num(10)), record("n", num(9)), record("n", num(100))});
        EXPECT_EQ("10,100,9", ids(arrayCall(scores, 12, {str("n")})));
        EXPECT_EQ("9,10,100", ids(arrayCall(scores, 12, {str("n"), num(kSortNumeric)})));
        // Per-field options: the second field descending.
        auto pair = [&](double a, double b, const char* id) {
            ScriptObject* o = keep(player()->legacy().createScriptObject(4));
            o->setVariableByName("a", num(a));
            o->setVariableByName("b", num(b));
            o->setVariableByName("id", str(id));
            return obj(o);
        };
        ScriptObject* pairs = array({pair(1, 1, "p"), pair(0, 5, "q"), pair(1, 2, "r")});
        EXPECT_EQ("q,r,p",
                  ids(arrayCall(pairs, 12,
                                {obj(texts({"a", "b"})),
                                 obj(array({num(kSortNumeric), num(kSortNumeric | kSortDescending)}))})));
    });
}

TEST_F(LegacyArrayStringTest, StringRulesByVersion) {
    inPlayer([&] {
        // split "x,y,,z": four elements under both rules; by ",," the old
        // rules leave the text whole.
        for (int32_t version : {5, 8}) {
            p().version = version;
            EXPECT_EQ("[\"x\",\"y\",\"\",\"z\"]", shown(stringCall(str("x,y,,z"), 12, {str(",")})))
                << version;
        }
        p().version = 5;
        EXPECT_EQ("[\"x,y,,z\"]", shown(stringCall(str("x,y,,z"), 12, {str(",,")})));
        EXPECT_EQ("[\"a\",\"b\"]", shown(stringCall(str("a,b"), 12)));
        EXPECT_EQ("[\"ab\"]", shown(stringCall(str("ab"), 12, {str("")})));
        EXPECT_EQ("0", shown(stringCall(str(""), 6, {num(0)})));
        EXPECT_EQ("\"AB\"", shown(stringCall(str(""), 14, {num(0x4142)})));
        p().version = 8;
        EXPECT_EQ("[\"x,y\",\"z\"]", shown(stringCall(str("x,y,,z"), 12, {str(",,")})));
        EXPECT_EQ("NaN", shown(stringCall(str("abc"), 6, {num(5)})));
        EXPECT_EQ("NaN", shown(stringCall(str(""), 6, {num(0)})));
        EXPECT_EQ("\"A\\u20ac\"", shown(stringCall(str(""), 14, {num(0x41), num(0x120AC)})));
        // substring from at or past the end is empty whatever the end.
        EXPECT_EQ("\"\"", shown(stringCall(str("abc"), 11, {num(5), num(1)})));
        // Methods that need an argument give nothing without one.
        for (uint32_t method : {8u, 9u, 10u, 11u, 13u})
            EXPECT_EQ("((undefined))", shown(stringCall(str("abc"), method))) << method;
    });
}

TEST_F(LegacyArrayStringTest, NewRuleStringMethodsAgreeWithNode) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("node"), "Node.js");
    inPlayer([&] {
        struct Method {
            const char* name;
            uint32_t index;
        };
        const Method methods[] = {{"split", 12},     {"substring", 11}, {"substr", 13},
                                  {"slice", 10},     {"indexOf", 8},    {"lastIndexOf", 9},
                                  {"charCodeAt", 6}, {"charAt", 5},     {"concat", 7}};
        const char* subjects[] = {"", "a", "abc", "x,y,,z", "hello world", "a\xC3\xA9\xE2\x82\xAC", "aaaa"};
        const char* needles[] = {"", ",", "a", "l", "o w", "aa", "zz", "\xC3\xA9"};
        std::mt19937 random(221);
        std::string script = kNodeJson;
        std::vector<std::string> ours;
        for (const char* subject : subjects) {
            const int32_t length = str(subject).asString()->length();
            for (const Method& m : methods)
                for (int trial = 0; trial < 12; ++trial) {
                    std::vector<A> args;
                    std::string jsArgs;
                    const bool textual = m.index == 12 || m.index == 8 || m.index == 9 || m.index == 7;
                    const int count = int(random() % 3);
                    for (int i = 0; i < count; ++i) {
                        if (textual && i == 0) {
                            const char* needle = needles[random() % std::size(needles)];
                            args.push_back(str(needle));
                            jsArgs += (i ? "," : "") + std::string("\"") + needle + "\"";
                        } else {
                            const int v = int(random() % 14) - 5;
                            args.push_back(num(v));
                            jsArgs += (i ? "," : "") + std::to_string(v);
                        }
                    }
                    // Where the old machine's rules part from the language's
                    // (they have their own cases above): substring from past
                    // the end, a negative lastIndexOf start, an empty needle
                    // past the end, a negative split limit (the language
                    // reads it as unsigned), a negative substr count (its end
                    // then counts from the end), and the calls that give
                    // nothing without arguments.
                    auto intArg = [&](int i) { return int(args[size_t(i)].toNumberFast()); };
                    if (count == 0 && m.index >= 8 && m.index != 12) continue;
                    if (m.index == 11 && intArg(0) >= length) continue;
                    if (m.index == 9 && count == 2 && intArg(1) < 0) continue;
                    if (m.index == 8 && count == 2 && intArg(1) > length) continue;
                    if (m.index == 12 && count == 2 && intArg(1) < 0) continue;
                    if (m.index == 13 && count == 2 && intArg(1) < 0) continue;
                    ours.push_back(shown(stringCall(str(subject), m.index, args)));
                    dropKept();
                    script += std::string("console.log(show(String.prototype.") + m.name + ".call(\"" +
                              subject + "\"" + (jsArgs.empty() ? "" : ",") + jsArgs + ")));\n";
                }
        }
        const std::string theirs = node(script);
        std::istringstream lines(theirs);
        std::string line;
        size_t compared = 0;
        for (const std::string& mine : ours) {
            ASSERT_TRUE(std::getline(lines, line)) << "Node answered " << compared << " of " << ours.size();
            EXPECT_EQ(line, mine) << "case " << compared;
            ++compared;
        }
        EXPECT_GT(compared, size_t(300));
    });
}

TEST_F(LegacyArrayStringTest, CaseMappingAgreesWithTheBuiltinString) {
    inPlayer([&] {
        // Every unit of the first blocks behind ASCII text and alone: the
        // legacy table for ASCII, then from the first unit above 127 the
        // mapping of the builtin String of the current machine.
        auto units = [](qvmplus::String* s) {
            std::u16string out;
            for (int32_t i = 0; i < s->length(); ++i) out += s->codeUnitAt(i);
            return json(out);
        };
        for (int code = 32; code < 0x530; ++code) {
            for (bool alone : {false, true}) {
                const std::u16string text = alone ? std::u16string(1, char16_t(code))
                                                  : std::u16string(u"aZ") + char16_t(code) + u"bY";
                qvmplus::String* builtin = qvmplus::String::createDynamic(
                    gc, text.data(), int32_t(text.size()), qvmplus::String::k16, false, 0);
                A s = A::fromStringRep(StringRep16::create(gc, text.data(), int(text.size()), false));
                EXPECT_EQ(units(builtin->toUpperCase()), shown(stringCall(s, 3))) << code;
                EXPECT_EQ(units(builtin->toLowerCase()), shown(stringCall(s, 4))) << code;
                dropKept();
            }
        }
        // The ASCII table's own answers.
        EXPECT_EQ("\"ABC-1\"", shown(stringCall(str("aBc-1"), 3)));
        EXPECT_EQ("\"abc-1\"", shown(stringCall(str("aBc-1"), 4)));
    });
}

struct SmallStackSort {
    LegacyPlayer* player;
    LegacyNativeCall* call;
};

void* sortOnSmallStack(void* argument) {
    auto* job = static_cast<SmallStackSort*>(argument);
    legacyArrayNatives(*job->player, *job->call);
    return nullptr;
}

TEST_F(LegacyArrayStringTest, SortedInputSortsOnASmallStack) {
    inPlayer([&] {
        ScriptObject* a = construct("Array", {});
        for (int i = 0; i < 10000; ++i) a->appendElement(A::fromInt(i, gc));
        const A options[] = {A::fromInt(kSortNumeric, gc)};
        LegacyNativeCall call;
        call.player = &player()->legacy();
        call.argumentCount = 1;
        call.arguments = options;
        call.thisAtom = obj(a);
        call.nativeData = 10;
        SmallStackSort job{&player()->legacy(), &call};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, &attributes, sortOnSmallStack, &job));
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        EXPECT_EQ(a, call.result.asObject());
        for (int i = 0; i < 10000; i += 997)
            EXPECT_EQ(i, a->findVariableNamed(std::to_string(i).c_str())->value.unboxed().intValue());
    });
}

} // namespace
} // namespace player::testing
