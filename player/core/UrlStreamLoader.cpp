#include "player/core/UrlStreamLoader.h"

#include <algorithm>
#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// One report of a stream, delivered to the live loader's client.
class StreamReport : public NetworkASyncMessageImpl {
public:
    enum Kind { kOpened, kData, kSizeKnown, kFinished, kFailed, kResponse, kFinalUrl, kRefused };
    StreamReport(Kind kind, int32_t value) : kind_(kind), value_(value) {}
    StreamReport(Kind kind, std::string url) : kind_(kind), value_(0), url_(std::move(url)) {}
    StreamReport(int32_t status, std::string url, std::string headers)
        : kind_(kResponse), value_(status), url_(std::move(url)), headers_(std::move(headers)) {}
    StreamReport(const uint8_t* data, int32_t length)
        : kind_(kData), value_(length), bytes_(data, data + length) {}

    void deliver(NetworkASync* target) override {
        auto* loader = static_cast<UrlStreamLoader*>(target);
        // A refused stream reports its refusal and nothing else, whatever
        // the provider had sent before or sends after it.
        if (loader->refused() && kind_ != kRefused) return;
        if (kind_ == kResponse) {
            // Kept with the stream: its client reads it when it needs it.
            loader->setResponse(value_, url_, headers_);
            if (!url_.empty()) {
                loader->request().setFinalUrl(url_);
                loader->validateUrl(url_);
            }
            return;
        }
        if (kind_ == kFinalUrl) {
            loader->request().setFinalUrl(url_);
            loader->validateUrl(url_);
            return;
        }
        UrlStreamClient* client = loader->client();
        if (!client) return;
        switch (kind_) {
        case kRefused:
            client->urlStreamFailed(*loader, 0);
            break;
        case kOpened:
            client->urlStreamOpened(*loader);
            break;
        case kData:
            client->urlStreamData(*loader, bytes_.data(), int32_t(bytes_.size()));
            break;
        case kSizeKnown:
            client->urlStreamSizeKnown(*loader, value_);
            break;
        case kFinished:
            client->urlStreamFinished(*loader);
            break;
        case kFailed:
            client->urlStreamFailed(*loader, value_);
            break;
        case kResponse:
        case kFinalUrl:
            break;
        }
    }

private:
    Kind kind_;
    int32_t value_;
    std::vector<uint8_t> bytes_;
    std::string url_;
    std::string headers_;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

UrlStreamLoader::UrlStreamLoader(ASyncManager& manager, ASyncPlayer* player, UrlStreamClient* client)
    : NetworkASync(manager, player), client_(client) {}

bool UrlStreamLoader::startRequest(UrlStreamProvider* provider, const UrlResolution& url, uint32_t flags,
                                   int32_t level, std::unique_ptr<RequestRecord>& record,
                                   const std::string& userAgent, const std::vector<uint8_t>& body,
                                   const std::string& headers) {
    UrlStreamRequest::Options options;
    options.userAgent = userAgent;
    const int32_t version = checkingPlayer_ ? checkingPlayer_->rootContentVersion() : 0;
    request_.setRequest(url, body.empty() ? nullptr : body.data(), int64_t(body.size()), headers.c_str(),
                        flags, version, options);
    level_ = level;
    record_ = std::move(record);
    return provider && provider->start(*this);
}

namespace {

// The path lies at or under the site's path, compared by whole segments:
// "/settings" covers "/settings" and "/settings/x", not "/settings-x".
bool pathUnder(const std::string& path, const std::string& sitePath) {
    if (sitePath.empty() || sitePath == "/") return true;
    if (path.compare(0, sitePath.size(), sitePath) != 0) return false;
    return path.size() == sitePath.size() || sitePath.back() == '/' || path[sitePath.size()] == '/';
}

bool isWebUrl(const UrlResolution& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

} // namespace

bool UrlStreamLoader::validateUrl(const std::string& text) {
    if (isCancelled()) return true;
    if (refused_) return false;
    const int32_t mode = security_.mode;
    if ((mode == 2 || mode == 4) && isScriptingUrl(text)) {
        refuse();
        return false;
    }
    // The URL checked: the request's own query in place of the reported
    // one, an archive URL by the part before its '!'.
    std::string checked = text;
    const std::string& requested = request_.requestUrl().url();
    const size_t query = requested.find('?');
    if (query != std::string::npos) checked = checked.substr(0, checked.find('?')) + requested.substr(query);
    if (startsWithIgnoringAsciiCase(checked, "mhtml:")) {
        checked = checked.substr(6);
        checked = checked.substr(0, checked.find('!'));
    }
    const SecurityContext* requester = security_.context;
    const std::string requesterUrl = requester ? requester->urlText() : std::string();
    if (hasDotDotSegment(checked, true)) {
        if (checkingPlayer_)
            checkingPlayer_->debuggerUrlEvent(CorePlayer::kUrlEventDotDot, checked, requesterUrl);
        refuse();
        return false;
    }
    const UrlResolution url(checked);
    if (!requester || !checkingPlayer_) return true;
    const bool local = url.isFile() || url.kind() == UrlKindApp || url.kind() == UrlKindAppStorage;
    if (local && isLocalFileReadDisabledFor(checkingPlayer_->globals()->settings, requester)) {
        refuse();
        return false;
    }
    if (mode == 2 || mode == 3) {
        const uint32_t sandbox = requester->sandboxType();
        // Remote content (never runtime or application content) reads no
        // local file while local security is enforced.
        if (url.isFile() && sandbox == kSandboxRemote && !requester->isDomainPrivileged() &&
            checkingPlayer_->localSecurityEnforced()) {
            checkingPlayer_->debuggerUrlEvent(CorePlayer::kUrlEventRemoteReadsLocal, checked, requesterUrl);
            refuse();
            return false;
        }
        // The settings site's pages are read by its own content only.
        const std::string& siteText = checkingPlayer_->globals()->settingsSiteUrl;
        if (!siteText.empty() && isWebUrl(url)) {
            const UrlResolution site(siteText);
            if (!site.host().empty() && url.host() == site.host() && pathUnder(url.path(), site.path()) &&
                (!isWebUrl(requester->url) || requester->url.host() != site.host())) {
                refuse();
                return false;
            }
        }
    }
    return true;
}

void UrlStreamLoader::refuse() {
    if (refused_) return;
    refused_ = true;
    postCompletion(new StreamReport(StreamReport::kRefused, 0));
}

void UrlStreamLoader::postFinalUrl(const std::string& url) {
    postCompletion(new StreamReport(StreamReport::kFinalUrl, url));
}

void UrlStreamLoader::postOpened() {
    postCompletion(new StreamReport(StreamReport::kOpened, 0));
}

void UrlStreamLoader::postData(const uint8_t* data, int32_t length) {
    if (length > 0) postCompletion(new StreamReport(data, length));
}

void UrlStreamLoader::postSizeKnown(int32_t total) {
    postCompletion(new StreamReport(StreamReport::kSizeKnown, total));
}

void UrlStreamLoader::postFinished() {
    postCompletion(new StreamReport(StreamReport::kFinished, 0));
}

void UrlStreamLoader::postFailed(int32_t status) {
    postCompletion(new StreamReport(StreamReport::kFailed, status));
}

void UrlStreamLoader::postResponse(int32_t status, const std::string& responseUrl,
                                   const std::string& headers) {
    postCompletion(new StreamReport(status, responseUrl, headers));
}

void UrlStreamLoader::setResponse(int32_t status, const std::string& responseUrl,
                                  const std::string& headers) {
    httpStatus_ = status;
    responseUrl_ = responseUrl;
    responseHeaders_ = headers;
    request_.setResponseHeaders(HttpHeaders(headers.c_str(), HttpHeaders::kModeAsGiven), status);
}

std::string LocalStreamProvider::filePath(const std::string& url) const {
    std::string path = url.substr(0, url.find('?'));
    if (path.rfind("file://", 0) == 0) {
        path = path.substr(7);
        // file://localhost/... names the same file as file:///...
        if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
        if (path.empty() || path[0] != '/') return {};
        return percentDecoded(path);
    }
    if (path.rfind("file:", 0) == 0)
        path = path.substr(5);
    else if (path.find("://") != std::string::npos)
        return {};
    if (path.empty()) return {};
    path = percentDecoded(path);
    if (path[0] != '/' && !base_.empty()) path = base_ + "/" + path;
    return path;
}

bool LocalStreamProvider::start(UrlStreamLoader& loader) {
    const std::string path = filePath(loader.url().url());
    if (path.empty()) return false;
    // A refused URL is never opened: the stream reports the refusal.
    if (!loader.validateUrl(loader.url().url())) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // The request started; the stream reports that it failed.
        loader.postFailed(0);
        return true;
    }
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        loader.postFailed(0);
        return true;
    }
    loader.postOpened();
    loader.postSizeKnown(int32_t(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += kPieceBytes)
        loader.postData(bytes.data() + at, int32_t(std::min(kPieceBytes, bytes.size() - at)));
    loader.postFinished();
    return true;
}

} // namespace player
