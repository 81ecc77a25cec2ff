#include "player/core/UrlStreamRequest.h"

#include <strings.h>

#include <cstring>

#include "bytes/AsciiCase.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/ContentVersions.h"

namespace player {

namespace {} // namespace

void UrlStreamRequest::setRequest(const UrlResolution& url, const uint8_t* body, int64_t bodyLength,
                                  const char* headerText, uint32_t flags, int32_t contentVersion,
                                  const Options& options) {
    requestUrl_ = url;
    firstUrl_ = url;
    const std::string& asked = options.method;
    body_.clear();
    hasBody_ = false;
    bool explicitLength = false;
    if (!bytes::asciiEqualIgnoringCase(asked.c_str(), "GET") && body) {
        if (bodyLength >= 0) {
            body_.assign(body, body + bodyLength);
            explicitLength = true;
        } else {
            const char* text = reinterpret_cast<const char*>(body);
            body_.assign(body, body + std::strlen(text));
        }
        hasBody_ = true;
    }
    headerText_ = headerText ? headerText : "";
    if (asked.empty() || bytes::asciiEqualIgnoringCase(asked.c_str(), "POST") ||
        bytes::asciiEqualIgnoringCase(asked.c_str(), "GET")) {
        // A GET's body was dropped above, so it stays a GET.
        const bool post = explicitLength || (bytes::asciiEqualIgnoringCase(asked.c_str(), "POST") &&
                                             contentVersion >= contentversion::kHttpStatusEvents);
        method_ = post ? "POST" : "GET";
    } else {
        method_ = asked;
    }
    options_ = options;
    options_.method = method_;
    flags_ = flags;
    contentVersion_ = contentVersion;
    finalUrl_.clear();
    httpStatus_ = 0;
    responseHeaders_ = HttpHeaders();
}

bool UrlStreamRequest::adjustMethodForRedirect(int32_t status) {
    if (bytes::asciiEqualIgnoringCase(method_.c_str(), "POST") && status != 307) {
        method_ = "GET";
    } else if (!bytes::asciiEqualIgnoringCase(method_.c_str(), "GET") &&
               !bytes::asciiEqualIgnoringCase(method_.c_str(), "HEAD")) {
        return false;
    }
    body_.clear();
    hasBody_ = false;
    return true;
}

bool UrlStreamRequest::hasRefusedMultipartBody() const {
    if (!hasBody_) return false;
    const HttpHeaders headers(headerText_.c_str(), HttpHeaders::kModeContentType);
    std::string type;
    if (!headers.getValues("Content-Type", type)) return false;
    return isRestrictedMultipartBody(type.c_str(), reinterpret_cast<const char*>(body_.data()),
                                     int(std::min<size_t>(body_.size(), 0x7FFFFFFF)));
}

} // namespace player
