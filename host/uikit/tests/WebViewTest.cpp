#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/uikit/PageText.h"
#include "host/uikit/WebView.h"

namespace hostuikit {
namespace {

std::string lineText(const std::vector<PageRun>& line) {
    std::string out;
    for (const PageRun& run : line) out += run.link >= 0 ? "[" + run.text + "]" : run.text;
    return out;
}

TEST(PageTextTest, TitleBodyLinesLinksAndFrames) {
    const PageText page = readPageText(
        "<!DOCTYPE html><html><head><title> A  &amp; B </title><style>p{}</style>"
        "<script>if (a < b) document.write('<p>no</p>');</script></head>"
        "<body><!-- <p>hidden</p> --><h1>Top</h1><p>one &lt;two&gt;&#65;&#x42;&nbsp;&bogus; x</p>"
        "<div>go <a href='/next.html'>next</a> or <A HREF=\"#here\">here</A></div>"
        "<iframe src=\"f.html\"></iframe><frame src=''><br>last<script>never</script></body></html>");
    EXPECT_EQ(page.title, "A & B");
    std::vector<std::string> lines;
    for (const auto& line : page.lines) lines.push_back(lineText(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"Top", "one <two>AB\xC2\xA0&bogus; x", "go [next] or [here]",
                                               "last"}));
    EXPECT_EQ(page.links, (std::vector<std::string>{"/next.html", "#here"}));
    EXPECT_EQ(page.frames, (std::vector<std::string>{"f.html"}));
}

TEST(PageTextTest, BrokenMarkupEndsCleanly) {
    for (const char* html : {"<", "<a href=", "<title>open", "<script>never closed", "&#xFFFFFFFFF;", "a<b",
                             "<p>x</p", "<!-- never closed"}) {
        const PageText page = readPageText(html);
        for (const auto& line : page.lines) EXPECT_FALSE(line.empty()) << html;
    }
    EXPECT_EQ(readPageText("<title>open").title, "open");
    EXPECT_EQ(lineText(readPageText("a<b").lines.at(0)), "a");
    EXPECT_EQ(decodeCharacterReference("#0"), "\xEF\xBF\xBD");
}

TEST(WebViewUrlTest, ResolvesReferencesAndTellsLoopbackHosts) {
    const std::string base = "http://127.0.0.1:8080/a/b/page.html?q=1#top";
    const std::pair<const char*, const char*> cases[] = {
        {"other.html", "http://127.0.0.1:8080/a/b/other.html"},
        {"../up.html", "http://127.0.0.1:8080/a/up.html"},
        {"/root.html", "http://127.0.0.1:8080/root.html"},
        {"#part", "http://127.0.0.1:8080/a/b/page.html?q=1#part"},
        {"?x=2", "http://127.0.0.1:8080/a/b/page.html?x=2"},
        {"//localhost/x", "http://localhost/x"},
        {"tel:123", "tel:123"},
        {"../../../../x", "http://127.0.0.1:8080/x"},
    };
    for (const auto& [reference, expected] : cases) EXPECT_EQ(WebView::resolveURL(base, reference), expected);
    for (const char* url : {"http://127.0.0.1/", "https://127.9.8.7:99/x", "http://localhost",
                            "http://[::1]:80/", "http://user@127.0.0.1/", "http://127.0.0.1\\@example.com/"})
        EXPECT_TRUE(WebView::isLoopbackURL(url)) << url;
    for (const char* url : {"http://example.com/", "http://127.0.0.1.example.com/", "http://128.0.0.1/",
                            "http://127.0.0/", "http://127.0.0.1@example.com/", "http://10.0.0.1/",
                            // The load connects to the host before the backslash.
                            "http://example.com\\@127.0.0.1/", "http://[::1]x/"})
        EXPECT_FALSE(WebView::isLoopbackURL(url)) << url;
}

class Recorder : public WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType) override {
        log.push_back("ask " + url);
        return true;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
    void didFailLoadWithError(WebView&, const WebError& error) override {
        log.push_back("fail " + std::to_string(error.code));
    }
    std::vector<std::string> log;
};

TEST(WebViewTest, FilesReadOnlyInsideTheReadableFolders) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "webview-test-root";
    std::filesystem::create_directories(root / "app");
    std::ofstream(root / "app" / "in.html") << "<title>In</title>inside";
    std::ofstream(root / "out.html") << "<title>Out</title>outside";
    WebView::setReadableFolders({(root / "app").string()});
    Recorder recorder;
    WebView view;
    view.setDelegate(&recorder);
    const std::pair<std::string, std::string> cases[] = {
        {"file://" + (root / "app" / "in.html").string(), "finish"},
        {"file://" + (root / "app" / ".." / "out.html").string(), "fail -1102"},
        {"file://" + (root / "out.html").string(), "fail -1102"},
        {"file://" + (root / "app" / "none.html").string(), "fail -1100"},
        {"http://example.com/", "fail -1003"},
        {"data:text/html;base64,PHRpdGxlPkQ8L3RpdGxlPg==", "finish"},
    };
    for (const auto& [url, end] : cases) {
        recorder.log.clear();
        view.loadRequest(url);
        hostfoundation::RunLoop::main().runFor(0.01);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"ask " + url, "start", end})) << url;
    }
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("document.title"), "D");
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("alert(1)"), "");
    view.goBack();
    hostfoundation::RunLoop::main().runFor(0.01);
    // The failed loads left the page empty; back reaches the first file.
    view.goBack(), view.goBack(), view.goBack(), view.goBack();
    hostfoundation::RunLoop::main().runFor(0.01);
    EXPECT_EQ(view.page().title, "In");
    EXPECT_FALSE(view.canGoBack());
    WebView::setReadableFolders({});
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace hostuikit
