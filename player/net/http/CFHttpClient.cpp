#include "player/net/http/CFHttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/cfnetwork/ProxySettings.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/UrlSyntax.h"
#include "host/foundation/url/HTTPCookieStorage.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/WaitEvent.h"

namespace player {

bool applyRequestHeaderText(std::string_view text, hostcfnet::HttpMessage& request) {
    size_t at = 0;
    const size_t firstEnd = std::min(text.find_first_of("\r\n"), text.size());
    if (firstEnd > 0) request.setField("Content-Type", std::string(text.substr(0, firstEnd)));
    at = firstEnd;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
        if (at >= text.size()) break;
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (colon == 0 || value.empty()) return false;
        request.setField(std::string(line.substr(0, colon)), std::string(value));
    }
    return true;
}

int32_t statusAfterInterimChunk(int32_t status, const uint8_t* chunk, size_t length) {
    if (status != 100 || length < 5 || std::memcmp(chunk, "HTTP/", 5) != 0) return status;
    // The first 12 bytes hold "HTTP/1.1 200": offsets 9 to 11 are the code.
    int32_t code = 0;
    size_t digits = 0;
    for (size_t i = 9; i < 12 && i < length; ++i) {
        if (chunk[i] < '0' || chunk[i] > '9') break;
        code = code * 10 + (chunk[i] - '0');
        ++digits;
    }
    return digits > 0 ? code : status;
}

// ---- The body of an asynchronous request

class CFHttpClient::SegmentedBody final : public hostcfnet::HttpBodyStream {
public:
    struct Segment {
        std::vector<uint8_t> bytes;
        std::unique_ptr<HttpBodySource> source;
        uint64_t length = 0;
        uint64_t done = 0;
    };

    // Read on the transfer thread once the stream started; filled before.
    int64_t read(uint8_t* out, size_t maximum) override {
        size_t given = 0;
        while (given < maximum && current_ < segments_.size()) {
            Segment& s = segments_[current_];
            const uint64_t left = s.length - s.done;
            if (left == 0) {
                // A finished source lets go of its file and buffer.
                s.source.reset();
                ++current_;
                continue;
            }
            const size_t want = size_t(std::min<uint64_t>(left, maximum - given));
            if (!s.source) {
                std::memcpy(out + given, s.bytes.data() + s.done, want);
                s.done += want;
                given += want;
                continue;
            }
            const int64_t got = s.source->read(out + given, want);
            // A source that ends early would leave the declared length
            // unmet: the exchange fails rather than wait for bytes.
            if (got <= 0) return given > 0 ? int64_t(given) : -1;
            s.done += uint64_t(got);
            given += size_t(got);
            break;
        }
        return int64_t(given);
    }

    std::vector<Segment> segments_;
    size_t current_ = 0;
    uint64_t total_ = 0;
    size_t heldBytes_ = 0;
};

// ---- What the stream tells the client, from the transfer thread

class CFHttpClient::StreamLink final : public hostcfnet::HttpReadStreamClient {
public:
    void httpStreamHasResponseHeader(hostcfnet::HttpReadStream&, const hostcfnet::HttpMessage&) override {
        std::lock_guard<std::mutex> hold(lock);
        headArrived = true;
        changed.notify_all();
    }
    void httpStreamHasBytes(hostcfnet::HttpReadStream& stream, std::vector<uint8_t>&& block) override {
        std::lock_guard<std::mutex> hold(lock);
        pending.insert(pending.end(), block.begin(), block.end());
        // A reply that comes faster than its reader takes it (a tunnel's
        // replies wait while an earlier one is read) is read from the peer
        // no further until the reader caught up.
        if (!paused && pending.size() >= kMaxHeldReplyBytes) {
            paused = true;
            stream.setReceivePaused(true);
        }
        queue(kBytesAvailable);
    }
    void httpStreamEnded(hostcfnet::HttpReadStream&) override {
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
        queue(kEndEncountered);
    }
    void httpStreamFailed(hostcfnet::HttpReadStream&, int32_t, const std::string&) override {
        std::lock_guard<std::mutex> hold(lock);
        failed = true;
        queue(kErrorOccurred);
    }

    // Under lock: the event waits for the client's loop.
    void queue(StreamEvent event) {
        changed.notify_all();
        if (!loop) return;
        if (event != kBytesAvailable || events.empty() || events.back() != kBytesAvailable)
            events.push_back(event);
        if (posted) return;
        posted = true;
        std::weak_ptr<StreamLink> weak = self;
        loop->post([weak] {
            std::shared_ptr<StreamLink> link = weak.lock();
            if (!link) return;
            CFHttpClient* client;
            {
                std::lock_guard<std::mutex> hold(link->lock);
                link->posted = false;
                client = link->client;
            }
            // The loop's thread is the client's: a close cleared it before.
            if (client) client->runPendingStreamEvents();
        });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<uint8_t> pending;
    std::deque<StreamEvent> events;
    bool headArrived = false;
    bool ended = false;
    bool failed = false;
    bool posted = false;
    // The stream is held back until the reader took half of what it held.
    bool paused = false;
    // Set for the asynchronous style; cleared by close.
    hostfoundation::RunLoop* loop = nullptr;
    CFHttpClient* client = nullptr;
    std::weak_ptr<StreamLink> self;
};

// ---- The client

CFHttpClient::CFHttpClient(CorePlayer* player, const void* ownerThread) : player_(player) {
    if (ownerThread) {
        gate_ = std::make_unique<WaitEvent>(this);
        gate_->signal();
    }
}

CFHttpClient::~CFHttpClient() {
    close();
}

uint64_t CFHttpClient::nowMs() const {
    return player_ ? player_->clockMs() : timerMsUnwrapped();
}

int32_t CFHttpClient::post(const std::string& host, const std::string& path, int32_t port,
                           const uint8_t* body, size_t length, bool secure, const char* contentType) {
    if (closing_) return 0;
    responseHeaderText.clear();
    if (gate_) gate_->wait(0xFFFFFFFFu);
    const std::string url = urlFor(host, port, path, secure);
    auto request = hostcfnet::HttpMessage::request("POST", url);
    if (contentType && *contentType) request.setField("Content-Type", contentType);
    request.setBody(std::vector<uint8_t>(body, body + (body ? length : 0)));
    releaseStream();
    auto link = std::make_shared<StreamLink>();
    link->self = link;
    link->client = this;
    std::shared_ptr<hostcfnet::HttpReadStream> stream = hostcfnet::HttpReadStream::create(std::move(request));
    stream->setProxySettings(hostcfnet::copySystemProxySettings());
    // A peer that takes ten seconds to accept or read the request fails the
    // stream, which ends the wait below as an error rather than a hang.
    stream->setTimeout(double(kReadTimeoutMs) / 1000.0);
    bool opened = stream->open(link.get());
    if (opened) {
        stream_ = stream;
        link_ = link;
        // Open once the request went out (or an answer came): the stream's
        // own reports end the wait, looked at in 1 ms steps.
        std::unique_lock<std::mutex> hold(link->lock);
        for (;;) {
            if (link->failed) {
                opened = false;
                break;
            }
            if (link->headArrived || link->ended || uint64_t(stream->bytesWritten()) >= length) break;
            link->changed.wait_for(hold, std::chrono::milliseconds(1));
        }
    }
    if (opened) openedUnread_ = true;
    if (gate_) gate_->signal();
    if (!opened && !closing_) close();
    return opened && !closing_ ? 1 : 0;
}

CFHttpClient::StreamStatus CFHttpClient::streamStatus() const {
    if (!stream_ || !link_) return StreamStatus::kNotOpen;
    std::lock_guard<std::mutex> hold(link_->lock);
    if (link_->failed) return StreamStatus::kError;
    if (link_->ended && link_->pending.empty()) return StreamStatus::kAtEnd;
    return StreamStatus::kOpen;
}

size_t CFHttpClient::replyBytesHeld() const {
    if (!link_) return 0;
    std::lock_guard<std::mutex> hold(link_->lock);
    return link_->pending.size();
}

bool CFHttpClient::bytesAvailable() const {
    if (!link_) return false;
    std::lock_guard<std::mutex> hold(link_->lock);
    return !link_->pending.empty();
}

size_t CFHttpClient::readBuffered(uint8_t* out, size_t n) {
    if (!link_) return 0;
    std::lock_guard<std::mutex> hold(link_->lock);
    const size_t count = std::min(n, link_->pending.size());
    std::copy_n(link_->pending.begin(), count, out);
    link_->pending.erase(link_->pending.begin(), link_->pending.begin() + ptrdiff_t(count));
    if (link_->paused && link_->pending.size() <= kMaxHeldReplyBytes / 2) {
        link_->paused = false;
        if (stream_) stream_->setReceivePaused(false);
    }
    return count;
}

int32_t CFHttpClient::read(uint8_t* buffer, int32_t n) {
    return readReply(buffer, n, false);
}

int32_t CFHttpClient::readReply(uint8_t* buffer, int32_t n, bool forClose) {
    if (gate_) gate_->wait(0xFFFFFFFFu);
    openedUnread_ = false;
    const uint64_t start = nowMs();
    auto giveBack = [&](int32_t answer) {
        if (gate_) gate_->signal();
        return answer;
    };
    while (stream_ && (forClose || !closing_)) {
        if (bytesAvailable()) {
            if (responseHeaderText.empty()) takeResponseHeader();
            const size_t got = n > 0 ? readBuffered(buffer, size_t(n)) : 0;
            if (got > 0) return giveBack(int32_t(got));
        } else {
            const StreamStatus status = streamStatus();
            if (status == StreamStatus::kAtEnd) {
                if (responseHeaderText.empty()) takeResponseHeader();
                return giveBack(-1);
            }
            if (status == StreamStatus::kError) return giveBack(-1);
        }
        if (nowMs() - start > kReadTimeoutMs) {
            // Silence: the stream goes.
            releaseStream();
            return giveBack(-1);
        }
        std::unique_lock<std::mutex> hold(link_->lock);
        if (link_->pending.empty() && !link_->ended && !link_->failed)
            link_->changed.wait_for(hold, std::chrono::milliseconds(kReadPollMs));
    }
    return giveBack(-1);
}

int32_t CFHttpClient::setTarget(const std::string& host, int32_t port, bool secure) {
    host_ = host;
    port_ = port;
    secure_ = secure;
    body_.reset();
    contentLength_ = 0;
    responseBody.clear();
    status_ = 0;
    return 1;
}

int32_t CFHttpClient::buildRequest(const std::string& path, std::string_view headerText,
                                   uint64_t contentLength, const std::string& method) {
    body_ = std::make_shared<SegmentedBody>();
    contentLength_ = contentLength;
    return makeRequest(urlFor(host_, port_, path, secure_), headerText, contentLength, method);
}

std::string CFHttpClient::urlFor(const std::string& host, int32_t port, const std::string& path,
                                 bool secure) {
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
}

void CFHttpClient::addCookies(const std::string& url) {
    if (!cookiesEnabled_ || url.empty()) return;
    hostfoundation::HTTPCookieStorage& store = hostfoundation::HTTPCookieStorage::shared();
    if (store.acceptPolicy() == hostfoundation::HTTPCookieStorage::AcceptPolicy::Never) return;
    const std::string cookies = store.cookieHeaderFor(url);
    if (!cookies.empty()) request_->setField("Cookie", cookies);
}

int32_t CFHttpClient::makeRequest(const std::string& url, std::string_view headerText, uint64_t contentLength,
                                  const std::string& method) {
    request_.reset();
    if (url.empty()) return 0;
    // A network location: a scheme and an authority with a host.
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    if (syntax.scheme.empty() || !syntax.hasAuthority || !syntax.authority.valid ||
        syntax.authority.host.empty())
        return 0;
    if (method.empty() || method.find_first_of(" \t\r\n") != std::string::npos) return 0;
    request_ = std::make_unique<hostcfnet::HttpMessage>(hostcfnet::HttpMessage::request(method, url));
    request_->setField("Connection", "Close");
    addCookies(url);
    if (userAgent.empty()) {
        request_.reset();
        return 0;
    }
    request_->setField("User-Agent", userAgent);
    request_->setField(kVersionHeader, kVersionText);
    request_->setField("Accept-Types", "text/*");
    if (!applyRequestHeaderText(headerText, *request_)) {
        request_.reset();
        return 0;
    }
    request_->setField("Content-Length", std::to_string(contentLength));
    return 1;
}

int32_t CFHttpClient::appendBody(const uint8_t* bytes, size_t n) {
    if (n == 0) return 1;
    if (!body_ || !bytes || body_->total_ + n > contentLength_) return 0;
    SegmentedBody::Segment segment;
    segment.bytes.assign(bytes, bytes + n);
    segment.length = n;
    body_->total_ += n;
    body_->heldBytes_ += n;
    body_->segments_.push_back(std::move(segment));
    return 1;
}

int32_t CFHttpClient::appendBodySource(std::unique_ptr<HttpBodySource> source, uint64_t length) {
    if (length == 0) return 1;
    if (!body_ || !source || body_->total_ + length > contentLength_) return 0;
    SegmentedBody::Segment segment;
    segment.source = std::move(source);
    segment.length = length;
    body_->total_ += length;
    body_->segments_.push_back(std::move(segment));
    return 1;
}

size_t CFHttpClient::bodyBytesHeld() const {
    return body_ ? body_->heldBytes_ : 0;
}

int32_t CFHttpClient::start() {
    if (!request_) {
        close();
        return 1;
    }
    releaseStream();
    hostcfnet::HttpMessage request = *request_;
    std::shared_ptr<hostcfnet::HttpReadStream> stream;
    const uint64_t used = body_ ? body_->total_ : 0;
    if (used > 0) {
        // What is sent is what was appended.
        request.setField("Content-Length", std::to_string(used));
        stream =
            hostcfnet::HttpReadStream::createForStreamedRequest(std::move(request), body_, int64_t(used));
    } else {
        stream = hostcfnet::HttpReadStream::create(std::move(request));
    }
    stream->setProxySettings(hostcfnet::copySystemProxySettings());
    auto link = std::make_shared<StreamLink>();
    link->self = link;
    link->client = this;
    link->loop = &hostfoundation::RunLoop::current();
    if (!stream->open(link.get())) {
        close();
        return 1;
    }
    stream_ = stream;
    link_ = link;
    return 0;
}

void CFHttpClient::runPendingStreamEvents() {
    for (;;) {
        std::shared_ptr<StreamLink> link = link_;
        if (!link) return;
        StreamEvent event;
        {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->events.empty()) return;
            event = link->events.front();
            link->events.pop_front();
        }
        onStreamEvent(event);
    }
}

void CFHttpClient::onStreamEvent(StreamEvent event) {
    switch (event) {
    case kEndEncountered:
        if (status_ == 0) takeResponseHeader();
        break;
    case kErrorOccurred:
        status_ = -1;
        break;
    case kBytesAvailable: {
        takeResponseHeader();
        uint8_t chunk[kBodyReadBytes];
        for (;;) {
            const size_t got = readBuffered(chunk, kBodyReadBytes);
            if (got == 0) break;
            // Kept as text: a zero byte ends what is kept of the piece.
            responseBody.append(reinterpret_cast<const char*>(chunk),
                                strnlen(reinterpret_cast<const char*>(chunk), got));
            status_ = statusAfterInterimChunk(status_, chunk, std::min<size_t>(got, 12));
            if (got != kBodyReadBytes) break;
        }
        break;
    }
    case kOpenCompleted:
        break;
    }
}

void CFHttpClient::takeResponseHeader() {
    if (!stream_) return;
    std::optional<hostcfnet::HttpMessage> head = stream_->responseHeader();
    if (!head) return;
    status_ = head->status();
    responseHeaderText.clear();
    for (const hostcfnet::HttpMessage::Field& field : head->allFields()) {
        responseHeaderText += field.first + ": " + field.second + "\r\n";
        if (hostcfnet::equalsIgnoringCase(field.first, "Location")) redirectLocation = field.second;
    }
}

int64_t CFHttpClient::bytesWritten() const {
    return stream_ ? stream_->bytesWritten() : 0;
}

void CFHttpClient::releaseStream() {
    if (link_) {
        std::lock_guard<std::mutex> hold(link_->lock);
        link_->client = nullptr;
        link_->loop = nullptr;
    }
    if (stream_) stream_->close();
    stream_.reset();
    link_.reset();
}

void CFHttpClient::close() {
    if (closing_.exchange(true)) return;
    if (openedUnread_ && stream_) {
        const StreamStatus status = streamStatus();
        // A posted request is carried out before its stream goes.
        if (status != StreamStatus::kNotOpen && status != StreamStatus::kAtEnd &&
            status != StreamStatus::kClosed && status != StreamStatus::kError) {
            uint8_t discarded;
            readReply(&discarded, 1, true);
        }
    }
    openedUnread_ = false;
    if (gate_) {
        gate_->wait(0xFFFFFFFFu);
        gate_->signal();
    }
    request_.reset();
    releaseStream();
    body_.reset();
    responseBody.clear();
    contentLength_ = 0;
    closing_ = false;
}

} // namespace player
