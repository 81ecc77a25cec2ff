#include "api/services/ios/CTStageWebView.h"

#include <any>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/services/StageWebViewObject.h"
#include "api/services/ios/NativeViewBitmap.h"
#include "bytes/AsciiCase.h"
#include "host/coregraphics/BitmapContext.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/FileURL.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/StringsFile.h"
#include "host/foundation/UrlSyntax.h"
#include "host/security/SecTrust.h"
#include "host/uikit/Application.h"
#include "host/uikit/Font.h"
#include "host/uikit/SoftKeyboard.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerStageInterface.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/security/Idna.h"
#include "player/text/device/PlatformEDevice.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

namespace {

CTStageWebViewHost* gWebViewHost = nullptr;

const char* const kSchemes[] = {"http",  "https", "file", "data", "javascript",
                                "about", "tel",   "sms",  "app",  "app-storage"};
constexpr int kFileScheme = 2, kJavascriptScheme = 4;

// Characters a URL text never holds as they are.
bool needsEscape(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"%<>\\^`{|}", c) != nullptr;
}

std::string percentEscape(std::string_view text, std::string_view leftAlone) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(c) && leftAlone.find(ch) == std::string_view::npos)
            hostfoundation::appendPercentEscaped(&out, c);
        else
            out += ch;
    }
    return out;
}

std::string percentDecodeUtf8(std::string_view text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A path with repeated separators and "." and ".." segments worked out.
std::string standardizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::vector<uint16_t> utf16Of(const std::string& utf8) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = (c & 0x07) << 18 | (utf8[i + 1] & 0x3F) << 12 | (utf8[i + 2] & 0x3F) << 6 |
                 (utf8[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(uint16_t(0xD800 + (cp >> 10)));
            out.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(uint16_t(cp));
        }
    }
    return out;
}

// The content as UTF-16 with a byte-order mark (little-endian).
std::vector<uint8_t> utf16DataOf(const std::string& utf8) {
    std::vector<uint8_t> data{0xFF, 0xFE};
    for (uint16_t unit : utf16Of(utf8)) {
        data.push_back(uint8_t(unit & 0xFF));
        data.push_back(uint8_t(unit >> 8));
    }
    return data;
}

std::string utf8Of(String* text) {
    return text ? std::string(UTF8StringCopy(text).c_str()) : std::string();
}

PlatformWebView* makeDeviceWebView(QvmCore* core, CoreWebViewClient* client) {
    return PlatformWebViewIOS::create(core, client, gWebViewHost);
}

} // namespace

// ---- The certificate path's connection

// What the connection that retries a refused page tells the controller.
struct CertificateStep {
    enum class Kind { Challenge, Response, Failure };
    Kind kind = Kind::Failure;
    std::shared_ptr<hostfoundation::URLAuthenticationChallenge> challenge;
    hostfoundation::URLError error;
};

// The delegate of that connection. Its steps reach the controller on the
// main thread; on the virtual clock the main thread waits for each instead
// (at most 20 s), so that the alert comes at a frame of its own.
class CertificateCheck final : public hostfoundation::URLConnectionDelegate,
                               public std::enable_shared_from_this<CertificateCheck> {
public:
    using Deliver = std::function<void(const CertificateStep&)>;
    static constexpr double kWaitSeconds = 20;

    CertificateCheck(bool waited, Deliver deliver) : waited_(waited), deliver_(std::move(deliver)) {}

    // The controller lets go (main thread): nothing more is delivered.
    void detach() {
        tornDown_ = true;
        std::lock_guard<std::mutex> hold(lock_);
        deliver_ = nullptr;
        steps_.clear();
    }
    // Main thread: on the virtual clock, delivers the next step.
    void awaitStep() {
        if (!waited_) return;
        std::unique_lock<std::mutex> hold(lock_);
        if (!cv_.wait_for(hold, std::chrono::duration<double>(kWaitSeconds),
                          [this] { return !steps_.empty(); }))
            steps_.push_back(
                CertificateStep{CertificateStep::Kind::Failure, nullptr, {-1001, "The request timed out."}});
        CertificateStep step = std::move(steps_.front());
        steps_.pop_front();
        Deliver deliver = deliver_;
        hold.unlock();
        if (deliver && !tornDown_) deliver(step);
    }

    bool canAuthenticateAgainstProtectionSpace(hostfoundation::URLConnection&,
                                               const hostfoundation::URLProtectionSpace& space) override {
        return !tornDown_ && bytes::asciiEqualIgnoringCase(space.authenticationMethod,
                                                           hostfoundation::kAuthenticationMethodServerTrust);
    }
    void didReceiveAuthenticationChallenge(
        hostfoundation::URLConnection&,
        const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) override {
        post(CertificateStep{CertificateStep::Kind::Challenge, challenge, {}});
    }
    void didReceiveResponse(hostfoundation::URLConnection&, const hostfoundation::HTTPURLResponse&) override {
        post(CertificateStep{CertificateStep::Kind::Response, nullptr, {}});
    }
    void didReceiveData(hostfoundation::URLConnection&, std::vector<uint8_t>&&) override {}
    void didFinishLoading(hostfoundation::URLConnection&) override {}
    void didFailWithError(hostfoundation::URLConnection&, const hostfoundation::URLError& error) override {
        post(CertificateStep{CertificateStep::Kind::Failure, nullptr, error});
    }

private:
    void post(CertificateStep step) {
        if (tornDown_) return;
        if (waited_) {
            std::lock_guard<std::mutex> hold(lock_);
            steps_.push_back(std::move(step));
            cv_.notify_all();
            return;
        }
        std::weak_ptr<CertificateCheck> weak = weak_from_this();
        hostfoundation::RunLoop::performOnMain([weak, step = std::move(step)] {
            auto self = weak.lock();
            if (!self || self->tornDown_) return;
            Deliver deliver = self->deliver_;
            if (deliver) deliver(step);
        });
    }

    const bool waited_;
    std::atomic<bool> tornDown_{false};
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<CertificateStep> steps_;
    Deliver deliver_;
};

namespace {

// The main bundle's localized table of the certificate alert.
const hostfoundation::StringsFile::Table& certificateAlertTable() {
    static const hostfoundation::StringsFile::Table table = [] {
        hostfoundation::StringsFile::Table found;
        if (std::optional<std::string> path =
                hostfoundation::Bundle::main().pathForResource("com.corvane.nimbra.localizable", "strings"))
            if (auto read = hostfoundation::StringsFile::readFile(*path)) found = std::move(*read);
        return found;
    }();
    return table;
}

std::string localized(const std::string& key) {
    const auto& table = certificateAlertTable();
    auto it = table.find(key);
    return it == table.end() || it->second.empty() ? key : it->second;
}

// Each "%@" of a format in turn by the next argument ("%%" is a percent).
std::string formatted(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < arguments.size()) out += arguments[next++];
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string applicationName() {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (const hostfoundation::PropertyValue* value =
                hostfoundation::Bundle::main().objectForInfoDictionaryKey(key))
            if (const std::string* text = value->string(); text && !text->empty()) return *text;
    return std::string();
}

} // namespace

InvalidCertificateTexts invalidCertificateTexts(const std::string& host) {
    InvalidCertificateTexts texts;
    texts.title = localized("Cannot Verify Server Identity");
    texts.cancel = localized("Cancel");
    texts.accept = localized("Continue");
    texts.message =
        formatted(localized("%@ can't verify the identity of \"%@\". To access this content anyway, "
                            "choose \"%@\" and retry last action."),
                  {applicationName(), host, texts.accept});
    return texts;
}

int classifyWebViewURL(std::string_view url) {
    if (url.empty()) return kUnsupportedScheme;
    if (url[0] == '/') return kFileScheme;
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon > 31) return kUnsupportedScheme;
    const std::string_view scheme = url.substr(0, colon);
    for (size_t i = 0; i < std::size(kSchemes); ++i)
        if (bytes::asciiEqualIgnoringCase(scheme, kSchemes[i])) return int(i);
    return kUnsupportedScheme;
}

bool isWellFormedWebViewURL(const std::string& url) {
    if (url.empty()) return false;
    int hashes = 0;
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == '#' && ++hashes > 1) return false;
        if (c == '%') {
            if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
                return false;
            continue;
        }
        if (needsEscape(c)) return false;
    }
    return true;
}

std::string escapeWebViewURL(const std::string& url, std::string_view leftAlone) {
    // A text without "://" begins with its authority.
    const bool schemed = url.find("://") != std::string::npos;
    const std::string text = schemed ? url : "//" + url;
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(text);
    if (!syntax.hasAuthority) return percentEscape(url, leftAlone);
    const std::string_view raw = syntax.authorityText;
    const size_t authorityStart = size_t(raw.data() - text.data());
    const std::string prefix = text.substr(schemed ? 0 : 2, authorityStart - (schemed ? 0 : 2));
    const std::string rest = text.substr(authorityStart + raw.size());
    const std::string path = percentEscape(rest, leftAlone);
    const hostfoundation::UrlAuthority& parts = syntax.authority;
    // An authority the syntax cannot split is passed on as written.
    if (!parts.valid) return prefix + std::string(raw) + path;
    const std::string user = parts.hasUserInfo ? std::string(parts.userInfo) + "@" : std::string();
    const std::string port = parts.hasPort ? ":" + std::string(parts.portText) : std::string();
    std::string host(parts.host);
    bool ascii = true;
    for (char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii && !host.empty()) {
        const std::vector<uint16_t> units = utf16Of(host);
        char output[1024] = {};
        int32_t length = sizeof output, detail = 0;
        if (player::idnaHostToAscii(units.data(), int32_t(units.size()), output, &length, &detail) == 0)
            host.assign(output, size_t(length));
    }
    return prefix + user + host + port + path;
}

// ---- The controller

const std::string* CTStageWebViewController::contentFor(const std::string& baseURL) const {
    for (const auto& [key, content] : contentOfBaseURL_)
        if (bytes::asciiEqualIgnoringCase(key, baseURL)) return &content;
    return nullptr;
}

void CTStageWebViewController::loadString(hostuikit::WebView& webView, const std::string& content,
                                          const std::string& mimeType, std::string baseURL) {
    if (!parent_) return;
    parent_->apiLoadPending = true;
    parent_->stringContent = true;
    setLastRequestedURL(content);
    if (baseURL.empty()) {
        // Contents given within one second share their base URL; the first
        // one given keeps it.
        baseURL =
            "http://stagewebview-" + std::to_string(static_cast<long long>(std::time(nullptr))) + ".invalid/";
        contentOfBaseURL_.emplace(baseURL, content);
        mimeTypeOfBaseURL_.emplace(baseURL, mimeType);
    }
    if (bytes::asciiEqualIgnoringCase(mimeType, "text/html") ||
        bytes::asciiEqualIgnoringCase(mimeType, "application/xhtml+xml"))
        webView.loadData(utf16DataOf(content), mimeType, "utf-8", baseURL);
    else
        webView.loadHTMLString(content, baseURL);
}

bool CTStageWebViewController::shouldStartLoadWithRequest(hostuikit::WebView& webView, const std::string& url,
                                                          hostuikit::WebNavigationType type) {
    if (tearDown_) return false;
    if (!parent_) return true;
    if (requestsFinishedCount_ == 0) {
        // A new page: an alert still offering the last one's certificate
        // goes (as Cancel). The certificates accepted stay for the view's
        // life, each for its own host and port only.
        locationChangeDispatched_ = false;
        cancelInvalidCertificateDialog();
        if (tearDown_ || !parent_) return false;
    }
    if ((type == hostuikit::WebNavigationType::BackForward || type == hostuikit::WebNavigationType::Reload))
        if (const std::string* content = contentFor(url)) {
            const std::string copy = *content;
            auto mime = mimeTypeOfBaseURL_.find(url);
            loadString(webView, copy, mime == mimeTypeOfBaseURL_.end() ? "text/html" : mime->second, url);
            return false;
        }
    bool sameDocument = false;
    if (classifyWebViewURL(url) != kFileScheme) {
        auto cut = [](const std::string& text) {
            const size_t hash = text.find('#');
            return hash == std::string::npos ? text : text.substr(0, hash + 1);
        };
        sameDocument = bytes::asciiEqualIgnoringCase(cut(lastRequestedURL_), cut(url));
    }
    if (!parent_->stringContent) lastRequestedURL_ = url;
    if (!isSupportedScheme(classifyWebViewURL(url))) {
        parent_->reportUnsupportedProtocol(url);
        return false;
    }
    if (parent_->apiLoadPending) {
        parent_->apiLoadPending = false;
        return true;
    }
    if (sameDocument) return true;
    const bool cancelled = parent_->askLocationChanging(url);
    if (tearDown_) return false;
    if (cancelled) {
        lastRequestedURL_.clear();
        return false;
    }
    checkWebViewLocationChange(webView);
    return true;
}

void CTStageWebViewController::checkWebViewLocationChange(hostuikit::WebView& webView) {
    const std::string current = webView.request().value_or(std::string());
    if (current.empty() || bytes::asciiEqualIgnoringCase(current, webViewLocation_)) return;
    webViewLocation_ = current;
    locationChangeDispatched_ = true;
    if (parent_) parent_->reportLocationChange();
}

void CTStageWebViewController::webViewDidStartLoad(hostuikit::WebView& webView) {
    if (tearDown_) return;
    checkWebViewLocationChange(webView);
    if (tearDown_) return;
    incRequestsCount();
}

void CTStageWebViewController::webViewDidFinishLoad(hostuikit::WebView& webView) {
    if (tearDown_) return;
    checkWebViewLocationChange(webView);
    if (tearDown_) return;
    decRequestsCount();
    if (requestsFinishedCount_ == 0 && parent_) parent_->reportCompletion();
}

void CTStageWebViewController::didFailLoadWithError(hostuikit::WebView&, const hostuikit::WebError& error) {
    if (tearDown_) {
        cleanEverythingUp();
        return;
    }
    if (error.code == 102 && bytes::asciiEqualIgnoringCase(error.domain, "WebKitErrorDomain")) return;
    if (!bytes::asciiEqualIgnoringCase(error.failingURL, lastRequestedURL_) && error.code == -999) return;
    decRequestsCount();
    if (bytes::asciiEqualIgnoringCase(error.domain, hostuikit::kURLErrorDomain) && error.code <= -1201 &&
        error.code >= -1204 && !processingInvalidCertificate_) {
        startCertificatePath(error);
        return;
    }
    if (parent_) parent_->reportLoadError(error.description);
}

void CTStageWebViewController::observeNotifications() {
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    center.addObserver(
        hostuikit::SoftKeyboard::kWillShowNotification, nullptr,
        [this](const hostfoundation::Notification& note) {
            hostcg::Rect frame;
            auto found = note.userInfo.find(hostuikit::SoftKeyboard::kFrameEndKey);
            if (found != note.userInfo.end())
                if (const auto* end = std::any_cast<hostcg::Rect>(&found->second)) frame = *end;
            keyboardWillShow(frame);
        },
        this);
    center.addObserver(
        hostuikit::SoftKeyboard::kWillHideNotification, nullptr,
        [this](const hostfoundation::Notification&) { keyboardWillHide(); }, this);
    // An alert offering a certificate does not outlive the application's
    // going to the background: it counts as Cancel.
    center.addObserver(
        hostuikit::Application::kDidEnterBackgroundNotification, nullptr,
        [this](const hostfoundation::Notification&) {
            if (!tearDown_) cancelInvalidCertificateDialog();
        },
        this);
}

// The keyboard came for the web view when the last touch fell inside it.
void CTStageWebViewController::keyboardWillShow(const hostcg::Rect& frameEnd) {
    if (tearDown_ || !parent_) return;
    const hostcg::Point tap = parent_->tapPoint;
    if (tap.x == 0 && tap.y == 0) return;
    softKeyboardActive_ = true;
    if (tap.x >= frameEnd.origin.x && tap.x < frameEnd.origin.x + frameEnd.size.width &&
        tap.y >= frameEnd.origin.y && tap.y < frameEnd.origin.y + frameEnd.size.height)
        parent_->scrollForKeyboard(frameEnd);
}

void CTStageWebViewController::keyboardWillHide() {
    softKeyboardActive_ = false;
    if (tearDown_ || !parent_) return;
    parent_->scrollBack();
}

CTStageWebViewController::~CTStageWebViewController() {
    *alive_ = false;
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
    releaseServerConnection();
    if (invalidCertificateDialog_ && invalidCertificateDialog_->isVisible())
        invalidCertificateDialog_->dismiss(0);
    invalidCertificateDialog_.reset();
}

void CTStageWebViewController::releaseServerConnection() {
    if (certificateCheck_) certificateCheck_->detach();
    certificateCheck_.reset();
    if (serverConnection_) serverConnection_->cancel();
    serverConnection_.reset();
}

// The refused page is asked for again on a connection of the controller's
// own, which hears the server's certificate as a challenge.
void CTStageWebViewController::startCertificatePath(const hostuikit::WebError& error) {
    processingInvalidCertificate_ = true;
    certificateAccepted_ = false;
    originalCertificateErrorNumber_ = error.code;
    originalCertificateErrorDescription_ = error.description;
    releaseServerConnection();
    const std::string url = error.failingURL;
    std::weak_ptr<bool> alive = alive_;
    certificateCheck_ = std::make_shared<CertificateCheck>(hostfoundation::HostClock::isVirtual(),
                                                           [this, alive](const CertificateStep& step) {
                                                               if (auto live = alive.lock(); live && *live)
                                                                   certificateStep(step);
                                                           });
    if (hostuikit::WebView::isLoopbackURL(url)) {
        serverConnection_ =
            hostfoundation::URLConnection::create(hostfoundation::URLRequest(url), certificateCheck_);
        if (serverConnection_->start()) {
            certificateCheck_->awaitStep();
            return;
        }
    }
    releaseServerConnection();
    processingInvalidCertificate_ = false;
    if (parent_) parent_->reportLoadError(originalCertificateErrorDescription_);
}

void CTStageWebViewController::certificateStep(const CertificateStep& step) {
    if (tearDown_) return;
    switch (step.kind) {
    case CertificateStep::Kind::Challenge:
        didReceiveAuthenticationChallenge(step.challenge);
        return;
    case CertificateStep::Kind::Response: {
        // The server answered with the certificate accepted: the page
        // loads again.
        releaseServerConnection();
        processingInvalidCertificate_ = false;
        const bool accepted = certificateAccepted_;
        certificateAccepted_ = false;
        if (accepted && parent_) parent_->reload();
        return;
    }
    case CertificateStep::Kind::Failure:
        releaseServerConnection();
        processingInvalidCertificate_ = false;
        certificateAccepted_ = false;
        if (parent_) parent_->reportLoadError(originalCertificateErrorDescription_);
        return;
    }
}

void CTStageWebViewController::didReceiveAuthenticationChallenge(
    const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) {
    if (tearDown_ || !challenge) return;
    serverAuthenticationChallenge_ = challenge;
    if (challenge->previousFailureCount() > 0) {
        handleAuthenticationCancel();
        return;
    }
    const std::shared_ptr<hostsec::SecTrust>& trust = challenge->protectionSpace().serverTrust;
    hostsec::SecTrustResultType result = hostsec::kSecTrustResultInvalid;
    if (trust && hostsec::SecTrustEvaluate(*trust, &result) == hostsec::kErrSecSuccess &&
        (result == hostsec::kSecTrustResultProceed || result == hostsec::kSecTrustResultUnspecified)) {
        handleAuthenticationContinue();
        return;
    }
    displayInvalidCertificateAlert();
}

void CTStageWebViewController::displayInvalidCertificateAlert() {
    const std::string host = serverAuthenticationChallenge_
                                 ? serverAuthenticationChallenge_->protectionSpace().host
                                 : std::string();
    const InvalidCertificateTexts texts = invalidCertificateTexts(host);
    if (invalidCertificateDialog_ && invalidCertificateDialog_->isVisible())
        invalidCertificateDialog_->dismiss(0);
    invalidCertificateDialog_ = std::make_shared<hostuikit::AlertView>(
        texts.title, texts.message, this, texts.cancel, std::vector<std::string>{texts.accept});
    invalidCertificateDialog_->show();
}

void CTStageWebViewController::clickedButtonAtIndex(hostuikit::AlertView& alert, int index) {
    if (&alert != invalidCertificateDialog_.get()) return;
    // The answered alert is no longer the one shown (the page loading again
    // must not cancel it), and is released once its own call has returned.
    hostfoundation::RunLoop::main().perform(0, [dialog = std::move(invalidCertificateDialog_)] {});
    if (index == 0)
        handleAuthenticationCancel();
    else
        handleAuthenticationContinue();
}

void CTStageWebViewController::didDismissWithButtonIndex(hostuikit::AlertView& alert, int) {
    if (&alert != invalidCertificateDialog_.get()) return;
    // Released once its own call has returned.
    hostfoundation::RunLoop::main().perform(0, [dialog = std::move(invalidCertificateDialog_)] {});
}

void CTStageWebViewController::cancelInvalidCertificateDialog() {
    if (!invalidCertificateDialog_ || !invalidCertificateDialog_->isVisible()) return;
    invalidCertificateDialog_->dismiss(0);
    handleAuthenticationCancel();
}

// The certificate of the challenge is accepted for its host and port: the
// retried request passes with it, and so do the view's later loads from
// there (no other certificate does).
void CTStageWebViewController::handleAuthenticationContinue() {
    std::shared_ptr<hostfoundation::URLAuthenticationChallenge> challenge =
        std::move(serverAuthenticationChallenge_);
    if (!challenge) return;
    const hostfoundation::URLProtectionSpace& space = challenge->protectionSpace();
    if (space.serverTrust && space.serverTrust->certificateCount() > 0) {
        if (hostuikit::WebView* view = parent_ ? parent_->webView() : nullptr)
            view->trustCertificate(space.host, space.port, space.serverTrust->leafFingerprint());
        certificateAccepted_ = true;
        challenge->useCredential(hostfoundation::URLCredential::forTrust(*space.serverTrust));
    } else {
        challenge->cancel();
    }
    if (certificateCheck_) certificateCheck_->awaitStep();
}

// Refused: the challenge is cancelled, so the retry fails and the page's
// load ends in an error.
void CTStageWebViewController::handleAuthenticationCancel() {
    std::shared_ptr<hostfoundation::URLAuthenticationChallenge> challenge =
        std::move(serverAuthenticationChallenge_);
    if (!challenge) return;
    challenge->cancel();
    if (certificateCheck_) certificateCheck_->awaitStep();
}

void CTStageWebViewController::pointInsideWebView(hostuikit::WebView&, bool inside) {
    if (tearDown_ || !parent_) return;
    if (!parent_->hasFocus && inside) {
        parent_->hasFocus = true;
        parent_->reportFocus(true);
    } else if (parent_->hasFocus && !inside) {
        parent_->hasFocus = false;
        parent_->reportFocus(false);
    }
}

void CTStageWebViewController::setTapPoint(hostuikit::WebView&, hostcg::Point point) {
    if (tearDown_ || !parent_) return;
    parent_->tapPoint = point;
}

void CTStageWebViewController::cleanEverythingUp() {
    if (tearDown_) {
        cancelInvalidCertificateDialog();
        releaseServerConnection();
    }
    parent_ = nullptr;
}

// ---- The platform object

void PlatformWebViewIOS::install(CTStageWebViewHost* host, std::vector<std::string> readableFolders) {
    gWebViewHost = host;
    PlatformWebView::setFactory(host ? makeDeviceWebView : nullptr);
    hostuikit::WebView::setReadableFolders(host ? std::move(readableFolders) : std::vector<std::string>());
    if (!host) {
        hostuikit::WebView::setTextPainter(nullptr, nullptr);
        return;
    }
    // The page's text in the system font, its title in the family's bold face.
    std::string regular = hostuikit::Font::kSystemFamily, bold = regular;
    for (const std::string& name : hostuikit::Font::fontNamesForFamilyName(hostuikit::Font::kSystemFamily))
        if (name.find("Bold") != std::string::npos && name.find("Oblique") == std::string::npos &&
            name.find("Italic") == std::string::npos) {
            bold = name;
            break;
        }
    auto utf16 = [](const std::string& text) {
        const std::vector<uint16_t> units = utf16Of(text);
        return std::u16string(units.begin(), units.end());
    };
    hostuikit::WebView::setTextPainter(
        [regular, bold, utf16](hostcg::BitmapContext& context, bool isBold, double pixels,
                               const std::string& text, double x, double y, uint32_t argb) {
            player::richtext::drawDeviceText(context, isBold ? bold : regular, float(pixels), utf16(text),
                                             int32_t(std::lround(x)), int32_t(std::lround(y)), argb);
        },
        [regular, bold, utf16](bool isBold, double pixels, const std::string& text) {
            return player::richtext::measureDeviceText(isBold ? bold : regular, float(pixels), utf16(text));
        });
}

PlatformWebViewIOS* PlatformWebViewIOS::create(QvmCore* core, CoreWebViewClient* client,
                                               CTStageWebViewHost* host) {
    auto* impl = new IOSWebViewImpl();
    impl->webView = std::make_shared<hostuikit::WebView>(hostcg::Rect{{0, 0}, {256, 256}});
    impl->webView->setFrame(hostcg::Rect{});
    auto* platform = new PlatformWebViewIOS(core, client, impl, host);
    impl->controller = std::make_unique<CTStageWebViewController>(platform);
    impl->controller->observeNotifications();
    impl->webView->setDelegate(impl->controller.get());
    impl->webView->setTag(kStageWebViewTag);
    impl->webView->setScalesPageToFit(true);
    impl->webView->setDataDetectorTypes(0);
    impl->webView->setUserInteractionEnabled(true);
    return platform;
}

PlatformWebViewIOS::PlatformWebViewIOS(QvmCore* core, CoreWebViewClient* client, IOSWebViewImpl* impl,
                                       CTStageWebViewHost* host)
    : PlatformWebView(client, core), impl_(impl), host_(host) {}

PlatformWebViewIOS::~PlatformWebViewIOS() {
    if (impl_) {
        if (impl_->webView) {
            impl_->webView->setDelegate(nullptr);
            impl_->webView->removeFromSuperview();
        }
        impl_->hostView = nullptr;
        delete impl_;
        impl_ = nullptr;
    }
}

template <class Work>
void PlatformWebViewIOS::enter(Work&& work) {
    if (closed || !client_) return;
    auto* vm = dynamic_cast<player::PlayerQvmCore*>(core_);
    player::CorePlayer* owner = vm ? vm->player() : nullptr;
    if (!owner) {
        work();
        return;
    }
    enterPlayer(*owner, std::forward<Work>(work));
}

String* PlatformWebViewIOS::string(const std::string& utf8) {
    return core_->stringFromUTF8(utf8.data(), int32_t(utf8.size()));
}

void PlatformWebViewIOS::reportLoadError(const std::string& text) {
    if (closed) return;
    enter([&] {
        loadFailed = true;
        if (client_) client_->onError(string(text), 0);
    });
}

void PlatformWebViewIOS::reportUnsupportedProtocol(const std::string& url) {
    if (closed) return;
    enter([&] {
        loadFailed = true;
        if (client_) client_->onError(string("The protocol is not supported.: " + url), 3229);
    });
}

void PlatformWebViewIOS::reportCompletion() {
    if (closed) return;
    enter([&] {
        loadFailed = false;
        if (client_) client_->onComplete();
        apiLoadPending = false;
        stringContent = false;
    });
}

void PlatformWebViewIOS::reportLocationChange() {
    if (closed) return;
    enter([&] {
        if (client_) client_->onLocationChange();
    });
}

bool PlatformWebViewIOS::askLocationChanging(const std::string& url) {
    bool cancelled = false;
    if (closed || !client_) return false;
    enter([&] {
        if (client_) cancelled = client_->onLocationChanging(string(url));
    });
    return cancelled;
}

void PlatformWebViewIOS::reportFocus(bool in) {
    if (closed) return;
    enter([&] {
        if (!client_) return;
        if (in)
            client_->onFocusIn(1);
        else
            client_->onFocusOut(1);
    });
}

void PlatformWebViewIOS::scrollForKeyboard(const hostcg::Rect& keyboard) {
    if (closed || !impl_ || !impl_->hostView || !host_) return;
    keyboardOverlap = keyboard.size.height;
    if (keyboardOverlap <= 0) return;
    hostuikit::View* hostView = impl_->hostView;
    hostcg::Rect visible = hostView->bounds();
    visible.size.height -= keyboardOverlap;
    hostcg::Rect frame = impl_->webView->frame();
    if (frame.size.height > visible.size.height) {
        frame.size.height = visible.size.height;
        impl_->webView->setFrame(frame);
    }
    host_->scrollRectIntoView(hostView, frame, visible);
    host_->setStageWebViewScrolled(hostView, true);
}

void PlatformWebViewIOS::scrollBack() {
    if (closed || keyboardOverlap <= 0) return;
    keyboardOverlap = 0;
    if (!impl_ || !impl_->hostView || !host_) return;
    hostuikit::View* hostView = impl_->hostView;
    host_->setStageWebViewScrolled(hostView, false);
    host_->scrollRectIntoView(hostView, hostView->bounds(), hostView->bounds());
    // A view cut short for the keyboard takes its view port's size again.
    updateViewPort();
}

void PlatformWebViewIOS::close() {
    client_ = nullptr;
    closed = true;
    stop();
    if (CTStageWebViewController* cntlr = controller()) {
        cntlr->setTearDown(true);
        if (hostuikit::WebView* view = webView())
            view->loadHTMLString("<html><body></body></html>", "about:blank");
        cntlr->cleanEverythingUp();
    }
    delete this;
}

void PlatformWebViewIOS::stop() {
    if (hostuikit::WebView* view = webView()) view->stopLoading();
    apiLoadPending = false;
}

void PlatformWebViewIOS::beginApiLoad() {
    stop();
    loadFailed = false;
    stringContent = false;
    controller()->resetRequestsFinishedCount();
}

void PlatformWebViewIOS::reload() {
    if (closed) return;
    beginApiLoad();
    apiLoadPending = true;
    webView()->reload();
}

void PlatformWebViewIOS::historyBack() {
    if (closed) return;
    beginApiLoad();
    apiLoadPending = true;
    webView()->goBack();
}

void PlatformWebViewIOS::historyForward() {
    if (closed) return;
    beginApiLoad();
    apiLoadPending = true;
    webView()->goForward();
}

bool PlatformWebViewIOS::isHistoryBackEnabled() {
    return !closed && webView()->canGoBack();
}

bool PlatformWebViewIOS::isHistoryForwardEnabled() {
    return !closed && webView()->canGoForward();
}

String* PlatformWebViewIOS::location() {
    if (closed) return nullptr;
    CTStageWebViewController* cntlr = controller();
    hostuikit::WebView* view = webView();
    std::string answer;
    if (stringContent) {
        answer = cntlr->lastRequestedURL();
    } else if (loadFailed || (view->request() && view->isLoading())) {
        if (cntlr->locationChangeDispatched() || !cntlr->webViewLocation().empty())
            answer = cntlr->webViewLocation();
        else
            answer = cntlr->lastRequestedURL();
    } else if (!view->request() || view->request()->empty()) {
        answer = "about:blank";
    } else {
        answer = *view->request();
    }
    if (const std::string* content = cntlr->contentFor(answer)) answer = *content;
    return string(answer);
}

String* PlatformWebViewIOS::title() {
    if (closed) return nullptr;
    hostuikit::WebView* view = webView();
    if (loadFailed || !view->request() || view->isLoading()) return string("");
    return string(view->stringByEvaluatingJavaScriptFromString("document.title"));
}

void PlatformWebViewIOS::loadURL(String* url) {
    const std::string text = utf8Of(url);
    const int scheme = classifyWebViewURL(text);
    CTStageWebViewController* cntlr = controller();
    if (!isSupportedScheme(scheme)) {
        cntlr->setLastRequestedURL(text);
        reportUnsupportedProtocol(text);
        return;
    }
    if (closed) return;
    beginApiLoad();
    apiLoadPending = true;
    std::string target;
    if (scheme == kFileScheme) {
        std::string path = bytes::asciiStartsIgnoringCase(text, "file:") ? text.substr(5) : text;
        path = percentDecodeUtf8(standardizePath(path));
        target = "file://" + percentEscape(path, "");
    } else if (scheme == kJavascriptScheme) {
        // Scripts of the page are not run here.
        (void)webView()->stringByEvaluatingJavaScriptFromString(text);
        apiLoadPending = false;
        return;
    } else if (isWellFormedWebViewURL(text)) {
        target = text;
    } else if (std::string escaped = escapeWebViewURL(text, "%#"); isWellFormedWebViewURL(escaped)) {
        target = escaped;
    } else if (std::string hashOnly = escapeWebViewURL(text, "#"); isWellFormedWebViewURL(hashOnly)) {
        target = hashOnly;
    }
    if (target.empty()) {
        cntlr->setLastRequestedURL(text);
        reportUnsupportedProtocol(text);
        return;
    }
    webView()->loadRequest(target);
}

void PlatformWebViewIOS::loadString(String* text, String* mimeType) {
    if (closed) return;
    beginApiLoad();
    controller()->loadString(*webView(), utf8Of(text), utf8Of(mimeType), std::string());
}

void PlatformWebViewIOS::addedToStage(player::CorePlayer* player) {
    if (closed) return;
    stagePlayer_ = player;
    impl_->hostView = host_ ? host_->hostViewFor(player) : nullptr;
    if (impl_->hostView) impl_->hostView->addSubview(impl_->webView);
    updateViewPort();
}

void PlatformWebViewIOS::removedFromStage(player::CorePlayer*) {
    if (closed) return;
    impl_->hostView = nullptr;
    stagePlayer_ = nullptr;
    impl_->webView->removeFromSuperview();
}

void PlatformWebViewIOS::updateViewPort() {
    if (closed || !client_) return;
    StageObject* stage = client_->owner() ? client_->owner()->implStage() : nullptr;
    player::DisplayList* list = stage ? stage->displayList() : nullptr;
    if (!list || !view()) return;
    const player::SRECT& r = viewPort_;
    // The view matrix maps stage twips to twips of the device's pixels.
    player::SRECT twips{int32_t(int64_t(r.xmin) * 20), int32_t(int64_t(r.xmax) * 20),
                        int32_t(int64_t(r.ymin) * 20), int32_t(int64_t(r.ymax) * 20)};
    player::SRECT device = twips;
    list->viewMatrix(false).transformRect(twips, device);
    double xmin = device.xmin / 20.0, xmax = device.xmax / 20.0, ymin = device.ymin / 20.0,
           ymax = device.ymax / 20.0;
    const player::SRECT& source =
        stagePlayer_ ? stageInterfaceOf(*stagePlayer_).fullScreenSourceRect() : player::SRECT{};
    if (!source.isEmpty() && source.xmax > source.xmin && source.ymax > source.ymin &&
        view()->isFullScreen() && impl_->hostView) {
        const int w = int(impl_->hostView->bounds().size.width),
                  h = int(impl_->hostView->bounds().size.height);
        const double s =
            std::min(double(w) / (source.xmax - source.xmin), double(h) / (source.ymax - source.ymin));
        xmin = std::trunc(xmin * s), xmax = std::trunc(xmax * s), ymin = std::trunc(ymin * s),
        ymax = std::trunc(ymax * s);
        if (xmax > xmin && ymax > ymin) {
            const int dx = (w - int(std::trunc((source.xmax - source.xmin) * s))) / 2;
            const int dy = (h - int(std::trunc((source.ymax - source.ymin) * s))) / 2;
            xmin += dx, xmax += dx, ymin += dy, ymax += dy;
        }
    }
    const double scale = host_ ? host_->screenScale() : 1.0;
    impl_->webView->place(
        hostcg::Rect{{xmin / scale, ymin / scale}, {(xmax - xmin) / scale, (ymax - ymin) / scale}});
}

bool PlatformWebViewIOS::drawViewPortToBitmapData(BitmapDataObject* bitmap) {
    if (closed) return false;
    return drawIntoBitmapData(bitmap, [this](hostcg::BitmapContext& context) {
        // The page laid out at the view port's size in stage pixels.
        hostuikit::WebView& view = *impl_->webView;
        const hostcg::Rect frame = view.frame();
        view.setFrame(hostcg::Rect{frame.origin, {double(context.width()), double(context.height())}});
        view.renderInContext(context, hostcg::AffineTransform{});
        view.setFrame(frame);
    });
}

} // namespace qvmplus
