// The web view: loads a page and shows it as text. Pages come from http:
// and https: URLs of loopback hosts (through the URL-loading stand-in; any
// other host fails as not found, -1003, with nothing sent), from file: URLs
// inside the readable folders (others fail with -1102, nothing read), data:
// and about: URLs, and from given strings or data. A page is one request,
// and each of its frames and inline frames one more (fetched, not shown);
// the delegate hears each as a start and a finish (or a failure), and is
// asked before every request of the page's own, of a followed link, of the
// history and of a reload. Nothing of a page runs: evaluating script
// answers "document.title" with the title and anything else with "". It
// draws white with the title in bold and the body's text below, wrapped to
// its width, links underlined; no images or styles. Main thread only; loads
// end on later passes of the main run loop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/BitmapContext.h"
#include "host/uikit/PageText.h"
#include "host/uikit/View.h"

namespace hostuikit {

class WebView;

enum class WebNavigationType { LinkClicked = 0, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

struct WebError {
    std::string domain = kURLErrorDomain;
    int32_t code = 0;
    std::string description;
    std::string failingURL;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const WebError&) {}
    // What the stage view's hit test tells of a touch: whether it lies in
    // the web view, and where (window points; (0, 0) outside).
    virtual void pointInsideWebView(WebView&, bool inside) { (void)inside; }
    virtual void setTapPoint(WebView&, Point point) { (void)point; }
    virtual bool isSoftKeyboardActiveForWebView(WebView&) { return false; }
};

// Draws a run of UTF-8 text with its baseline's left end at (x, y) in the
// context's pixels, at a size in pixels; measures one. The platform above
// installs its font engine's; without a painter no text is drawn.
using WebTextPainter = std::function<void(hostcg::BitmapContext& context, bool bold, double pixels,
                                          const std::string& text, double x, double y, uint32_t argb)>;
using WebTextMeasurer = std::function<double(bool bold, double pixels, const std::string& text)>;

class WebView : public View {
public:
    static constexpr double kTitlePoints = 20, kBodyPoints = 14, kMarginPoints = 8;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* delegate() const { return delegate_; }
    void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }
    void setDataDetectorTypes(int types) { dataDetectorTypes_ = types; }
    void setUserInteractionEnabled(bool on) { interactionEnabled_ = on; }
    // Moves the view where its owner places it over the stage; placements
    // counts these moves, an unchanged frame included.
    void place(Rect frame) {
        setFrame(frame);
        ++placements_;
    }
    int placements() const { return placements_; }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Data in UTF-8, or UTF-16 with a byte-order mark.
    void loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
                  const std::string& encodingName, const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < history_.size(); }
    bool isLoading() const { return pending_ > 0; }
    // The shown page's request URL; none before any page.
    const std::optional<std::string>& request() const { return request_; }
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;

    // The page shown.
    const PageText& page() const { return page_; }
    // Follows the page's link of that index (in document order), as a
    // click; false when the page has no such link.
    bool followLink(size_t index);

    void renderInContext(hostcg::BitmapContext& context, const AffineTransform& toContext) const;

    // A certificate (its SHA-256) the user accepted for an https: host and
    // port: loads from there pass with it (and with the ones trusted
    // anyway), not with any other, for the life of the view. Another one
    // for the same host and port replaces it.
    void trustCertificate(const std::string& host, int32_t port, const std::array<uint8_t, 32>& sha256);
    const std::array<uint8_t, 32>* trustedCertificate(const std::string& host, int32_t port) const;

    // Folders file: URLs may read (canonical paths; none: no file loads).
    static void setReadableFolders(std::vector<std::string> folders);
    static void setTextPainter(WebTextPainter painter, WebTextMeasurer measurer);
    // An absolute URL for a reference from a page at base.
    static std::string resolveURL(const std::string& base, const std::string& reference);
    // Whether an http: or https: URL names a loopback host.
    static bool isLoopbackURL(const std::string& url);

private:
    struct Entry {
        std::string url;
        std::optional<std::string> content; // a given page's text
    };
    struct Fetch;

    void navigate(const std::string& url, WebNavigationType type, std::optional<std::string> content,
                  bool pushHistory);
    void startRequest(const std::string& url, bool frame, std::optional<std::string> content);
    void requestEnded(uint64_t generation, bool frame, const std::string& url,
                      std::optional<std::string> body, const WebError& error);

    WebViewDelegate* delegate_ = nullptr;
    bool scalesPageToFit_ = false, interactionEnabled_ = true;
    int dataDetectorTypes_ = 0;
    int placements_ = 0;
    std::vector<Entry> history_;
    size_t index_ = 0;
    std::optional<std::string> request_;
    PageText page_;
    int pending_ = 0;
    uint64_t generation_ = 0;
    std::vector<std::shared_ptr<Fetch>> fetches_;
    std::shared_ptr<bool> alive_;
    std::map<std::string, std::array<uint8_t, 32>> trusted_;
};

} // namespace hostuikit
