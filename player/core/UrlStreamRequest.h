// The request a URL stream carries: its URLs, body and header text, the
// HTTP method, the options the platform stream reads, and what the last
// response said (status, URL, headers). The loader holds one per stream;
// the providers read it and report the response into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/core/HttpHeaders.h"
#include "player/security/UrlResolution.h"

namespace player {

class UrlStreamRequest {
public:
    // What a request asks of the platform stream besides its URL and body.
    struct Options {
        // Empty: chosen from the body and the content version.
        std::string method;
        // Empty: the platform's default.
        std::string userAgent;
        bool handleCookies = true;
        bool followRedirects = true;
        bool useCache = true;
        bool cacheResponse = true;
        double timeoutMs = 0;
        bool useCredentials = true;
        bool synchronous = false;
        // Error responses deliver their response and body, and complete.
        bool deliverErrorBodies = false;
        // The header text's content type goes also with a request without
        // body.
        bool alwaysSendContentType = false;
        // The request's own credentials (empty: none).
        std::string userName;
        std::string password;
    };
    // The body length given with a body that is a C string.
    static constexpr int64_t kTextBody = -1;

    // Keeps the request. A GET sends no body. Without a method, or with
    // "GET" or "POST", the request is a POST when a body of explicit length
    // is sent, or when "POST" was asked by content of version 8 or more;
    // else a GET. Any other method stays as given.
    void setRequest(const UrlResolution& url, const uint8_t* body, int64_t bodyLength, const char* headerText,
                    uint32_t flags, int32_t contentVersion, const Options& options);

    // A redirect of the given status: a POST becomes a GET (not on 307),
    // a GET or HEAD stays; either way without body, and true. A POST on
    // 307 and any other method are not followed (false, body kept).
    bool adjustMethodForRedirect(int32_t status);
    // No status yet, or 2xx.
    bool isSuccessStatus() const { return httpStatus_ == 0 || (httpStatus_ >= 200 && httpStatus_ <= 299); }
    // The URL of the last response or redirect.
    void setFinalUrl(const std::string& text) { finalUrl_ = text; }
    void setResponseHeaders(const HttpHeaders& headers, int32_t status) {
        responseHeaders_ = headers;
        httpStatus_ = status;
    }
    // A body the upload rules refuse: its Content-Type (the header text's
    // first line) names a multipart body that is malformed or carries a
    // file. False without body or content type.
    bool hasRefusedMultipartBody() const;
    // Replaces the URL being loaded (an accepted redirect).
    void setRequestUrl(const UrlResolution& url) { requestUrl_ = url; }
    // The status of a redirect response.
    void setHttpStatus(int32_t status) { httpStatus_ = status; }
    // The redirect URL a policy check is deciding.
    void setPendingRedirect(const std::string& url) { pendingRedirect_ = url; }
    const std::string& pendingRedirect() const { return pendingRedirect_; }

    const UrlResolution& requestUrl() const { return requestUrl_; }
    const UrlResolution& firstUrl() const { return firstUrl_; }
    bool hasBody() const { return hasBody_; }
    const std::vector<uint8_t>& body() const { return body_; }
    const std::string& headerText() const { return headerText_; }
    const std::string& method() const { return method_; }
    const std::string& finalUrl() const { return finalUrl_; }
    uint32_t flags() const { return flags_; }
    int32_t contentVersion() const { return contentVersion_; }
    const Options& options() const { return options_; }
    int32_t httpStatus() const { return httpStatus_; }
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }

private:
    UrlResolution requestUrl_;
    UrlResolution firstUrl_;
    std::vector<uint8_t> body_;
    bool hasBody_ = false;
    std::string headerText_;
    std::string method_ = "GET";
    std::string finalUrl_;
    std::string pendingRedirect_;
    uint32_t flags_ = 0;
    int32_t contentVersion_ = 0;
    Options options_;
    int32_t httpStatus_ = 0;
    HttpHeaders responseHeaders_;
};

} // namespace player
