// The native half of vantel.net:URLRequest: the fields of one request
// (URL, data, method, content type, headers, library digest and the
// application-only transfer settings) and the operations every loader
// uses to turn a request into a load: the URL text with GET data, the
// resolved URL, the body bytes, the header block, the credentials of the
// target and a filled-in stream request. The transfer settings are open
// only to requests whose construction passed the "httpAll" check.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/system/shared/ScriptLoadRequest.h"
#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class SecurityContext;
class UrlResolution;
} // namespace player

namespace qvmplus {

class ArrayObject;

class URLRequestObject : public ScriptObject, public player::ScriptLoadRequest {
public:
    static constexpr int32_t kApplicationOnlyError = 3205;
    static constexpr int32_t kInvalidDigestError = 2034;
    static constexpr int32_t kHeaderTooLongError = 2145;
    static constexpr int32_t kHeaderRefusedError = 2096;
    static constexpr size_t kLongestHeaderBlock = 8191;

    URLRequestObject(VTable* ivtable, ScriptObject* prototype);
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    String* get_url() const { return url_; }
    void set_url(String* value) { url_ = value; }
    Atom get_data() const { return data_; }
    void set_data(Atom value) { data_ = value; }
    String* get_contentType() const { return contentType_; }
    void set_contentType(String* value) { contentType_ = value; }
    ArrayObject* get_requestHeaders() const { return requestHeaders_; }
    void setRequestHeaders(ArrayObject* value) { requestHeaders_ = value; }
    String* get_method() const { return method_; }
    void setMethod(String* value);
    String* get_digest();
    void set_digest(String* value);
    bool get_followRedirects();
    void set_followRedirects(bool on);
    String* get_userAgent();
    void set_userAgent(String* value);
    bool get_useCache();
    void set_useCache(bool on);
    bool get_cacheResponse();
    void set_cacheResponse(bool on);
    double get_idleTimeout();
    void _SetIdleTimeout(double value);
    bool get_manageCookies();
    void set_manageCookies(bool on);
    bool get_authenticate();
    void set_authenticate(bool on);
    void useRedirectedURL(URLRequestObject* sourceRequest, bool wholeURL, Atom pattern, String* replace);

    // ---- Operations of the loaders

    // The URL text to load: the redirected URL when set, else url (2007
    // "url" when null), with GET data appended (after "?" when the text has
    // none, else directly).
    std::string effectiveUrl() override;
    // effectiveUrl resolved for the calling content (2000 without one).
    player::UrlResolution resolveUrl();
    // The body: a ByteArray's bytes, another value's text (the system code
    // page under System.useCodePage, else UTF-8); empty without data or for
    // a GET of content without the application features. hasBody says
    // whether there is one at all.
    std::vector<uint8_t> bodyBytes(bool* hasBody = nullptr);
    // Whether a POST body with a content type needs a policy file (the
    // upload rules of multipart bodies); errors count as no.
    bool postBodyNeedsPolicy() override;
    // The header block: the content type line, then the headers newest
    // first; nullopt without requestHeaders. Refused names and bad values
    // raise 2096, a block of 8,192 characters or more 2145.
    std::optional<std::string> buildHeaderBlock(bool* contentTypeGiven = nullptr) override;
    struct Credentials {
        bool found = false;
        std::string user;
        std::string password;
    };
    // The stored credentials that answer the URL's host and port.
    Credentials loginCredentials(const player::UrlResolution& url);

    using LoadParts = player::ScriptLoadRequest::LoadParts;
    // Fills the parts of a load from this request for the caller: the
    // resolved URL, the method, the body, the header block, the transfer
    // settings and the credentials of the target.
    LoadParts fillLoadRequest() override;

    bool hasDigest() const override { return digest_.has_value(); }
    // Written by the stream that loaded this request when its response
    // came from another URL (read by another request's useRedirectedURL).
    void setRedirectTarget(const std::string& url) { redirectTarget_ = url; }
    bool isGet() const;
    bool isPost() const;
    bool hasData() const;

    // The header text a stream request takes from a header block: the
    // content type line (a GET's only when it was given explicitly), an
    // empty line without one, then each header line ended by CR LF; empty
    // when there is nothing to send.
    static std::string streamHeaderText(const std::optional<std::string>& block, bool get,
                                        bool contentTypeGiven);
    // The digest text's 32 bytes; nullopt for any other length or a
    // character that is no hexadecimal digit.
    static std::optional<std::array<uint8_t, 32>> parseDigest(const std::string& text);

private:
    void checkAppFeatures();
    std::string stringOf(Atom value);

    HXgc::GCRCMember<String> url_;
    HXgc::GCAtomSlot data_;
    HXgc::GCRCMember<String> contentType_;
    HXgc::GCRCMember<ArrayObject> requestHeaders_;
    HXgc::GCRCMember<String> method_;
    std::optional<std::array<uint8_t, 32>> digest_;
    std::string redirectTarget_;
    std::string redirectedUrl_;
    bool followRedirects_ = true;
    HXgc::GCRCMember<String> userAgent_;
    bool useCache_ = true;
    bool cacheResponse_ = true;
    double idleTimeout_ = 0;
    bool manageCookies_ = true;
    bool startImmediately_ = false;
    bool authenticate_ = true;
    bool appFeatures_ = false;
};

class URLRequestClass : public ClassClosure {
public:
    explicit URLRequestClass(VTable* cvtable) : ClassClosure(cvtable, URLRequestObject::createFor) {}
};

} // namespace qvmplus
