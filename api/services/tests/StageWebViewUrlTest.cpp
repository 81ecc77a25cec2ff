#include <gtest/gtest.h>

#include <string>

#include "api/services/ios/CTStageWebView.h"

namespace qvmplus {
namespace {

TEST(StageWebViewUrlTest, SchemesByTheTable) {
    const std::pair<const char*, int> cases[] = {
        {"http://a/", 0},   {"HTTPS://a/", 1},     {"/abs/path", 2},
        {"File:///x", 2},   {"data:,x", 3},        {"javascript:x", 4},
        {"about:blank", 5}, {"tel:1", 6},          {"sms:1", 7},
        {"app:/x", 8},      {"app-storage:/x", 9}, {"ftp://a/", -1},
        {"", -1},           {"relative/x", -1},    {"abcdefghijklmnopqrstuvwxyzabcdef:x", -1},
        {"httpx://a", -1}};
    for (const auto& [url, index] : cases) EXPECT_EQ(classifyWebViewURL(url), index) << url;
    EXPECT_TRUE(isSupportedScheme(5));
    EXPECT_FALSE(isSupportedScheme(6));
}

TEST(StageWebViewUrlTest, EscapesThePathAndConvertsTheHost) {
    EXPECT_EQ(escapeWebViewURL("http://u:p@127.0.0.1:80/a b/c%41?q=x y#f g", "%#"),
              "http://u:p@127.0.0.1:80/a%20b/c%41?q=x%20y#f%20g");
    EXPECT_EQ(escapeWebViewURL("http://127.0.0.1/100%", "#"), "http://127.0.0.1/100%25");
    EXPECT_EQ(escapeWebViewURL("http://b\xC3\xBC"
                               "cher.example/x",
                               "%#"),
              "http://xn--bcher-kva.example/x");
    EXPECT_TRUE(isWellFormedWebViewURL("http://127.0.0.1/a%20b#c"));
    for (const char* bad : {"http://127.0.0.1/a b", "http://x/%zz", "http://x/#a#b", "", "http://x/\x7F"})
        EXPECT_FALSE(isWellFormedWebViewURL(bad)) << bad;
}

} // namespace
} // namespace qvmplus
