// The device's stage web view: the platform web view of a StageWebView over
// the framework's web view. PlatformWebViewIOS forwards the script's calls;
// its controller (the web view's delegate) decides which navigations go on
// (asking script about those a page starts), counts a page's requests to
// find its end, keeps the contents given as strings under made-up base
// URLs and reports locations, completion and errors. A page refused for
// its server's certificate is offered to the user (Continue or Cancel):
// Continue accepts that one certificate for the server's host and port for
// the life of the view and loads the page again, Cancel ends the load in
// an error. The web view shows in the stage view while its hidden sprite
// is on a stage.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "api/services/PlatformWebView.h"
#include "host/coregraphics/Geometry.h"
#include "host/foundation/url/URLConnection.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/WebView.h"

namespace player {
class CorePlayer;
}

namespace qvmplus {

class PlatformWebViewIOS;

// What the device's web view asks of the shell that shows the stage.
class CTStageWebViewHost {
public:
    virtual ~CTStageWebViewHost() = default;
    // The stage view of a player; null when none.
    virtual hostuikit::View* hostViewFor(player::CorePlayer* player) = 0;
    virtual double screenScale() = 0;
    // Moves the stage view so that rect (its own points) shows inside
    // visible; and whether a web view has moved it for the soft keyboard
    // (the stage's own moves then wait).
    virtual void scrollRectIntoView(hostuikit::View* hostView, const hostcg::Rect& rect,
                                    const hostcg::Rect& visible) = 0;
    virtual void setStageWebViewScrolled(hostuikit::View* hostView, bool on) = 0;
};

// The tag the stage view finds web views among its subviews by.
inline constexpr int kStageWebViewTag = 467798;

// Scheme classes: the index of the scheme table (below 6 supported), or
// kUnsupportedScheme.
inline constexpr int kUnsupportedScheme = -1;
int classifyWebViewURL(std::string_view url);
inline bool isSupportedScheme(int index) {
    return index >= 0 && index < 6;
}
// A URL text percent-escaped outside the characters left alone, with its
// host in ASCII form.
std::string escapeWebViewURL(const std::string& url, std::string_view leftAlone);
// Whether a URL text parses as a URL of the web view.
bool isWellFormedWebViewURL(const std::string& url);

class CertificateCheck;
struct CertificateStep;

// The texts of the alert that offers a refused certificate: the localized
// table's, else the keys themselves.
struct InvalidCertificateTexts {
    std::string title, message, cancel, accept;
};
InvalidCertificateTexts invalidCertificateTexts(const std::string& host);

class CTStageWebViewController final : public hostuikit::WebViewDelegate,
                                       public hostuikit::AlertViewDelegate {
public:
    explicit CTStageWebViewController(PlatformWebViewIOS* parent) : parent_(parent) {}
    ~CTStageWebViewController() override;

    void setParent(PlatformWebViewIOS* parent) { parent_ = parent; }
    void setTearDown(bool on) { tearDown_ = on; }
    bool tearDown() const { return tearDown_; }
    void setLastRequestedURL(const std::string& url) { lastRequestedURL_ = url; }
    const std::string& lastRequestedURL() const { return lastRequestedURL_; }
    const std::string& webViewLocation() const { return webViewLocation_; }
    bool locationChangeDispatched() const { return locationChangeDispatched_; }
    void resetRequestsFinishedCount() {
        if (!tearDown_) requestsFinishedCount_ = 0;
    }
    // Loads content with a base URL (made from the time when none).
    void loadString(hostuikit::WebView& webView, const std::string& content, const std::string& mimeType,
                    std::string baseURL);
    // The content recorded for a base URL, if any.
    const std::string* contentFor(const std::string& baseURL) const;
    void cleanEverythingUp();

    bool shouldStartLoadWithRequest(hostuikit::WebView& webView, const std::string& url,
                                    hostuikit::WebNavigationType type) override;
    void webViewDidStartLoad(hostuikit::WebView& webView) override;
    void webViewDidFinishLoad(hostuikit::WebView& webView) override;
    void didFailLoadWithError(hostuikit::WebView& webView, const hostuikit::WebError& error) override;

    // The stage view's hit test of a touch.
    void pointInsideWebView(hostuikit::WebView& webView, bool inside) override;
    void setTapPoint(hostuikit::WebView& webView, hostcg::Point point) override;
    bool isSoftKeyboardActiveForWebView(hostuikit::WebView&) override { return softKeyboardActive_; }
    // The soft keyboard comes (its frame in window points) or goes.
    void keyboardWillShow(const hostcg::Rect& frameEnd);
    void keyboardWillHide();
    // Listens to the keyboard's and the application's notifications.
    void observeNotifications();

    // ---- The certificate path
    // Dismisses a shown alert as Cancel.
    void cancelInvalidCertificateDialog();
    void clickedButtonAtIndex(hostuikit::AlertView& alert, int index) override;
    void didDismissWithButtonIndex(hostuikit::AlertView& alert, int index) override;

private:
    void startCertificatePath(const hostuikit::WebError& error);
    void certificateStep(const CertificateStep& step);
    void didReceiveAuthenticationChallenge(
        const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge);
    void displayInvalidCertificateAlert();
    void handleAuthenticationContinue();
    void handleAuthenticationCancel();
    void releaseServerConnection();

    void checkWebViewLocationChange(hostuikit::WebView& webView);
    void incRequestsCount() {
        if (!tearDown_) ++requestsFinishedCount_;
    }
    void decRequestsCount() {
        if (!tearDown_ && requestsFinishedCount_ > 0) --requestsFinishedCount_;
    }

    PlatformWebViewIOS* parent_;
    std::string lastRequestedURL_;
    std::string webViewLocation_;
    bool tearDown_ = false;
    bool softKeyboardActive_ = false;
    bool locationChangeDispatched_ = false;
    int requestsFinishedCount_ = 0;
    std::map<std::string, std::string> contentOfBaseURL_;
    std::map<std::string, std::string> mimeTypeOfBaseURL_;
    std::shared_ptr<CertificateCheck> certificateCheck_;
    std::shared_ptr<hostfoundation::URLConnection> serverConnection_;
    std::shared_ptr<hostfoundation::URLAuthenticationChallenge> serverAuthenticationChallenge_;
    int32_t originalCertificateErrorNumber_ = 0;
    std::string originalCertificateErrorDescription_;
    bool processingInvalidCertificate_ = false;
    // Continue was chosen: the page loads again once the server answers.
    bool certificateAccepted_ = false;
    std::shared_ptr<hostuikit::AlertView> invalidCertificateDialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct IOSWebViewImpl {
    std::shared_ptr<hostuikit::WebView> webView;
    std::unique_ptr<CTStageWebViewController> controller;
    hostuikit::View* hostView = nullptr;
};

class PlatformWebViewIOS final : public PlatformWebView {
public:
    // Null when the views cannot be made.
    static PlatformWebViewIOS* create(QvmCore* core, CoreWebViewClient* client, CTStageWebViewHost* host);
    // Makes every platform player's web view the device's one over host
    // (null: none). The readable folders are the ones file: URLs may load.
    static void install(CTStageWebViewHost* host, std::vector<std::string> readableFolders);

    PlatformWebViewIOS(QvmCore* core, CoreWebViewClient* client, IOSWebViewImpl* impl,
                       CTStageWebViewHost* host);
    ~PlatformWebViewIOS() override;

    void close() override;
    void stop() override;
    void reload() override;
    String* location() override;
    String* title() override;
    bool isHistoryBackEnabled() override;
    void historyBack() override;
    bool isHistoryForwardEnabled() override;
    void historyForward() override;
    void loadURL(String* url) override;
    void loadString(String* text, String* mimeType) override;
    void assignFocus(int32_t) override {}
    void updateViewPort() override;
    void addedToStage(player::CorePlayer* player) override;
    void removedFromStage(player::CorePlayer* player) override;
    void nativeFocusOut() override {}
    bool drawViewPortToBitmapData(BitmapDataObject* bitmap) override;

    // ---- What the controller reports (each nothing once closed)
    void reportLoadError(const std::string& text);
    void reportUnsupportedProtocol(const std::string& url);
    void reportCompletion();
    void reportLocationChange();
    bool askLocationChanging(const std::string& url);
    void reportFocus(bool in);
    // The soft keyboard covers the point tapped in the view: the stage view
    // moves up so the view shows above it; and back.
    void scrollForKeyboard(const hostcg::Rect& keyboard);
    void scrollBack();

    hostuikit::WebView* webView() const { return impl_ ? impl_->webView.get() : nullptr; }
    CTStageWebViewController* controller() const { return impl_ ? impl_->controller.get() : nullptr; }
    bool apiLoadPending = false;
    bool hasFocus = false;
    hostcg::Point tapPoint{0, 0};
    bool loadFailed = false;
    bool stringContent = false;
    bool closed = false;
    // The keyboard's height over the view while the stage is moved for it.
    double keyboardOverlap = 0;

private:
    template <class Work>
    void enter(Work&& work);
    void beginApiLoad();
    String* string(const std::string& utf8);

    IOSWebViewImpl* impl_;
    CTStageWebViewHost* host_;
    player::CorePlayer* stagePlayer_ = nullptr;
};

} // namespace qvmplus
