#include "host/uikit/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "bytes/AsciiCase.h"
#include "bytes/ByteOrder.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/StringsFile.h"
#include "host/foundation/UrlSyntax.h"
#include "host/foundation/url/URLConnection.h"

namespace hostuikit {

namespace {

std::vector<std::string> gReadableFolders;
WebTextPainter gPainter;
WebTextMeasurer gMeasurer;

std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return bytes::asciiLowered(url.substr(0, colon));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string base64Decode(const std::string& text, bool& ok) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    ok = true;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == ' ' || c == '\n' || c == '\r')
            continue;
        else {
            ok = false;
            return {};
        }
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// UTF-16 with a byte-order mark to UTF-8; anything else as it is.
std::string textOfData(const std::vector<uint8_t>& data) {
    if (data.size() < 2) return std::string(data.begin(), data.end());
    const bool le = data[0] == 0xFF && data[1] == 0xFE;
    const bool be = data[0] == 0xFE && data[1] == 0xFF;
    if (!le && !be) return std::string(data.begin(), data.end());
    std::string out;
    for (size_t i = 2; i + 1 < data.size(); i += 2) {
        uint32_t unit = le ? bytes::loadLe16(&data[i]) : bytes::loadBe16(&data[i]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < data.size()) {
            const uint32_t next = le ? bytes::loadLe16(&data[i + 2]) : bytes::loadBe16(&data[i + 2]);
            if (next >= 0xDC00 && next < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        hostfoundation::appendUtf8(out, unit);
    }
    return out;
}

// The host of a URL, lower case, without brackets: the host its load
// connects to.
std::string hostOf(const std::string& url) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    if (syntax.scheme.empty() || !syntax.hasAuthority || !syntax.authority.valid) return {};
    return syntax.lowerHost();
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    int parts = 0, value = -1;
    bool first127 = false;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (value < 0 || value > 255) return false;
            if (parts == 0) first127 = value == 127;
            ++parts;
            value = -1;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(host[i]))) return false;
        value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
        if (value > 255) return false;
    }
    return parts == 4 && first127;
}

WebError errorOf(int32_t code, std::string description, const std::string& url) {
    WebError error;
    error.code = code;
    error.description = std::move(description);
    error.failingURL = url;
    return error;
}

// The text of a file: URL, when its canonical path lies in a readable
// folder.
std::optional<std::string> readFileURL(const std::string& url, WebError& error) {
    std::string path = url.substr(5);
    if (path.rfind("//", 0) == 0) {
        path = path.substr(2);
        const size_t slash = path.find('/');
        const std::string host = slash == std::string::npos ? path : path.substr(0, slash);
        if (!host.empty() && bytes::asciiLowered(host) != "localhost") {
            error = errorOf(-1100, "The requested URL was not found on this server.", url);
            return std::nullopt;
        }
        path = slash == std::string::npos ? std::string("/") : path.substr(slash);
    }
    path = percentDecode(path.substr(0, path.find_first_of("?#")));
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    bool readable = false;
    if (!ec && !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos)
        for (const std::string& folder : gReadableFolders) {
            const std::filesystem::path root(folder);
            auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
            if (rootEnd == root.end()) {
                readable = true;
                break;
            }
        }
    if (!readable) {
        error = errorOf(-1102, "You do not have permission to access the requested resource.", url);
        return std::nullopt;
    }
    std::ifstream in(canonical, std::ios::binary);
    if (!in || std::filesystem::is_directory(canonical, ec)) {
        error = errorOf(-1100, "The requested URL was not found on this server.", url);
        return std::nullopt;
    }
    std::string text;
    text.resize(PageText::kMaxPageBytes);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return text;
}

std::optional<std::string> readDataURL(const std::string& url, WebError& error) {
    const size_t comma = url.find(',');
    if (comma == std::string::npos) {
        error = errorOf(-1000, "bad URL", url);
        return std::nullopt;
    }
    const std::string head = bytes::asciiLowered(url.substr(5, comma - 5));
    const std::string payload = percentDecode(url.substr(comma + 1));
    if (head.size() >= 7 && head.compare(head.size() - 7, 7, ";base64") == 0) {
        bool ok = false;
        std::string decoded = base64Decode(payload, ok);
        if (!ok) {
            error = errorOf(-1000, "bad URL", url);
            return std::nullopt;
        }
        return decoded;
    }
    return payload;
}

// One http: or https: request's body, gathered on the transfer thread and
// handed to the main thread at its end; on the virtual clock the main
// thread waits for it instead (the exchange takes no time of that clock).
class HttpFetchDelegate final : public hostfoundation::URLConnectionDelegate {
public:
    using Done = std::function<void(std::optional<std::string> body, WebError error)>;
    static constexpr double kWaitSeconds = 20;

    HttpFetchDelegate(Done done, bool waited, std::optional<std::array<uint8_t, 32>> trusted)
        : done_(std::move(done)), waited_(waited), trusted_(trusted) {}
    // A refused peer passes only with the certificate accepted for its
    // origin, and only once (a refusal after it is final).
    bool canAuthenticateAgainstProtectionSpace(hostfoundation::URLConnection&,
                                               const hostfoundation::URLProtectionSpace& space) override {
        return trusted_ && space.serverTrust &&
               space.authenticationMethod == hostfoundation::kAuthenticationMethodServerTrust;
    }
    void didReceiveAuthenticationChallenge(
        hostfoundation::URLConnection&,
        const std::shared_ptr<hostfoundation::URLAuthenticationChallenge>& challenge) override {
        const auto& trust = challenge->protectionSpace().serverTrust;
        if (trusted_ && trust && challenge->previousFailureCount() == 0 &&
            trust->leafFingerprint() == *trusted_)
            challenge->useCredential(hostfoundation::URLCredential::forTrust(*trust));
        else
            challenge->continueWithoutCredential();
    }
    void didReceiveResponse(hostfoundation::URLConnection&, const hostfoundation::HTTPURLResponse&) override {
    }
    void didReceiveData(hostfoundation::URLConnection&, std::vector<uint8_t>&& data) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (body_.size() < PageText::kMaxPageBytes)
            body_.append(data.begin(),
                         data.begin() +
                             std::ptrdiff_t(std::min(data.size(), PageText::kMaxPageBytes - body_.size())));
    }
    void didFinishLoading(hostfoundation::URLConnection&) override { end(true, WebError{}); }
    void didFailWithError(hostfoundation::URLConnection& connection,
                          const hostfoundation::URLError& error) override {
        end(false, errorOf(error.code, error.text, connection.currentRequest().url()));
    }
    // The waited exchange's end (main thread); a timeout fails it.
    void wait(hostfoundation::URLConnection& connection, const std::string& url) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!cv_.wait_for(guard, std::chrono::duration<double>(kWaitSeconds), [this] { return ended_; })) {
            guard.unlock();
            connection.cancel();
            end(false, errorOf(-1001, "The request timed out.", url));
            guard.lock();
        }
        Done done = std::move(done_);
        done_ = nullptr;
        std::optional<std::string> body;
        if (ok_) body = std::move(body_);
        WebError error = error_;
        guard.unlock();
        if (done) done(std::move(body), std::move(error));
    }

private:
    void end(bool ok, WebError error) {
        std::unique_lock<std::mutex> guard(lock_);
        if (ended_) return;
        ended_ = true;
        ok_ = ok;
        error_ = std::move(error);
        if (waited_) {
            cv_.notify_all();
            return;
        }
        Done done = std::move(done_);
        done_ = nullptr;
        std::optional<std::string> body;
        if (ok_) body = std::move(body_);
        guard.unlock();
        if (!done) return;
        hostfoundation::RunLoop::performOnMain(
            [done = std::move(done), body = std::move(body), error = error_]() mutable {
                done(std::move(body), std::move(error));
            });
    }
    std::mutex lock_;
    std::condition_variable cv_;
    Done done_;
    const bool waited_;
    const std::optional<std::array<uint8_t, 32>> trusted_;
    bool ended_ = false, ok_ = false;
    WebError error_;
    std::string body_;
};

} // namespace

struct WebView::Fetch {
    std::shared_ptr<hostfoundation::URLConnection> connection;
};

WebView::WebView(Rect frame) : View(frame), alive_(std::make_shared<bool>(true)) {}

WebView::~WebView() {
    *alive_ = false;
    for (const std::shared_ptr<Fetch>& fetch : fetches_)
        if (fetch->connection) fetch->connection->cancel();
}

void WebView::setReadableFolders(std::vector<std::string> folders) {
    gReadableFolders.clear();
    for (const std::string& folder : folders) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
        if (!ec && !folder.empty()) gReadableFolders.push_back(canonical.string());
    }
}

namespace {
std::string originKey(const std::string& host, int32_t port) {
    return bytes::asciiLowered(host) + ":" + std::to_string(port);
}
} // namespace

void WebView::trustCertificate(const std::string& host, int32_t port, const std::array<uint8_t, 32>& sha256) {
    trusted_[originKey(host, port)] = sha256;
}

const std::array<uint8_t, 32>* WebView::trustedCertificate(const std::string& host, int32_t port) const {
    auto it = trusted_.find(originKey(host, port));
    return it == trusted_.end() ? nullptr : &it->second;
}

void WebView::setTextPainter(WebTextPainter painter, WebTextMeasurer measurer) {
    gPainter = std::move(painter);
    gMeasurer = std::move(measurer);
}

bool WebView::isLoopbackURL(const std::string& url) {
    return isLoopbackHost(hostOf(url));
}

std::string WebView::resolveURL(const std::string& base, const std::string& reference) {
    if (!schemeOf(reference).empty()) return reference;
    if (reference.empty()) return base.substr(0, base.find('#'));
    const std::string scheme = schemeOf(base);
    if (reference.rfind("//", 0) == 0) return scheme + ":" + reference;
    const size_t authorityStart = base.find("://");
    const size_t pathStart = authorityStart == std::string::npos
                                 ? scheme.size() + 1
                                 : base.find_first_of("/?#", authorityStart + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string("/") : base.substr(pathStart);
    if (reference[0] == '#') return base.substr(0, base.find('#')) + reference;
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) path = "/";
    if (reference[0] == '?') return origin + path + reference;
    std::string joined = reference[0] == '/' ? reference : path.substr(0, path.rfind('/') + 1) + reference;
    // Dot segments of the path go.
    const size_t tail = joined.find_first_of("?#");
    std::string rest = tail == std::string::npos ? std::string() : joined.substr(tail);
    joined = joined.substr(0, tail);
    std::vector<std::string> segments;
    size_t at = 1;
    while (at <= joined.size()) {
        const size_t next = joined.find('/', at);
        const std::string segment =
            joined.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (next == std::string::npos) segments.emplace_back();
        } else if (segment == ".") {
            if (next == std::string::npos) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (next == std::string::npos) break;
        at = next + 1;
    }
    std::string out;
    for (const std::string& segment : segments) out += "/" + segment;
    if (out.empty()) out = "/";
    return origin + out + rest;
}

void WebView::loadRequest(const std::string& url) {
    navigate(url, WebNavigationType::Other, std::nullopt, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    navigate(baseURL.empty() ? std::string("about:blank") : baseURL, WebNavigationType::Other, html, true);
}

void WebView::loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
                       const std::string& encodingName, const std::string& baseURL) {
    (void)mimeType, (void)encodingName;
    loadHTMLString(textOfData(data), baseURL);
}

void WebView::stopLoading() {
    ++generation_;
    for (const std::shared_ptr<Fetch>& fetch : fetches_)
        if (fetch->connection) fetch->connection->cancel();
    fetches_.clear();
    pending_ = 0;
}

void WebView::reload() {
    if (history_.empty()) return;
    const Entry entry = history_[index_];
    navigate(entry.url, WebNavigationType::Reload, entry.content, false);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    --index_;
    const Entry entry = history_[index_];
    navigate(entry.url, WebNavigationType::BackForward, entry.content, false);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    ++index_;
    const Entry entry = history_[index_];
    navigate(entry.url, WebNavigationType::BackForward, entry.content, false);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const {
    std::string trimmed = script;
    while (!trimmed.empty() &&
           (trimmed.back() == ';' || std::isspace(static_cast<unsigned char>(trimmed.back()))))
        trimmed.pop_back();
    trimmed.erase(0, std::min(trimmed.find_first_not_of(" \t\r\n"), trimmed.size()));
    return trimmed == "document.title" ? page_.title : std::string();
}

bool WebView::followLink(size_t index) {
    if (index >= page_.links.size() || !request_) return false;
    const std::string target = resolveURL(*request_, page_.links[index]);
    if (!delegate_ || delegate_->shouldStartLoadWithRequest(*this, target, WebNavigationType::LinkClicked)) {
        // A link within the shown document only moves to its fragment.
        const std::string here = request_->substr(0, request_->find('#'));
        const std::string there = target.substr(0, target.find('#'));
        if (here == there && target.find('#') != std::string::npos) {
            request_ = target;
            if (!history_.empty()) {
                history_.resize(index_ + 1);
                history_.push_back(Entry{target, history_[index_].content});
                index_ = history_.size() - 1;
            }
            return true;
        }
        navigate(target, WebNavigationType::LinkClicked, std::nullopt, true);
    }
    return true;
}

void WebView::navigate(const std::string& url, WebNavigationType type, std::optional<std::string> content,
                       bool pushHistory) {
    // Every request is the delegate's to allow; a refused one changes nothing.
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, url, type)) return;
    stopLoading();
    if (pushHistory) {
        if (!history_.empty()) history_.resize(index_ + 1);
        history_.push_back(Entry{url, content});
        index_ = history_.size() - 1;
    }
    request_ = url;
    startRequest(url, false, std::move(content));
}

void WebView::startRequest(const std::string& url, bool frame, std::optional<std::string> content) {
    ++pending_;
    if (delegate_) delegate_->webViewDidStartLoad(*this);
    const uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    auto finishLater = [this, alive, generation, frame, url](std::optional<std::string> body,
                                                             WebError error) {
        hostfoundation::RunLoop::main().perform(0, [this, alive, generation, frame, url,
                                                    body = std::move(body),
                                                    error = std::move(error)]() mutable {
            if (auto live = alive.lock(); live && *live)
                requestEnded(generation, frame, url, std::move(body), error);
        });
    };
    if (content) {
        finishLater(std::move(content), WebError{});
        return;
    }
    const std::string scheme = schemeOf(url);
    WebError error;
    if (scheme == "about") {
        finishLater(std::string(), WebError{});
    } else if (scheme == "data") {
        std::optional<std::string> body = readDataURL(url, error);
        finishLater(std::move(body), error);
    } else if (scheme == "file") {
        std::optional<std::string> body = readFileURL(url, error);
        finishLater(std::move(body), error);
    } else if (scheme == "http" || scheme == "https") {
        if (!isLoopbackURL(url)) {
            finishLater(std::nullopt,
                        errorOf(-1003, "A server with the specified hostname could not be found.", url));
            return;
        }
        auto fetch = std::make_shared<Fetch>();
        const bool waited = hostfoundation::HostClock::isVirtual();
        std::optional<std::array<uint8_t, 32>> trusted;
        std::string originScheme, originHost;
        int32_t originPort = 0;
        if (hostfoundation::urlOrigin(url, &originScheme, &originHost, &originPort) &&
            originScheme == "https")
            if (const std::array<uint8_t, 32>* pinned = trustedCertificate(originHost, originPort))
                trusted = *pinned;
        auto delegate = std::make_shared<HttpFetchDelegate>(
            [this, alive, generation, frame, url, waited, finishLater](std::optional<std::string> body,
                                                                       WebError failure) {
                if (waited) {
                    finishLater(std::move(body), std::move(failure));
                    return;
                }
                if (auto live = alive.lock(); live && *live)
                    requestEnded(generation, frame, url, std::move(body), failure);
            },
            waited, trusted);
        fetch->connection = hostfoundation::URLConnection::create(hostfoundation::URLRequest(url), delegate);
        fetches_.push_back(fetch);
        if (!fetch->connection->start()) {
            fetch->connection->cancel();
            finishLater(std::nullopt, errorOf(-1002, "unsupported URL", url));
        } else if (waited) {
            delegate->wait(*fetch->connection, url);
        }
    } else {
        finishLater(std::nullopt, errorOf(-1002, "unsupported URL", url));
    }
}

void WebView::requestEnded(uint64_t generation, bool frame, const std::string& url,
                           std::optional<std::string> body, const WebError& error) {
    if (generation != generation_) return;
    if (!body) {
        --pending_;
        if (!frame) {
            // The failed page leaves an empty one behind.
            page_ = PageText();
            if (pending_ > 0) stopLoading();
            pending_ = 0;
        }
        if (delegate_) delegate_->didFailLoadWithError(*this, error);
        return;
    }
    if (!frame) {
        page_ = readPageText(*body);
        // Each frame of the page is one more request, asked as the page's own.
        for (const std::string& source : page_.frames) {
            const std::string target = resolveURL(url, source);
            if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, target, WebNavigationType::Other))
                continue;
            if (generation != generation_) return;
            startRequest(target, true, std::nullopt);
        }
        if (generation != generation_) return;
    }
    --pending_;
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::renderInContext(hostcg::BitmapContext& context, const AffineTransform& toContext) const {
    const Size size = bounds().size;
    const double scale = toContext.a;
    const int x0 = int(std::lround(toContext.tx)), y0 = int(std::lround(toContext.ty));
    const int x1 = int(std::lround(toContext.tx + size.width * scale));
    const int y1 = int(std::lround(toContext.ty + size.height * scale));
    context.saveGState();
    context.clipToRect(x0, y0, x1, y1);
    const auto clip = context.clip();
    for (int y = std::max(clip.y0, 0); y < std::min(clip.y1, context.height()); ++y)
        for (int x = std::max(clip.x0, 0); x < std::min(clip.x1, context.width()); ++x)
            context.setPixel(x, y, 0xFFFFFFFF);
    const double margin = kMarginPoints * scale;
    const double width = size.width * scale - 2 * margin;
    auto measure = [](bool bold, double pixels, const std::string& text) {
        return gMeasurer ? gMeasurer(bold, pixels, text) : 0.6 * pixels * double(text.size());
    };
    double baseline = y0 + margin;
    if (!page_.title.empty()) {
        const double pixels = kTitlePoints * scale;
        baseline += pixels;
        if (gPainter) gPainter(context, true, pixels, page_.title, x0 + margin, baseline, 0xFF000000);
        baseline += pixels * 0.4;
    }
    const double pixels = kBodyPoints * scale;
    const double lineHeight = pixels * 1.3;
    const double space = measure(false, pixels, " ");
    for (const std::vector<PageRun>& line : page_.lines) {
        baseline += lineHeight;
        double pen = 0;
        for (const PageRun& run : line) {
            size_t at = 0;
            while (at < run.text.size()) {
                size_t end = run.text.find(' ', at);
                if (end == std::string::npos) end = run.text.size();
                const std::string word = run.text.substr(at, end - at);
                const double advance = measure(false, pixels, word);
                if (pen > 0 && pen + advance > width) {
                    baseline += lineHeight;
                    pen = 0;
                }
                const uint32_t colour = run.link >= 0 ? 0xFF0000EEu : 0xFF000000u;
                const double x = x0 + margin + pen;
                if (gPainter && !word.empty()) gPainter(context, false, pixels, word, x, baseline, colour);
                if (run.link >= 0 && !word.empty()) {
                    const int underline = int(std::lround(baseline + std::max(1.0, scale * 1.5)));
                    for (int px = int(std::lround(x)); px < int(std::lround(x + advance)); ++px)
                        if (px >= clip.x0 && px < clip.x1 && underline >= clip.y0 && underline < clip.y1 &&
                            px >= 0 && px < context.width() && underline >= 0 && underline < context.height())
                            context.setPixel(px, underline, colour);
                }
                pen += advance;
                if (end < run.text.size()) pen += space;
                at = end + 1;
            }
        }
    }
    context.restoreGState();
}

} // namespace hostuikit
