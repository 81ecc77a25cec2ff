// The JSON parser and writer: accepted and refused texts, the writer's
// escapes, gaps, property lists, replacers, toJSON, cycles, typed members of
// class instances, pages crossed, and errors from script code.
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
    const char* bad[] = {"",        " \t\n ",   "nul",     "[1,]",   "{\"a\":1,}", "[,1]",   ".5",
                         "+1",      "1.",       "1e",      "1e+",    "0x10",       "NaN",    "\"a\tb\"",
                         "1 2",     "{a:1}",    "{1:1}",   "[1",     "{\"a\"",     "{\"a\" 1}", "\"abc",
                         "\"\\x\"", "\"\\u12g4\"", "\"\\u12\"", "\"\\",  "-",          "truex",  "\xC3\xA9",
                         "[1]]",    "}",        "'a'",     "Infinity", "[\"\\\"]", "\x01"};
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

} // namespace
} // namespace qvmplus::json_test
