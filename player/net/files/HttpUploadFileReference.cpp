// Uploads over the HTTP client: the body, the request, the poll and the
// cancel.
#include "player/net/files/HttpUploadFileReference.h"

#include <algorithm>
#include <cstring>

#include "bytes/AsciiCase.h"
#include "host/foundation/UrlSyntax.h"
#include "player/core/CorePlayer.h"
#include "player/core/UrlEncoded.h"
#include "player/foundation/CTFileManager.h"
#include "player/legacy/ScriptAtom.h"
#include "player/net/files/UploadBodySource.h"
#include "player/net/http/CFHttpClient.h"
#include "player/security/SecurityContextScope.h"

namespace player {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kDisposition = "Content-Disposition: form-data; name=";
// Fresh boundaries tried before an upload whose data holds each of them
// gives up.
constexpr int32_t kBoundaryAttempts = 8;

// A quoted parameter value: '"' and '\' escaped; false when it holds a
// line break, which would end the header line.
bool appendQuoted(std::string& out, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return true;
}

// The file's bytes for the body, read from the upload's body source in its
// chunks as the connection asks for them (on the transfer thread).
class UploadFileChunks final : public HttpBodySource {
public:
    UploadFileChunks(std::unique_ptr<CTFileManager> files, std::unique_ptr<UploadBodySource> source,
                     uint64_t total)
        : files_(std::move(files)), source_(std::move(source)), remaining_(total) {
        // Empty at first: the first look reads.
        source_->setPosition(source_->chunkSize());
    }
    int64_t read(uint8_t* out, size_t maximum) override {
        if (remaining_ == 0) return 0;
        if (source_->position() >= source_->chunkSize()) {
            const uint32_t n = source_->nextChunk(uint32_t(std::min<uint64_t>(remaining_, 0xFFFFFFFFu)));
            if (n == 0) return -1;
            // The buffer may be larger than what was read at the end.
            available_ = n;
        }
        const uint32_t position = source_->position();
        const size_t n = std::min<size_t>({maximum, size_t(available_ - position), size_t(remaining_)});
        std::memcpy(out, source_->chunkData() + position, n);
        source_->setPosition(uint32_t(position + n));
        if (source_->position() >= available_) source_->setPosition(source_->chunkSize());
        remaining_ -= n;
        return int64_t(n);
    }

private:
    std::unique_ptr<CTFileManager> files_;
    std::unique_ptr<UploadBodySource> source_;
    uint64_t remaining_;
    uint32_t available_ = 0;
};

// Whether the file holds the text, read in the body source's chunks with
// the text's length less one carried over between them.
bool fileHolds(CTFileManager* files, const std::string& path, uint64_t size, const std::string& text) {
    UploadBodySource scan(files);
    if (!scan.open(path.c_str())) return false;
    scan.allocateChunk(size);
    scan.setPosition(scan.chunkSize());
    std::string window;
    for (uint64_t left = size; left > 0;) {
        const uint32_t n = scan.nextChunk(uint32_t(std::min<uint64_t>(left, 0xFFFFFFFFu)));
        if (n == 0) break;
        window.append(reinterpret_cast<const char*>(scan.chunkData()), n);
        if (window.find(text) != std::string::npos) return true;
        if (window.size() >= text.size()) window.erase(0, window.size() - (text.size() - 1));
        scan.setPosition(scan.chunkSize());
        left -= n;
    }
    return false;
}

// The boundary where it does not belong: in the head's texts of script
// (a name, a variable, the field name), that is more often than its own
// delimiters, one before each of the parts.
bool headHoldsBoundaryOutsideDelimiters(const UploadBodySource& source, size_t parts) {
    const std::string& head = source.bodyHead;
    const std::string& b = source.boundary;
    size_t found = 0;
    for (size_t at = head.find(b); at != std::string::npos; at = head.find(b, at + 1)) ++found;
    return found != parts;
}

// The request target of a URL: its path and query ("/" when none).
std::string requestTargetOf(const std::string& url) {
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    return syntax.hasAuthority ? syntax.requestTarget() : "/";
}

bool startsWithHttps(const std::string& url) {
    return bytes::asciiStartsIgnoringCase(url, "https");
}

} // namespace

UploadBodyError buildUploadHead(UploadBodySource& source, const std::string& name,
                                const std::string& fieldName, const std::string& postData,
                                int32_t contentVersion, size_t* variableParts) {
    size_t variables = 0;
    const std::string& b = source.boundary;
    std::string head = "--" + b + kCrLf + kDisposition + "\"Filename\"" + kCrLf + kCrLf;
    if (name.find_first_of("\r\n") != std::string::npos) return UploadBodyError::kUnsafeText;
    head += name + kCrLf + "--";
    for (size_t at = 0; at <= postData.size();) {
        size_t end = postData.find('&', at);
        if (end == std::string::npos) end = postData.size();
        const std::string_view pair(postData.data() + at, end - at);
        at = end + 1;
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
            const std::string n = decodeUrlEncodedText(pair.substr(0, equals), contentVersion, false);
            const std::string v = decodeUrlEncodedText(pair.substr(equals + 1), contentVersion, false);
            if (!n.empty() && !v.empty()) {
                head += b + kCrLf + kDisposition;
                if (!appendQuoted(head, n)) return UploadBodyError::kUnsafeText;
                head += std::string(kCrLf) + kCrLf + v + kCrLf + "--";
                ++variables;
            }
        }
        if (end == postData.size()) break;
    }
    head += b + kCrLf + kDisposition;
    if (!appendQuoted(head, fieldName)) return UploadBodyError::kUnsafeText;
    head += "; filename=";
    if (!appendQuoted(head, name)) return UploadBodyError::kUnsafeText;
    head += kCrLf;
    head += std::string("Content-Type: application/octet-stream") + kCrLf + kCrLf;
    source.bodyHead = std::move(head);
    if (variableParts) *variableParts = variables;
    return UploadBodyError::kNone;
}

bool uploadBoundaryClashes(const UploadBodySource& source, size_t variableParts, CTFileManager* files,
                           const std::string& path, uint64_t size) {
    // Row 1, each variable's part and the file's part.
    return headHoldsBoundaryOutsideDelimiters(source, variableParts + 2) ||
           fileHolds(files, path, size, source.boundary);
}

void buildUploadTail(UploadBodySource& source) {
    const std::string& b = source.boundary;
    source.bodyTail = std::string(kCrLf) + "--" + b + kCrLf + kDisposition + "\"Upload\"" + kCrLf + kCrLf +
                      "Submit Query" + kCrLf + "--" + b + "--";
}

void setMultipartHeaderText(UploadBodySource& source, const std::string& extraHeaders) {
    source.requestHeaders = "multipart/form-data; boundary=" + source.boundary + extraHeaders;
}

HttpUploadFileReference::HttpUploadFileReference(CorePlayer* player, HXgc::GC* gc)
    : FileReference(player, gc) {}

HttpUploadFileReference::~HttpUploadFileReference() = default;

void HttpUploadFileReference::startUpload() {
    uploadOpenPending = false;
    uploadProgressChanged = false;
    uploadFinished = false;
    uploadFailed = false;
    responseText.clear();
    sendUpload();
}

void HttpUploadFileReference::failUpload() {
    if (uploadClient_) uploadClient_->close();
    uploadFailed = true;
    uploadFinished = true;
}

void HttpUploadFileReference::sendUpload() {
    ++uploadGeneration_;
    const std::string& urlText = url.url();
    const int32_t port = url.port() == 0 ? 80 : url.port();
    const bool secure = startsWithHttps(urlText);
    const std::string requestMethod = method.empty() ? "POST" : method;

    auto files = std::make_unique<CTFileManager>();
    auto source = std::make_unique<UploadBodySource>(files.get());
    uploadTotal = 0;
    uint64_t size = 0;
    if (!hasPath() || !files->getFileSize(path().c_str(), &size) || size > 0xFFFFFFFFu ||
        !source->open(path().c_str()))
        return failUpload();
    uploadTotal = uint32_t(size);
    source->allocateChunk(uploadTotal);

    if (!unencodedUpload) {
        const int32_t version = player() ? player()->rootContentVersion() : 0;
        const std::string field = uploadFieldName.empty() ? "Filedata" : uploadFieldName;
        bool clean = false;
        // The boundary must not occur in what it separates.
        for (int32_t attempt = 0; attempt < kBoundaryAttempts && !clean; ++attempt) {
            source->boundary.clear();
            source->makeBoundary();
            setMultipartHeaderText(*source, extraHeaders);
            size_t variables = 0;
            if (buildUploadHead(*source, name(), field, postData, version, &variables) !=
                UploadBodyError::kNone)
                return failUpload();
            buildUploadTail(*source);
            clean = !uploadBoundaryClashes(*source, variables, files.get(), path(), size);
        }
        if (!clean) return failUpload();
    } else {
        source->requestHeaders = extraHeaders;
    }

    uploadClient_.reset();
    uploadClient_ = std::make_unique<CFHttpClient>(player(), nullptr);
    if (clientOption) uploadClient_->ignoreLocalFlag();
    uploadClient_->setCookiesEnabled(useCookies);
    if (uploadClient_->setTarget(url.host(), port, secure) != 1) return failUpload();
    if (!userAgent.empty()) uploadClient_->userAgent = userAgent;
    uploadOpenPending = true;
    uploadRemaining = uploadTotal;
    uploadSent = 0;
    const std::string head = source->bodyHead, tail = source->bodyTail;
    const uint64_t contentLength = uint64_t(uploadTotal) + head.size() + tail.size();
    if (uploadClient_->buildRequest(requestTargetOf(urlText), source->requestHeaders, contentLength,
                                    requestMethod) != 1 ||
        uploadClient_->appendBody(reinterpret_cast<const uint8_t*>(head.data()), head.size()) != 1)
        return failUpload();
    // The file follows as the connection takes it; the chunks, the file and
    // its service go with the request.
    if (uploadClient_->appendBodySource(
            std::make_unique<UploadFileChunks>(std::move(files), std::move(source), uploadTotal),
            uploadTotal) != 1)
        return failUpload();
    uploadRemaining = 0;
    uploadSent = uploadTotal;
    if (uploadClient_->appendBody(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()) != 1)
        return failUpload();
    if (uploadClient_->start() == 1) {
        uploadFailed = true;
        uploadFinished = true;
    }
}

void HttpUploadFileReference::pollUpload() {
    int32_t status = 0;
    if (CFHttpClient* client = uploadClient_.get()) {
        // The stream's events wait for this thread's run loop: a tick that
        // comes first runs them here.
        client->runPendingStreamEvents();
        status = client->statusCode();
        if (uploadOpenPending) {
            uploadOpenPending = false;
            notify(kUploadOpened, kNoErrorDetail);
        }
        int64_t written = client->bytesWritten();
        if (written > 0) {
            written = std::min<int64_t>(written, uploadTotal);
            if (uint32_t(written) != uploadSent) {
                uploadSent = uint32_t(written);
                uploadProgressChanged = true;
            }
        }
        if (uploadProgressChanged) {
            uploadProgressChanged = false;
            notifyProgress(uploadSent, uploadTotal);
        }
        if (status != 0 && status != 100) {
            uploadFailed = status < 200 || status >= 300;
            uploadFinished = true;
        }
    }
    if (!uploadFinished) return;
    std::string location, headers;
    // The finished exchange leaves the record before its events: a listener
    // may start the next upload, whose client, hold and state are its own.
    std::unique_ptr<CFHttpClient> finished = std::move(uploadClient_);
    if (finished) {
        responseText = finished->responseBody;
        location = finished->redirectLocation;
        headers = finished->responseHeaderText;
        finished->close();
    }
    uploadFinished = false;
    const bool failed = uploadFailed;
    uploadFailed = false;
    const uint32_t generation = ++uploadGeneration_;
    const std::string text = responseText;
    {
        SecurityContextScope scope(&player()->security(), context());
        const std::string requestUrl = url.url();
        if (ScriptObject* legacy = legacyObject(); legacy && player()) {
            if (!failed) {
                broadcastToLegacy("onComplete", nullptr, 0);
                if (!text.empty()) {
                    const ScriptAtom data = ScriptAtom::fromCString(text.c_str(), &player()->legacy(),
                                                                    player()->rootContentVersion());
                    broadcastToLegacy("onUploadCompleteData", &data, 1);
                }
            } else if (!cancelled) {
                if (status <= 0) {
                    broadcastToLegacy("onIOError", nullptr, 0);
                } else {
                    const ScriptAtom code = ScriptAtom::fromInt(status, player()->legacy().collector());
                    broadcastToLegacy("onHTTPError", &code, 1);
                }
            }
        } else if (FileReferenceOwner* o = owner()) {
            if (!failed) {
                o->fileHttpStatus(true, status, requestUrl, location, headers);
                clearBusy();
                o->fileEvent(FileReferenceOwner::kComplete);
                if (!text.empty()) o->fileUploadData(text);
            } else if (!cancelled) {
                if (status > 0) {
                    o->fileHttpStatus(true, status, requestUrl, location, headers);
                    o->fileHttpStatus(false, status, requestUrl, location, headers);
                    if (o->hearsHttpResponseStatus()) o->fileUploadData(text);
                }
                clearBusy();
                o->fileIOError(2038, requestUrl);
            }
        }
    }
    // Unless an upload started meanwhile, which holds the owner again.
    if (generation == uploadGeneration_) releaseOwnerRefs();
}

void HttpUploadFileReference::cancelUpload() {
    if (!uploadClient_) return;
    uploadFinished = true;
    uploadFailed = true;
    uploadClient_->close();
    uploadClient_.reset();
}

PlatformFileReference::~PlatformFileReference() {
    cancelUpload();
}

bool PlatformFileReference::typeText(std::string* out) {
    if (!hasName_) return false;
    if (!typeTextCached_) {
        const size_t dot = name_.rfind('.');
        if (dot == std::string::npos) return false;
        typeTextValue_ = name_.substr(dot);
        typeTextCached_ = true;
    }
    *out = typeTextValue_;
    return true;
}

} // namespace player
