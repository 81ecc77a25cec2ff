// A mutable URL request: the URL, the method, the header fields (set
// replaces, add joins the values with ", "), the body, the timeout, the
// cache policy and whether cookies are handled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostfoundation {

enum class URLRequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& httpMethod() const { return method_; }
    void setHttpMethod(std::string method) { method_ = std::move(method); }
    const std::vector<uint8_t>& httpBody() const { return body_; }
    void setHttpBody(std::vector<uint8_t> body) { body_ = std::move(body); }

    void setValue(const std::string& name, const std::string& value);
    void addValue(const std::string& name, const std::string& value);
    void removeValue(const std::string& name);
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const { return fields_; }

    // Seconds; 0: none.
    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }
    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }
    bool httpShouldHandleCookies() const { return handleCookies_; }
    void setHttpShouldHandleCookies(bool handle) { handleCookies_ = handle; }

private:
    std::string url_;
    std::string method_ = "GET";
    std::vector<uint8_t> body_;
    std::vector<std::pair<std::string, std::string>> fields_;
    double timeout_ = 0;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
    bool handleCookies_ = true;
};

// The scheme ("http"), host and port (the scheme's default when none is
// given) of an absolute URL; false when it has no host.
bool urlOrigin(const std::string& url, std::string* scheme, std::string* host, int32_t* port);
// A Location against the URL it came from.
std::string resolveUrl(const std::string& base, const std::string& location);

} // namespace hostfoundation
