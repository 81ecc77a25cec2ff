// The event-driven XML parser: names with and without namespace
// processing, prefixes, attributes, text pieces, and what it never loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/XmlParser.h"

namespace hostfoundation {
namespace {

// Every event as one line.
class Recorder : public XmlParserDelegate {
public:
    void didStartElement(XmlParser&, const std::string& name, const std::string& uri,
                         const std::string& qualified,
                         const std::map<std::string, std::string>& attributes) override {
        std::string line = "start " + name + " {" + uri + "} " + qualified;
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
    }
    void didEndElement(XmlParser&, const std::string& name, const std::string& uri,
                       const std::string& qualified) override {
        events.push_back("end " + name + " {" + uri + "} " + qualified);
    }
    void foundCharacters(XmlParser&, const std::string& text) override { events.push_back("text " + text); }

    std::vector<std::string> events;
};

const char* kDocument =
    "<p:root xmlns:p=\"urn:p\" xmlns=\"urn:d\" a=\"1\" p:b=\"2\"><child>hi</child></p:root>";

TEST(XmlParserTest, NamesWithAndWithoutNamespaces) {
    struct Case {
        bool namespaces;
        bool prefixes;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {true,
         true,
         {"start root {urn:p} p:root a=1 b=2", "start child {urn:d} child", "text hi",
          "end child {urn:d} child", "end root {urn:p} p:root"}},
        {true,
         false,
         {"start root {urn:p} root a=1 b=2", "start child {urn:d} child", "text hi",
          "end child {urn:d} child", "end root {urn:p} root"}},
        {false,
         false,
         {"start p:root {} p:root a=1 p:b=2 xmlns=urn:d xmlns:p=urn:p", "start child {} child", "text hi",
          "end child {} child", "end p:root {} p:root"}},
    };
    for (const Case& c : cases) {
        XmlParser parser(kDocument);
        Recorder recorder;
        parser.setDelegate(&recorder);
        parser.setShouldProcessNamespaces(c.namespaces);
        parser.setShouldReportNamespacePrefixes(c.prefixes);
        ASSERT_TRUE(parser.parse()) << parser.errorText();
        EXPECT_EQ(c.events, recorder.events) << c.namespaces << c.prefixes;
        EXPECT_FALSE(parser.parse()); // once
    }
}

TEST(XmlParserTest, MalformedInputFailsWithItsLine) {
    XmlParser parser("<a>\n<b></a>");
    EXPECT_FALSE(parser.parse());
    EXPECT_NE(std::string::npos, parser.errorText().find("line 2")) << parser.errorText();
    EXPECT_EQ(nullptr, XmlParser::withContentsOfFile("/nonexistent/file.xml"));
}

TEST(XmlParserTest, LoadsNothingFromOutside) {
    XmlParser external("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>[&x;]</a>");
    Recorder recorder;
    external.setDelegate(&recorder);
    EXPECT_FALSE(external.setShouldResolveExternalEntities(true));
    ASSERT_TRUE(external.parse()) << external.errorText();
    EXPECT_TRUE(external.skippedExternalEntity());
    std::string text;
    for (const std::string& e : recorder.events)
        if (e.rfind("text ", 0) == 0) text += e.substr(5);
    EXPECT_EQ("[]", text);

    // Internal entities that expand past the bound stop the parse.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"" + std::string(64, 'x') + "\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><a>&l9;</a>";
    XmlParser bomb(laughs);
    EXPECT_FALSE(bomb.parse());
}

} // namespace
} // namespace hostfoundation
