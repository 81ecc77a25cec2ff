#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/services/ios/CTStageWebView.h"
#include "host/foundation/Bundle.h"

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
    // The host after the last "@" of the authority is the one converted.
    EXPECT_EQ(escapeWebViewURL("http://a@b@b\xC3\xBC"
                               "cher.example:81/x",
                               "%#"),
              "http://a@b@xn--bcher-kva.example:81/x");
    EXPECT_EQ(escapeWebViewURL("b\xC3\xBC"
                               "cher.example/a b",
                               "%#"),
              "xn--bcher-kva.example/a%20b");
    EXPECT_TRUE(isWellFormedWebViewURL("http://127.0.0.1/a%20b#c"));
    for (const char* bad : {"http://127.0.0.1/a b", "http://x/%zz", "http://x/#a#b", "", "http://x/\x7F"})
        EXPECT_FALSE(isWellFormedWebViewURL(bad)) << bad;
}

// The alert offering a refused certificate: its texts from the main
// bundle's table where it has them, else the keys; the message names the
// application, the host and the Continue button as shown.
TEST(StageWebViewUrlTest, TheCertificateAlertSaysWhoCannotVerifyWhom) {
    namespace fs = std::filesystem;
    const fs::path app =
        fs::temp_directory_path() / ("webview-alert-" + std::to_string(::getpid())) / "Tiles.app";
    fs::create_directories(app);
    std::ofstream(app / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>tiles</string>"
           "<key>CFBundleDisplayName</key><string>Tiles Astray</string></dict></plist>\n";
    std::ofstream(app / "com.corvane.nimbra.localizable.strings") << "\"Continue\" = \"Go on\";\n";
    hostfoundation::Bundle::setMainBundlePath(app.string());
    const InvalidCertificateTexts texts = invalidCertificateTexts("127.0.0.1");
    EXPECT_EQ(texts.title, "Cannot Verify Server Identity");
    EXPECT_EQ(texts.cancel, "Cancel");
    EXPECT_EQ(texts.accept, "Go on");
    EXPECT_EQ(texts.message,
              "Tiles Astray can't verify the identity of \"127.0.0.1\". To access this content "
              "anyway, choose \"Go on\" and retry last action.");
    fs::remove_all(app.parent_path());
}

} // namespace
} // namespace qvmplus
