// The URL tests of the request queue and the checks, against outside
// answers where there are some: URL splitting and joining by Python's
// urllib.parse, escapes by its unquote, multipart bodies written by its
// email package, boundary parameters as pcre2grep captures them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/core/UrlEncoded.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/VantelString.h"
#include "player/security/UrlResolution.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

// The fixture's lines: a kind and hex fields ("-" an empty text), or a
// number.
struct UrlFixture {
    std::vector<std::vector<std::string>> lines;

    static std::string text(const std::string& hex) {
        std::string out;
        if (hex == "-") return out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    }
    bool load() {
        std::ifstream in(URL_FIXTURE_PATH);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> row;
            for (std::string f; fields >> f;) row.push_back(f);
            if (!row.empty()) lines.push_back(row);
        }
        return !lines.empty();
    }
    std::vector<std::vector<std::string>> of(const char* kind) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& row : lines)
            if (row[0] == kind) out.push_back(row);
        return out;
    }
};

#define LOAD_URL_FIXTURE(fixture)                                                                            \
    NIMBRA_REQUIRE_PEER((fixture).load(),                                                                    \
                        "the URL oracle: the fixture Python's urllib and email write (" URL_FIXTURE_PATH     \
                        ")")

TEST(UrlSecurityTest, HostsAndPortsSplitAsUrllibSplitsThem) {
    UrlFixture fixture;
    LOAD_URL_FIXTURE(fixture);
    const auto rows = fixture.of("split");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::string url = UrlFixture::text(row[1]);
        SCOPED_TRACE(url);
        UrlResolution resolution(url);
        EXPECT_EQ(resolution.host(), UrlFixture::text(row[2]));
        EXPECT_EQ(resolution.port(), std::stoi(row[3]));
    }
}

TEST(UrlSecurityTest, RelativeUrlsJoinAsUrllibJoinsThem) {
    UrlFixture fixture;
    LOAD_URL_FIXTURE(fixture);
    const auto rows = fixture.of("join");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::string base = UrlFixture::text(row[1]);
        const std::string text = UrlFixture::text(row[2]);
        SCOPED_TRACE(base + " + " + text);
        EXPECT_EQ(joinUrlText(text, base), UrlFixture::text(row[3]));
    }
}

TEST(UrlSecurityTest, ValidEscapesDecodeAsUnquotePlusDecodesThem) {
    UrlFixture fixture;
    LOAD_URL_FIXTURE(fixture);
    const auto rows = fixture.of("unquote");
    ASSERT_GT(rows.size(), 10u);
    for (const auto& row : rows) {
        const std::string text = UrlFixture::text(row[1]);
        SCOPED_TRACE(text);
        // Version 5 reads every byte alone; NUL escapes are not among the cases.
        EXPECT_EQ(decodeUrlEncodedText(text, 5, false), UrlFixture::text(row[2]));
    }
}

TEST(UrlSecurityTest, MultipartBodiesFromTheEmailPackage) {
    UrlFixture fixture;
    LOAD_URL_FIXTURE(fixture);
    const auto rows = fixture.of("multipart");
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& row : rows) {
        const std::string type = UrlFixture::text(row[1]);
        const std::string body = UrlFixture::text(row[2]);
        SCOPED_TRACE(type + "\n" + body);
        EXPECT_EQ(isRestrictedMultipartBody(type.c_str(), body.data(), int(body.size())), row[3] == "1");
    }
}

TEST(UrlSecurityTest, BoundaryParametersAsPcre2grepCapturesThem) {
    UrlFixture fixture;
    LOAD_URL_FIXTURE(fixture);
    const auto rows = fixture.of("boundary");
    NIMBRA_REQUIRE_PEER(!rows.empty(), "pcre2grep (pcre2-utils), when the URL fixture was written");
    for (const auto& row : rows) {
        const std::string type = UrlFixture::text(row[1]);
        SCOPED_TRACE(type);
        EXPECT_EQ(multipartBoundary(type.c_str()), UrlFixture::text(row[2]));
    }
}

// The rules no outside tool shares: bodies that are not multipart, missing
// parts, and headers that hide what they are.
TEST(UrlSecurityTest, MultipartRules) {
    const char* type = "multipart/form-data; boundary=XyZ";
    const std::string field = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n";
    struct Case {
        const char* name;
        const char* type;
        std::string body;
        bool restricted;
    } cases[] = {
        {"a plain field", type, field, false},
        {"no content type", nullptr, field, true},
        {"an empty content type", "", field, true},
        {"not multipart", "application/x-www-form-urlencoded", "a=1&filename=x", false},
        {"no boundary parameter", "multipart/form-data", field, true},
        {"no part at all", type, "nothing here", true},
        {"file name", type,
         "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; FileName=\"x\"\r\n\r\nbytes\r\n--XyZ--\r\n",
         true},
        {"file name on a folded line", type,
         "--XyZ\r\nContent-Disposition: form-data; name=\"f\";\r\n "
         "filename=\"x\"\r\n\r\nbytes\r\n--XyZ--\r\n",
         true},
        {"a nested multipart part", type,
         "--XyZ\r\nContent-Type: multipart/mixed; boundary=in\r\n\r\n--in--\r\n--XyZ--\r\n", true},
        {"a header line without a colon", type,
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nbogus\r\n\r\n1\r\n--XyZ--\r\n", true},
        {"text after the closing delimiter", type, field.substr(0, field.size() - 2) + "x\r\n", true},
        {"a part without headers", type, "--XyZ\r\n\r\nplain\r\n--XyZ--\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRestrictedMultipartBody(c.type, c.body.data(), int(c.body.size())), c.restricted);
    }
    EXPECT_FALSE(isRestrictedMultipartBody(nullptr, "", 0)); // nothing to send
}

TEST(UrlSecurityTest, SchemesPortsAndTargets) {
    struct Case {
        const char* url;
        bool network;
        bool scripting;
        bool wellFormed;
    } cases[] = {
        {"http://a/", true, false, true},
        {"HTTPS://a/", true, false, true},
        {"rtmp://a/app", true, false, true},
        {"ftp://a/", true, false, true},
        {"file:///x", false, false, true},
        {"javascript:alert(1)", false, true, true},
        {"VBScript:x", false, true, true},
        {"java-script:x", false, true, true}, // the '-' is dropped before the comparison
        {"script:x", false, true, true},      // six letters: more than five
        {"noscripts:x", false, false, true},
        {"data:text/html,x", false, true, true},
        {"zscommand:quit", false, true, true},
        {"a.b:c", false, false, false},
        {"a-b:c", false, false, true},
        {"path/a.b:c", false, false, true},
        {"no colon", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isNetworkUrl(c.url), c.network); // the security model's, as the checks see it
        EXPECT_EQ(isScriptingUrl(c.url), c.scripting);
        EXPECT_EQ(hasWellFormedScheme(c.url), c.wellFormed);
    }
    EXPECT_TRUE(isBlockedPort(21, false));
    EXPECT_FALSE(isBlockedPort(21, true));
    EXPECT_FALSE(isBlockedPort(20, true));
    EXPECT_TRUE(isBlockedPort(22, true));
    EXPECT_TRUE(isBlockedPort(6000, false));
    EXPECT_FALSE(isBlockedPort(5999, false));
    EXPECT_FALSE(isBlockedPort(6001, false));
    for (const char* name : {"", "_self", "_PARENT", "_top"}) EXPECT_TRUE(isSameWindowTarget(name)) << name;
    for (const char* name : {"_blank", "news", "_selfish"}) EXPECT_FALSE(isSameWindowTarget(name)) << name;
    EXPECT_TRUE(isPrintUrl("print:_level0"));
    EXPECT_TRUE(isPrintUrl("PrintAsBitmap:x"));
    EXPECT_FALSE(isPrintUrl("printer:x"));
}

TEST(UrlSecurityTest, DecodedUrlsCompareWithoutEscapesCaseOrTrailingSlash) {
    EXPECT_FALSE(decodedUrlsDiffer("http://a.example.com/%7Euser/", "HTTP://A.example.com/~user"));
    EXPECT_FALSE(decodedUrlsDiffer("http://a/b+c", "http://a/b c"));
    EXPECT_TRUE(decodedUrlsDiffer("http://a/b", "http://a/c"));
    EXPECT_TRUE(decodedUrlsDiffer("http://a/%00", "http://a/"));
}

} // namespace
} // namespace player::testing
