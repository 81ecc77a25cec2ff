#include "player/core/UrlStreamLoader.h"

#include <algorithm>
#include <cstdio>

#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

namespace {

// One report of a stream, delivered to the live loader's client.
class StreamReport : public NetworkASyncMessageImpl {
public:
    enum Kind { kOpened, kData, kSizeKnown, kFinished, kFailed, kResponse };
    StreamReport(Kind kind, int32_t value) : kind_(kind), value_(value) {}
    StreamReport(int32_t status, std::string url, std::string headers)
        : kind_(kResponse), value_(status), url_(std::move(url)), headers_(std::move(headers)) {}
    StreamReport(const uint8_t* data, int32_t length)
        : kind_(kData), value_(length), bytes_(data, data + length) {}

    void deliver(NetworkASync* target) override {
        auto* loader = static_cast<UrlStreamLoader*>(target);
        if (kind_ == kResponse) {
            // Kept with the stream: its client reads it when it needs it.
            loader->setResponse(value_, url_, headers_);
            return;
        }
        UrlStreamClient* client = loader->client();
        if (!client) return;
        switch (kind_) {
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
    url_ = url;
    flags_ = flags;
    level_ = level;
    userAgent_ = userAgent;
    body_ = body;
    headers_ = headers;
    record_ = std::move(record);
    return provider && provider->start(*this);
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
