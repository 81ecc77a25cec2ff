// Property lists: every kind round-trips through the writer and the reader;
// malformed, binary and hostile lists are refused with a message that says
// why, and nothing outside the text is ever loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/foundation/PropertyList.h"

namespace hostfoundation {
namespace {

using D = PropertyValue::Dictionary;
using A = PropertyValue::Array;

std::string list(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST(PropertyListTest, EveryKindRoundTrips) {
    PropertyValue value = D{
        {"string", "a & b < c > d \"e\" \r carriage\nreturn"},
        {"unicode", "\xF0\x9F\x98\x80 \xE4\xB8\x96"},
        {"integers", A{0, INT64_MIN, INT64_MAX}},
        {"reals", A{0.1, -0.0, 1e-310, INFINITY, -INFINITY, 12.0}},
        {"booleans", A{true, false}},
        {"data", PropertyValue::Data{0, 1, 2, 253, 254, 255, 7}},
        {"dates", A{PropertyDate{0}, PropertyDate{-978307200.0 - 86400}, PropertyDate{1e9}}},
        {"empty", D{{"array", A{}}, {"dict", D{}}, {"string", ""}, {"data", PropertyValue::Data{}}}},
    };
    std::string text, error;
    ASSERT_TRUE(PropertyList::write(value, &text, &error)) << error;
    std::optional<PropertyValue> back = PropertyList::read(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_TRUE(*back == value) << text;
    // Not a number has no equal; it still comes back as one.
    ASSERT_TRUE(PropertyList::write(PropertyValue(NAN), &text, &error));
    back = PropertyList::read(text, &error);
    ASSERT_TRUE(back && back->get<double>());
    EXPECT_TRUE(std::isnan(*back->get<double>()));
}

TEST(PropertyListTest, ReaderAcceptsTheFormsWritersUse) {
    struct Case {
        const char* text;
        PropertyValue expected;
    } cases[] = {
        {"<string>bare value, no plist element</string>", "bare value, no plist element"},
        {"<plist><integer> +42 </integer></plist>", 42},
        {"<plist><real>-infinity</real></plist>", -INFINITY},
        {"<plist><real>1E3</real></plist>", 1000.0},
        {"<plist><date>2001-01-01T00:00:01.5Z</date></plist>", PropertyDate{1.5}},
        {"<plist><data>\n\tAAEC\n\tAw==\n</data></plist>", PropertyValue::Data{0, 1, 2, 3}},
        {"<plist><dict><key>k</key><true/><key>k</key><false/></dict></plist>", D{{"k", false}}},
        {"<!DOCTYPE plist [<!ENTITY who \"world\">]><plist><string>hello &who;</string></plist>",
         "hello world"},
        {"<plist><string>&#x1F600;&lt;</string></plist>", "\xF0\x9F\x98\x80<"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<PropertyValue> value = PropertyList::read(c.text, &error);
        ASSERT_TRUE(value) << c.text << ": " << error;
        EXPECT_TRUE(*value == c.expected) << c.text;
    }
}

TEST(PropertyListTest, BadListsAreRefusedWithTheReason) {
    std::string deep;
    for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) deep += "<array>";
    for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) deep += "</array>";
    std::string laughs = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    const char* previous = "a";
    std::string names[] = {"b", "c", "d", "e", "f", "g", "h", "i"};
    for (const std::string& name : names) {
        laughs += "<!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + previous + ";";
        laughs += "\">";
        previous = name.c_str();
    }
    laughs += "]><plist><string>&i;</string></plist>";
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {std::string("bplist00\xD1\x01\x02", 11), "binary property lists are not supported"},
        {"", "no element found"},
        {list(""), "holds no value"},
        {list("<string>unclosed</plist>"), "mismatched tag"},
        {list("<strin>x</strin>"), "unknown element <strin>"},
        {list("<dict><key>lonely</key></dict>"), "the key \"lonely\" has no value"},
        {list("<dict><string>no key</string></dict>"), "a dictionary value without a key"},
        {list("<dict><key>a</key><key>b</key></dict>"), "two keys in a row"},
        {list("<array><key>a</key></array>"), "<key> outside a dictionary"},
        {list("<dict>loose text</dict>"), "text inside <dict>"},
        {list("<string>a<string>b</string></string>"), "<string> inside <string>"},
        {list("<integer>12x</integer>"), "not an integer"},
        {list("<integer>99999999999999999999</integer>"), "integer out of range"},
        {list("<real>0x1p3</real>"), "not a real number"},
        {list("<data>A*==</data>"), "data that is not base64"},
        {list("<date>2026-13-01T00:00:00Z</date>"), "not a date"},
        {list("<date>yesterday</date>"), "not a date"},
        {list("<true>yes</true>"), "text inside <true>"},
        {list("<string>a</string><string>b</string>"), "more than one value at the top"},
        {list(deep), "nesting deeper than 512 levels"},
        {laughs, "amplification"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::read(c.text, &error)) << c.text.substr(0, 80);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 80) << " gave: " << error;
    }
}

TEST(PropertyListTest, ExternalEntitiesAndDtdsAreNeverLoaded) {
    char path[] = "/tmp/plist-entity-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "SECRET", 6), 6);
    close(fd);
    std::string file = std::string("file://") + path;
    std::string error;
    // An external general entity: refused, its file not read.
    EXPECT_FALSE(PropertyList::read(
        "<!DOCTYPE plist [<!ENTITY x SYSTEM \"" + file + "\">]><plist><string>&x;</string></plist>", &error));
    EXPECT_NE(error.find("external entities are not loaded"), std::string::npos) << error;
    // An external DTD, and a parameter entity that would pull one in: not
    // loaded, the list reads without them.
    std::optional<PropertyValue> value = PropertyList::read(
        "<!DOCTYPE plist SYSTEM \"" + file + "\"><plist><string>kept</string></plist>", &error);
    ASSERT_TRUE(value) << error;
    EXPECT_TRUE(*value == PropertyValue("kept"));
    value = PropertyList::read("<!DOCTYPE plist [<!ENTITY % p SYSTEM \"" + file +
                                   "\"> %p;]><plist><string>kept</string></plist>",
                               &error);
    EXPECT_TRUE(!value || *value == PropertyValue("kept")) << error;
    unlink(path);
}

TEST(PropertyListTest, WriterRefusesTextThatXmlCannotCarry) {
    const char* bad[] = {"bell \x07", "nul \0 inside", "\xC3\x28 not UTF-8", "\xED\xA0\x80 surrogate",
                         "\xEF\xBF\xBF non-character"};
    for (const char* text : bad) {
        std::string out = "untouched", error;
        std::string s = text == bad[1] ? std::string("nul \0 inside", 12) : std::string(text);
        EXPECT_FALSE(PropertyList::write(D{{"k", s}}, &out, &error)) << text;
        EXPECT_NE(error.find("XML cannot carry"), std::string::npos) << error;
        EXPECT_EQ(out, "untouched");
        EXPECT_FALSE(PropertyList::write(D{{s, 1}}, &out, &error)) << text;
    }
}

TEST(PropertyListTest, WriteFileReplacesTheFileWhole) {
    char dir[] = "/tmp/plist-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/list.plist";
    std::string error;
    ASSERT_TRUE(PropertyList::writeFile(path, D{{"v", 1}}, &error)) << error;
    ASSERT_TRUE(PropertyList::writeFile(path, D{{"v", 2}}, &error)) << error;
    std::optional<PropertyValue> value = PropertyList::readFile(path, &error);
    ASSERT_TRUE(value) << error;
    EXPECT_TRUE(*value == PropertyValue(D{{"v", 2}}));
    // A failed write leaves the old file.
    EXPECT_FALSE(PropertyList::writeFile(path, D{{"v", "\x01"}}, &error));
    value = PropertyList::readFile(path, &error);
    EXPECT_TRUE(value && *value == PropertyValue(D{{"v", 2}}));
    EXPECT_FALSE(PropertyList::readFile(std::string(dir) + "/missing.plist", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
} // namespace hostfoundation
