#include "host/cfnetwork/HttpReadStream.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "host/cfnetwork/ProxySettings.h"
#include "host/cfnetwork/StreamPair.h"
#include "host/foundation/FileURL.h"
#include "host/foundation/Locale.h"
#include "host/foundation/UrlSyntax.h"

namespace hostcfnet {

namespace {

// A user-information part as libcurl reads it: the bytes that would end
// or split it are escaped, escapes already written are kept.
std::string escapedUserPart(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b <= 0x20 || b >= 0x7F || c == '@' || c == ':' || c == '/' || c == '?' || c == '#' || c == '\\')
            hostfoundation::appendPercentEscaped(&out, b);
        else
            out += c;
    }
    return out;
}

// The URL libcurl connects to, made from the parts read here, and the
// host the peer's certificate must name (an IDNA host in its ASCII form,
// as libcurl resolves it); false when libcurl cannot take the parts.
bool connectionTarget(const hostfoundation::UrlSyntax& syntax, std::string* url, std::string* host) {
    CURLU* handle = curl_url();
    if (!handle) return false;
    const hostfoundation::UrlAuthority& authority = syntax.authority;
    bool ok = curl_url_set(handle, CURLUPART_SCHEME, syntax.lowerScheme().c_str(), 0) == CURLUE_OK &&
              curl_url_set(handle, CURLUPART_HOST, std::string(authority.host).c_str(), 0) == CURLUE_OK &&
              curl_url_set(handle, CURLUPART_PATH, syntax.requestPath().c_str(), 0) == CURLUE_OK;
    if (ok && authority.port >= 0)
        ok = curl_url_set(handle, CURLUPART_PORT, std::to_string(authority.port).c_str(), 0) == CURLUE_OK;
    if (ok && syntax.hasQuery)
        ok = curl_url_set(handle, CURLUPART_QUERY, std::string(syntax.query).c_str(), 0) == CURLUE_OK;
    if (ok && authority.hasUserInfo) {
        const size_t colon = authority.userInfo.find(':');
        ok = curl_url_set(handle, CURLUPART_USER,
                          escapedUserPart(authority.userInfo.substr(0, colon)).c_str(), 0) == CURLUE_OK;
        if (ok && colon != std::string_view::npos)
            ok = curl_url_set(handle, CURLUPART_PASSWORD,
                              escapedUserPart(authority.userInfo.substr(colon + 1)).c_str(), 0) == CURLUE_OK;
    }
    char* text = nullptr;
    char* name = nullptr;
    // A host the conversion cannot take is checked as written; the
    // connection then fails the same way.
    ok = ok && curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK &&
         (curl_url_get(handle, CURLUPART_HOST, &name, CURLU_PUNYCODE) == CURLUE_OK ||
          curl_url_get(handle, CURLUPART_HOST, &name, 0) == CURLUE_OK);
    if (ok) {
        *url = text;
        *host = hostfoundation::asciiLower(name);
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
            *host = host->substr(1, host->size() - 2);
    }
    curl_free(text);
    curl_free(name);
    curl_url_cleanup(handle);
    return ok;
}

int64_t integerEntry(const hostfoundation::PropertyValue& settings, const char* key) {
    const hostfoundation::PropertyValue* value = settings.find(key);
    const int64_t* number = value ? value->get<int64_t>() : nullptr;
    return number ? *number : 0;
}

int32_t errorCodeFor(CURLcode code, long verifyResult) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kUrlErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kUrlErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return kUrlErrorCannotConnectToHost;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kUrlErrorUnsupportedUrl;
    case CURLE_URL_MALFORMAT:
        return kUrlErrorBadUrl;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return kUrlErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_WRITE_ERROR:
        return kUrlErrorBadServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        // The OpenSSL verification codes: 9 not yet valid, 10 expired, 2,
        // 18, 19, 20 and 21 a chain that ends at no trusted root.
        switch (verifyResult) {
        case 9:
            return kUrlErrorServerCertificateNotYetValid;
        case 10:
            return kUrlErrorServerCertificateHasBadDate;
        case 2:
        case 18:
        case 19:
        case 20:
        case 21:
            return kUrlErrorServerCertificateHasUnknownRoot;
        default:
            return kUrlErrorServerCertificateUntrusted;
        }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
        return kUrlErrorSecureConnectionFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return kUrlErrorCancelled;
    default:
        return kUrlErrorUnknown;
    }
}

} // namespace

std::string proxyForUrl(const hostfoundation::PropertyValue* settings, const std::string& url) {
    if (!settings) return {};
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    const std::string host = syntax.lowerHost();
    const bool secure = syntax.lowerScheme() == "https";
    if (integerEntry(*settings, secure ? kProxiesHTTPSEnable : kProxiesHTTPEnable) != 1) return {};
    if (const hostfoundation::PropertyValue* list = settings->find(kProxiesExceptionsList)) {
        if (const auto* hosts = list->array())
            for (const hostfoundation::PropertyValue& entry : *hosts)
                if (const std::string* text = entry.string(); text && equalsIgnoringCase(*text, host))
                    return {};
    }
    const hostfoundation::PropertyValue* proxyHost =
        settings->find(secure ? kProxiesHTTPSProxy : kProxiesHTTPProxy);
    const std::string* hostText = proxyHost ? proxyHost->string() : nullptr;
    const int64_t port = integerEntry(*settings, secure ? kProxiesHTTPSPort : kProxiesHTTPPort);
    if (!hostText || hostText->empty() || port <= 0 || port > 65535) return {};
    const bool v6 = hostText->find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + *hostText + "]" : *hostText) + ":" + std::to_string(port);
}

// The process's one transfer thread and its multi handle. Made on first
// use and kept for the rest of the process (its thread is detached), so
// that no stream outlives it.
class HttpTransferEngine {
public:
    // The longest body bytes wait to be gathered into a larger block.
    static constexpr auto kGatherTime = std::chrono::milliseconds(2);

    static HttpTransferEngine& instance() {
        static HttpTransferEngine* engine = new HttpTransferEngine();
        return *engine;
    }

    void add(std::shared_ptr<HttpReadStream> stream) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            incoming_.push_back(std::move(stream));
        }
        wake();
    }
    void wake() { curl_multi_wakeup(multi_); }

private:
    HttpTransferEngine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        std::thread thread([this] { run(); });
        threadId_ = thread.get_id();
        thread.detach();
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static size_t onBodyRead(char* out, size_t size, size_t count, void* user);
    static CURLcode onSslContext(CURL* easy, void* sslContext, void* user);
    static int verifyPeer(X509_STORE_CTX* context, void* user);

    bool begin(const std::shared_ptr<HttpReadStream>& stream);
    // The body bytes gathered so far go to the client as one block.
    static void deliverBody(HttpReadStream& stream);
    void finish(CURL* easy, CURLcode code);
    // The end of a stream's exchange (its endCode_) to its client.
    static void report(HttpReadStream& stream);
    void drop(CURL* easy);
    void run();

    CURLM* multi_ = nullptr;
    std::thread::id threadId_;
    std::mutex lock_;
    std::vector<std::shared_ptr<HttpReadStream>> incoming_;
    std::map<CURL*, std::shared_ptr<HttpReadStream>> active_;
    // Streams whose exchange ended while they were held back with body
    // bytes still to hand over.
    std::vector<std::shared_ptr<HttpReadStream>> ending_;
};

size_t HttpTransferEngine::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* stream = static_cast<HttpReadStream*>(user);
    const size_t length = size * count;
    if (stream->closed_) return length;
    switch (stream->reader_.addLine(data, length)) {
    case HttpResponseHeadReader::Result::NeedMore:
        return length;
    case HttpResponseHeadReader::Result::Malformed:
        stream->malformed_ = true;
        return 0;
    case HttpResponseHeadReader::Result::Complete:
        break;
    }
    const HttpMessage head = stream->reader_.head();
    stream->reader_.reset();
    {
        std::lock_guard<std::mutex> hold(stream->headLock_);
        stream->head_ = head;
    }
    std::lock_guard<std::recursive_mutex> hold(stream->clientLock_);
    if (!stream->closed_ && stream->client_) stream->client_->httpStreamHasResponseHeader(*stream, head);
    return length;
}

size_t HttpTransferEngine::onBody(char* data, size_t size, size_t count, void* user) {
    auto* stream = static_cast<HttpReadStream*>(user);
    const size_t length = size * count;
    if (stream->closed_) return length;
    if (stream->pauseWanted_) {
        // Kept by libcurl and given again once the stream goes on.
        stream->pauseApplied_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    stream->bytesRead_ += int64_t(length);
    if (length == 0) return 0;
    // The socket's reads are gathered into blocks of up to kGatherBytes;
    // the transfer loop hands over what is left once it is old enough.
    std::vector<uint8_t>& pending = stream->pendingBody_;
    if (!pending.empty() && pending.size() + length > HttpReadStream::kGatherBytes) deliverBody(*stream);
    if (pending.empty()) stream->pendingSince_ = std::chrono::steady_clock::now();
    if (pending.capacity() < HttpReadStream::kGatherBytes) pending.reserve(HttpReadStream::kGatherBytes);
    pending.insert(pending.end(), reinterpret_cast<uint8_t*>(data),
                   reinterpret_cast<uint8_t*>(data) + length);
    if (pending.size() >= HttpReadStream::kGatherBytes) deliverBody(*stream);
    return length;
}

void HttpTransferEngine::deliverBody(HttpReadStream& stream) {
    if (stream.pendingBody_.empty()) return;
    std::vector<uint8_t> block = std::move(stream.pendingBody_);
    stream.pendingBody_ = {};
    // A short block (a slow peer, a small body) holds no more than it needs.
    if (block.size() < block.capacity() / 2) block.shrink_to_fit();
    std::lock_guard<std::recursive_mutex> hold(stream.clientLock_);
    if (!stream.closed_ && stream.client_) stream.client_->httpStreamHasBytes(stream, std::move(block));
}

int HttpTransferEngine::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* stream = static_cast<HttpReadStream*>(user);
    stream->bytesWritten_ = int64_t(uploaded);
    return 0;
}

size_t HttpTransferEngine::onBodyRead(char* out, size_t size, size_t count, void* user) {
    auto* stream = static_cast<HttpReadStream*>(user);
    if (stream->closed_ || !stream->bodyStream_) return CURL_READFUNC_ABORT;
    const int64_t got = stream->bodyStream_->read(reinterpret_cast<uint8_t*>(out), size * count);
    if (got < 0) return CURL_READFUNC_ABORT;
    return size_t(got);
}

CURLcode HttpTransferEngine::onSslContext(CURL*, void* sslContext, void* user) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &HttpTransferEngine::verifyPeer,
                                     user);
    return CURLE_OK;
}

// The chain check of a secure connection: the peer's chain is kept, the
// pinned certificate passes, anything else takes the verifier's usual
// path (with the host name checked here when libcurl does not).
int HttpTransferEngine::verifyPeer(X509_STORE_CTX* context, void* user) {
    auto* stream = static_cast<HttpReadStream*>(user);
    X509* leaf = X509_STORE_CTX_get0_cert(context);
    std::vector<std::vector<uint8_t>> chain;
    auto keep = [&chain](X509* cert) {
        const int length = i2d_X509(cert, nullptr);
        if (length <= 0) return;
        std::vector<uint8_t> der(static_cast<size_t>(length));
        unsigned char* at = der.data();
        i2d_X509(cert, &at);
        chain.push_back(std::move(der));
    };
    STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(context);
    if (leaf && (!sent || sk_X509_num(sent) == 0 || X509_cmp(sk_X509_value(sent, 0), leaf) != 0)) keep(leaf);
    for (int i = 0; sent && i < sk_X509_num(sent); ++i) keep(sk_X509_value(sent, i));
    {
        std::lock_guard<std::mutex> hold(stream->headLock_);
        stream->peerChain_ = chain;
    }
    if (!stream->pinned_) return X509_verify_cert(context);
    if (leaf && !chain.empty()) {
        HttpReadStream::CertificateDigest digest{};
        unsigned int length = 0;
        if (X509_digest(leaf, EVP_sha256(), digest.data(), &length) == 1 && length == digest.size() &&
            CRYPTO_memcmp(digest.data(), stream->pinned_->data(), digest.size()) == 0) {
            X509_STORE_CTX_set_error(context, X509_V_OK);
            return 1;
        }
    }
    const std::string& host = stream->verifyHost_;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    const bool numeric = host.find(':') != std::string::npos ||
                         (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos);
    if ((numeric ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                 : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0)) != 1) {
        X509_STORE_CTX_set_error(context, X509_V_ERR_HOSTNAME_MISMATCH);
        return 0;
    }
    return X509_verify_cert(context);
}

bool HttpTransferEngine::begin(const std::shared_ptr<HttpReadStream>& stream) {
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    const HttpMessage& request = stream->request_;
    curl_easy_setopt(easy, CURLOPT_URL, stream->connectUrl_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(HttpReadStream::kBlockBytes));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, stream->errorBuffer_);
    // Secure connections: TLS 1.2 or newer, the chain and the host name
    // verified, against the test's authority when one is set.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string anchors = trustAnchorsFile();
    if (!anchors.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, anchors.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &HttpTransferEngine::onSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, stream.get());
    if (stream->pinned_) {
        // The pinned certificate may name another host: the chain check
        // above checks the name of any other. Its connection is the
        // exchange's alone.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    // The proxy is the settings dictionary's; libcurl's own reading of the
    // environment is turned off by an empty proxy.
    const std::string proxy = proxyForUrl(stream->proxy_.get(), request.url());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (stream->timeout_ > 0) {
        const long seconds = std::max(1L, long(stream->timeout_ + 0.999));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(stream->timeout_ * 1000));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    const std::string& method = request.method();
    const std::vector<uint8_t>& body = request.body();
    if (stream->bodyStream_) {
        // A streamed body: libcurl asks for it block by block.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpTransferEngine::onBodyRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, stream.get());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(stream->bodyLength_));
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (!body.empty() && method != "GET") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }
    // The request's own fields go as they are; libcurl adds no Expect and
    // no Content-Type of its own.
    curl_slist* list = nullptr;
    bool hasType = false, hasAccept = false;
    for (const HttpMessage::Field& f : request.allFields()) {
        if (f.first.empty() || f.first.find_first_of(":\r\n") != std::string::npos ||
            f.second.find_first_of("\r\n") != std::string::npos)
            continue;
        hasType = hasType || equalsIgnoringCase(f.first, "Content-Type");
        hasAccept = hasAccept || equalsIgnoringCase(f.first, "Accept");
        const std::string line = f.second.empty() ? f.first + ";" : f.first + ": " + f.second;
        list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");
    if (!hasType) list = curl_slist_append(list, "Content-Type:");
    if (!hasAccept) list = curl_slist_append(list, "Accept: */*");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    stream->headerList_ = list;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransferEngine::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, stream.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransferEngine::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, stream.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransferEngine::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, stream.get());
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        curl_slist_free_all(list);
        stream->headerList_ = nullptr;
        curl_easy_cleanup(easy);
        return false;
    }
    stream->easy_ = easy;
    active_[easy] = stream;
    return true;
}

void HttpTransferEngine::drop(CURL* easy) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::shared_ptr<HttpReadStream> stream = it->second;
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(static_cast<curl_slist*>(stream->headerList_));
    stream->headerList_ = nullptr;
    stream->easy_ = nullptr;
}

void HttpTransferEngine::finish(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::shared_ptr<HttpReadStream> stream = it->second;
    long verify = 0;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    drop(easy);
    stream->endCode_ = code;
    stream->endVerify_ = verify;
    // The body read before the end comes before the end's report: a
    // stream held back keeps both until it goes on.
    if (stream->pauseWanted_ && !stream->pendingBody_.empty() && !stream->closed_) {
        ending_.push_back(std::move(stream));
        return;
    }
    report(*stream);
}

void HttpTransferEngine::report(HttpReadStream& stream) {
    deliverBody(stream);
    std::lock_guard<std::recursive_mutex> hold(stream.clientLock_);
    if (stream.closed_ || !stream.client_ || stream.reported_) return;
    stream.reported_ = true;
    bool haveHead;
    {
        std::lock_guard<std::mutex> headHold(stream.headLock_);
        haveHead = stream.head_.has_value();
    }
    const auto code = static_cast<CURLcode>(stream.endCode_);
    if (code == CURLE_OK && haveHead) {
        stream.client_->httpStreamEnded(stream);
        return;
    }
    int32_t error = code == CURLE_OK || stream.malformed_ ? int32_t(kUrlErrorBadServerResponse)
                                                          : errorCodeFor(code, stream.endVerify_);
    std::string text = stream.errorBuffer_[0] ? stream.errorBuffer_ : curl_easy_strerror(code);
    if (stream.malformed_) text = "the response's head is malformed";
    stream.client_->httpStreamFailed(stream, error, text);
}

void HttpTransferEngine::run() {
    for (;;) {
        std::vector<std::shared_ptr<HttpReadStream>> incoming;
        {
            std::lock_guard<std::mutex> hold(lock_);
            incoming.swap(incoming_);
        }
        for (const auto& stream : incoming) {
            if (stream->closed_) continue;
            if (!begin(stream)) {
                std::lock_guard<std::recursive_mutex> hold(stream->clientLock_);
                if (!stream->closed_ && stream->client_) {
                    stream->reported_ = true;
                    stream->client_->httpStreamFailed(*stream, kUrlErrorUnknown,
                                                      "the transfer cannot be made");
                }
            }
        }
        // Closed streams go; paused ones that may go on are let go.
        std::vector<CURL*> closed;
        for (auto& [easy, stream] : active_) {
            if (stream->closed_) {
                closed.push_back(easy);
            } else if (stream->pauseApplied_ && !stream->pauseWanted_) {
                stream->pauseApplied_ = false;
                deliverBody(*stream);
                curl_easy_pause(easy, CURLPAUSE_CONT);
            }
        }
        for (CURL* easy : closed) drop(easy);
        // Ended while held back: the last block and the end once it goes on.
        for (size_t i = 0; i < ending_.size();) {
            if (ending_[i]->closed_ || !ending_[i]->pauseWanted_) {
                report(*ending_[i]);
                ending_.erase(ending_.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        // What the passes read goes on once it fills a gathering block or
        // has waited kGatherTime, unless its stream is held back (then with
        // the rest once it goes on): a thread that keeps pace with its peer
        // finds a single socket read in each pass.
        const auto now = std::chrono::steady_clock::now();
        auto wait = std::chrono::milliseconds(1000);
        for (auto& [easy, stream] : active_) {
            if (stream->pauseWanted_ || stream->pendingBody_.empty()) continue;
            const auto due = stream->pendingSince_ + kGatherTime;
            if (stream->pendingBody_.size() >= HttpReadStream::kGatherBytes || now >= due)
                deliverBody(*stream);
            else
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        curl_multi_poll(multi_, nullptr, 0, int(wait.count()), nullptr);
    }
}

std::shared_ptr<HttpReadStream> HttpReadStream::create(HttpMessage request) {
    return std::shared_ptr<HttpReadStream>(new HttpReadStream(std::move(request)));
}

std::shared_ptr<HttpReadStream> HttpReadStream::createForStreamedRequest(HttpMessage request,
                                                                         std::shared_ptr<HttpBodyStream> body,
                                                                         int64_t length) {
    std::shared_ptr<HttpReadStream> stream = create(std::move(request));
    stream->bodyStream_ = std::move(body);
    stream->bodyLength_ = length < 0 ? 0 : length;
    return stream;
}

HttpReadStream::~HttpReadStream() = default;

bool HttpReadStream::open(HttpReadStreamClient* client) {
    if (opened_ || closed_) return false;
    // The host connected to and the host verified are the one this reading
    // of the URL found, the one the layers above made their decisions on.
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(request_.url());
    if (!syntax.isNetworkHttp() || !connectionTarget(syntax, &connectUrl_, &verifyHost_)) return false;
    opened_ = true;
    // No other thread knows the stream before it is added.
    client_ = client;
    HttpTransferEngine::instance().add(shared_from_this());
    return true;
}

void HttpReadStream::close() {
    {
        std::lock_guard<std::recursive_mutex> hold(clientLock_);
        closed_ = true;
        client_ = nullptr;
    }
    if (opened_) HttpTransferEngine::instance().wake();
}

void HttpReadStream::setReceivePaused(bool paused) {
    if (pauseWanted_.exchange(paused) == paused) return;
    if (!paused && opened_) HttpTransferEngine::instance().wake();
}

std::vector<std::vector<uint8_t>> HttpReadStream::peerCertificates() const {
    std::lock_guard<std::mutex> hold(headLock_);
    return peerChain_;
}

std::optional<HttpMessage> HttpReadStream::responseHeader() const {
    std::lock_guard<std::mutex> hold(headLock_);
    return head_;
}

} // namespace hostcfnet
