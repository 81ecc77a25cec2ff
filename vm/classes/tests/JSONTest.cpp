// The JSON parser and writer: accepted and refused texts, the writer's
// escapes, gaps, property lists, replacers, toJSON, cycles, typed members of
// class instances, pages crossed, and errors from script code.
#include <algorithm>
#include <string>
#include <vector>

#include "gc/FixedHeap.h"
#include "gc/GCHeap.h"
#include "vm/classes/JSONOutputBuffer.h"
#include "vm/classes/tests/JsonFixture.h"

namespace qvmplus::json_test {
namespace {

class JSONTest : public JsonTest {
protected:
    // The parsed value written back compactly; "error N" when it fails.
    std::string roundTrip(const std::string& text) {
        std::string out;
        const int32_t id = raisedId([&] { out = stringify(parse(text)); });
        return id ? "error " + std::to_string(id) : out;
    }
};

TEST_F(JSONTest, RefusesMalformedTexts) {
    const char* bad[] = {
        "",         " \t\n ",    "nul",   "[1,]",    "{\"a\":1,}",  "[,1]",      ".5",    "+1",    "1.",
        "1e",       "1e+",       "0x10",  "NaN",     "\"a\tb\"",    "1 2",       "{a:1}", "{1:1}", "[1",
        "{\"a\"",   "{\"a\" 1}", "\"abc", "\"\\x\"", "\"\\u12g4\"", "\"\\u12\"", "\"\\",  "-",     "truex",
        "\xC3\xA9", "[1]]",      "}",     "'a'",     "Infinity",    "[\"\\\"]",  "\x01"};
    for (const char* text : bad) EXPECT_EQ(roundTrip(text), "error 1132") << text;
}

TEST_F(JSONTest, AcceptsValidTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"007", "7"},
        {" [ 1 , 2 ] ", "[1,2]"},
        {"-0", "0"},
        {"1.5e3", "1500"},
        {"1E-2", "0.01"},
        {"123456789012", "123456789012"},
        {"\"\\u0041\\u00e9\"", "\"A\xC3\xA9\""},
        {"\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"/\\b\\f\\n\\r\\t\\\"\\\\\""},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"[true,false,null,{},[]]", "[true,false,null,{},[]]"},
        {"truefalse", "error 1132"},
        {"1e400", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

TEST_F(JSONTest, ParsedValuesHaveTheirTypes) {
    EXPECT_TRUE(atomIsIntptr(parse("42")));
    EXPECT_TRUE(atomIsDouble(parse("-0")));
    EXPECT_TRUE(atomIsDouble(parse("4.5")));
    // A lone surrogate escape keeps its one code unit.
    Atom s = parse("\"\\ud800x\"");
    ASSERT_TRUE(atomIsString(s));
    auto* str = static_cast<String*>(atomPtr(s));
    ASSERT_EQ(str->length(), 2);
    EXPECT_EQ(str->codeUnitAt(0), 0xD800);
    // Keys of digits only are stored as indexes.
    Atom o = parse("{\"12\":1,\"012\":2}");
    ScriptObject* obj = QvmCore::atomToScriptObject(o);
    EXPECT_EQ(obj->getPropertyByIndex(12), intToAtom(1));
    EXPECT_EQ(obj->getPropertyByName(name("012")), intToAtom(2));
    // Arrays come from the Array class.
    ASSERT_NE(QvmCore::atomToScriptObject(parse("[1,2,3]"))->asArrayObject(), nullptr);
    EXPECT_EQ(QvmCore::atomToScriptObject(parse("[1,2,3]"))->getLength(), 3u);
}

TEST_F(JSONTest, WritesEscapesAndNumbers) {
    const char16_t units[] = {u'a', 0x01, 0x1F, u'"', u'\\', 0x08,  0x09,
                              0x0A, 0x0C, 0x0D, 0x7F, 0xE9,  0x2028};
    String* s = core->stringFromUTF16(units, int32_t(std::size(units)));
    EXPECT_EQ(stringify(s->atom()), "\"a\\u0001\\u001f\\\"\\\\\\b\\t\\n\\f\\r\x7F\xC3\xA9\xE2\x80\xA8\"");
    // Latin-1 strings are written as UTF-8 too.
    EXPECT_EQ(stringify(core->stringFromLatin1("\xE9", 1)->atom()), "\"\xC3\xA9\"");
    EXPECT_EQ(stringify(num(NAN)), "null");
    EXPECT_EQ(stringify(num(INFINITY)), "null");
    EXPECT_EQ(stringify(num(-INFINITY)), "null");
    EXPECT_EQ(stringify(num(0.1)), "0.1");
    EXPECT_EQ(stringify(num(-12)), "-12");
    EXPECT_EQ(stringify(undefinedAtom), "<null>");
    EXPECT_EQ(stringify(plainFunction(kPlain)->atom()), "<null>");
}

TEST_F(JSONTest, SkipsUndefinedAndFunctions) {
    ArrayObject* a = newArray();
    a->setPropertyByIndex(0, undefinedAtom);
    a->setPropertyByIndex(1, plainFunction(kPlain)->atom());
    EXPECT_EQ(stringify(a->atom()), "[null,null]");
    ScriptObject* o = objectClass()->newObject();
    o->setPropertyByName(name("u"), undefinedAtom);
    o->setPropertyByName(name("a"), intToAtom(1));
    o->setPropertyByName(name("f"), plainFunction(kPlain)->atom());
    EXPECT_EQ(stringify(o->atom()), "{\"a\":1}");
    EXPECT_EQ(stringify(o->atom(), "  "), "{\n  \"a\": 1\n}");
}

TEST_F(JSONTest, Gaps) {
    EXPECT_EQ(stringify(parse("[]"), "  "), "[]");
    EXPECT_EQ(stringify(parse("{}"), "  "), "{}");
    EXPECT_EQ(stringify(parse("[1,[2]]"), "  "), "[\n  1,\n  [\n    2\n  ]\n]");
    EXPECT_EQ(stringify(parse("{\"a\":[1,{\"b\":null}]}"), "--"),
              "{\n--\"a\": [\n----1,\n----{\n------\"b\": null\n----}\n--]\n}");
}

TEST_F(JSONTest, PropertyList) {
    Atom o = parse("{\"a\":1,\"b\":2,\"0\":3,\"c\":{\"b\":4,\"a\":5}}");
    ArrayObject* list = newArray();
    Atom items[] = {strAtom("b"), intToAtom(0), intToAtom(-1), trueAtom, strAtom("c"), strAtom("zz")};
    for (uint32_t i = 0; i < std::size(items); i++) list->setPropertyByIndex(i, items[i]);
    EXPECT_EQ(stringify(o, "", list), "{\"b\":2,\"0\":3,\"c\":{\"b\":4}}");
}

TEST_F(JSONTest, ReplacerFunction) {
    std::vector<std::string> keys;
    give(method(kPlain), [&](int32_t argc, Atom* argv) -> Atom {
        EXPECT_EQ(argc, 2);
        keys.push_back(str8(argv[1]));
        if (str8(argv[1]) == "drop") return undefinedAtom;
        if (atomIsIntptr(argv[2])) return intToAtom(atomGetInt(argv[2]) * 10);
        return argv[2];
    });
    // (Dynamic properties are enumerated in the object's table order.)
    Atom o = parse("{\"a\":1,\"drop\":2}");
    EXPECT_EQ(stringify(o, "", nullptr, plainFunction(kPlain)), "{\"a\":10}");
    std::sort(keys.begin() + 1, keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "drop"}));
    // The holder's key first (the empty string), array keys as their text.
    keys.clear();
    EXPECT_EQ(stringify(parse("[3,[4]]"), "", nullptr, plainFunction(kPlain)), "[30,[40]]");
    EXPECT_EQ(keys, (std::vector<std::string>{"", "0", "1", "0"}));
}

TEST_F(JSONTest, ToJSONReplacesTheValue) {
    std::vector<std::string> keys;
    give(method(kToJSON), [&](int32_t argc, Atom* argv) -> Atom {
        EXPECT_EQ(argc, 1);
        keys.push_back(str8(argv[1]));
        return strAtom("stamped");
    });
    ArrayObject* a = newArray();
    a->setPropertyByIndex(0, instance(kStampClass)->atom());
    ScriptObject* o = objectClass()->newObject();
    o->setPropertyByName(name("s"), instance(kStampClass)->atom());
    a->setPropertyByIndex(1, o->atom());
    EXPECT_EQ(stringify(a->atom()), "[\"stamped\",{\"s\":\"stamped\"}]");
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "s"}));
}

TEST_F(JSONTest, Cycles) {
    ScriptObject* o = objectClass()->newObject();
    ArrayObject* a = newArray();
    o->setPropertyByName(name("a"), a->atom());
    a->setPropertyByIndex(0, o->atom());
    EXPECT_EQ(raisedId([&] { stringify(o->atom()); }), 1129);
    EXPECT_EQ(raisedId([&] { stringify(a->atom(), "  "); }), 1129);
    // The same object twice as siblings is not a cycle.
    ScriptObject* leaf = objectClass()->newObject();
    leaf->setPropertyByName(name("x"), intToAtom(1));
    ArrayObject* twice = newArray();
    twice->setPropertyByIndex(0, leaf->atom());
    twice->setPropertyByIndex(1, leaf->atom());
    EXPECT_EQ(stringify(twice->atom()), "[{\"x\":1},{\"x\":1}]");
}

TEST_F(JSONTest, CrossesPagesInsideCharacters) {
    // Quote, then enough ASCII that the euro sign's three bytes straddle the
    // end of the first page.
    const uint32_t data = JsonOutputBuffer::kChunkData;
    for (uint32_t pad : {data - 2, data - 3, data - 1, data}) {
        std::string text(pad, 'x');
        text += "\xE2\x82\xAC";
        text += std::string(3 * data, 'y');
        Atom v = core->stringFromUTF8(text.data(), int32_t(text.size()))->atom();
        EXPECT_EQ(stringify(v), "\"" + text + "\"") << pad;
    }
    JsonOutputBuffer exact(&HXgc::GCHeap::instance()->fixedHeap());
    std::string fill(data, 'z');
    exact.append(fill.data(), fill.size());
    EXPECT_EQ(exact.chunkCount(), 1u);
    exact.append('z');
    EXPECT_EQ(exact.chunkCount(), 2u);
    EXPECT_EQ(exact.toString(core)->length(), int32_t(data + 1));
}

TEST_F(JSONTest, ErrorFromToJSONInALargeOutputReachesTheCaller) {
    size_t baseline = 0, requested = 0;
    HXgc::FixedHeap& heap = HXgc::GCHeap::instance()->fixedHeap();
    ArrayObject* a = newArray();
    for (uint32_t i = 0; i < 20000; i++) a->setPropertyByIndex(i, strAtom("some text to fill the pages"));
    a->setPropertyByIndex(20000, instance(kStampClass)->atom());
    Atom thrown = strAtom("thrown by toJSON");
    give(method(kToJSON), [&](int32_t, Atom*) -> Atom { core->throwValue(thrown); });
    heap.usage(&requested, &baseline);
    TryFrame frame(core);
    Atom caught = undefinedAtom;
    try {
        stringify(a->atom(), " ");
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        caught = core->currentException->atom();
    }
    EXPECT_EQ(caught, thrown);
    size_t after = 0;
    heap.usage(&requested, &after);
    EXPECT_EQ(after, baseline);
    // The replacer's error the same way.
    give(method(kPlain), [&](int32_t, Atom* argv) -> Atom {
        if (str8(argv[1]) == "19999") core->throwValue(thrown);
        return argv[2];
    });
    Atom fromReplacer = undefinedAtom;
    {
        TryFrame again(core);
        try {
            stringify(a->atom(), "", nullptr, plainFunction(kPlain));
        } catch (const ScriptThrow&) {
            again.resumeAfterThrow();
            fromReplacer = core->currentException->atom();
        }
    }
    EXPECT_EQ(fromReplacer, thrown);
    heap.usage(&requested, &after);
    EXPECT_EQ(after, baseline);
}

TEST_F(JSONTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // The bound lies 1 MB below this frame, some thousands of levels deep in
    // every build. The whole main stack would hold more levels than the
    // thread sanitizer's per-thread call history (65,536 frames), whose
    // runtime then faults before the bound is reached.
    char here = 0;
    core->setNativeStackBound(uintptr_t(&here) - 1024 * 1024);
    std::string deep(1000000, '[');
    EXPECT_EQ(raisedId([&] { parse(deep); }), 1023);
    // Writing a structure nested deeper than the stack allows.
    Atom v = parse("0");
    for (int i = 0; i < 200000; i++) {
        ArrayObject* a = newArray();
        a->setPropertyByIndex(0, v);
        v = a->atom();
    }
    EXPECT_EQ(raisedId([&] { stringify(v); }), 1023);
}

} // namespace
} // namespace qvmplus::json_test
