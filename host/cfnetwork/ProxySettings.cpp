#include "host/cfnetwork/ProxySettings.h"

#include "host/foundation/UrlSyntax.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace hostcfnet {

namespace {

std::mutex settingsLock;
std::optional<hostfoundation::PropertyValue> testSettings;

const char* environment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (!value || !*value) value = std::getenv(upper);
    return value && *value ? value : nullptr;
}

// "scheme://user@host:port/path", "host:port" or "[v6]:port"; false when
// no host can be had. The port defaults to 1080, as curl's does.
bool parseProxy(const std::string& text, std::string* host, int64_t* port) {
    // A text without "//" is an authority and what follows it.
    const std::string url = text.find("://") != std::string::npos ? text : "//" + text;
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(url);
    const hostfoundation::UrlAuthority& authority = syntax.authority;
    if (!syntax.hasAuthority || !authority.valid || authority.host.empty() || authority.port == 0)
        return false;
    *host = std::string(authority.bareHost());
    *port = authority.port > 0 ? authority.port : 1080;
    return true;
}

void addProxy(hostfoundation::PropertyValue::Dictionary& out, const char* text, const char* enableKey,
              const char* hostKey, const char* portKey) {
    std::string host;
    int64_t port = 0;
    if (!text || !parseProxy(text, &host, &port)) return;
    out[enableKey] = int64_t(1);
    out[hostKey] = host;
    out[portKey] = port;
}

hostfoundation::PropertyValue fromEnvironment() {
    hostfoundation::PropertyValue::Dictionary out;
    addProxy(out, environment("http_proxy", "HTTP_PROXY"), kProxiesHTTPEnable, kProxiesHTTPProxy,
             kProxiesHTTPPort);
    addProxy(out, environment("https_proxy", "HTTPS_PROXY"), kProxiesHTTPSEnable, kProxiesHTTPSProxy,
             kProxiesHTTPSPort);
    if (const char* exceptions = environment("no_proxy", "NO_PROXY")) {
        hostfoundation::PropertyValue::Array hosts;
        std::string all = exceptions;
        size_t begin = 0;
        while (begin <= all.size()) {
            size_t end = all.find(',', begin);
            if (end == std::string::npos) end = all.size();
            std::string host = all.substr(begin, end - begin);
            while (!host.empty() && host.front() == ' ') host.erase(0, 1);
            while (!host.empty() && host.back() == ' ') host.pop_back();
            if (!host.empty()) hosts.emplace_back(host);
            begin = end + 1;
        }
        out[kProxiesExceptionsList] = std::move(hosts);
    }
    return out;
}

} // namespace

std::shared_ptr<const hostfoundation::PropertyValue> copySystemProxySettings() {
    std::lock_guard<std::mutex> hold(settingsLock);
    if (testSettings) return std::make_shared<const hostfoundation::PropertyValue>(*testSettings);
    return std::make_shared<const hostfoundation::PropertyValue>(fromEnvironment());
}

void setProxySettingsForTesting(std::optional<hostfoundation::PropertyValue> settings) {
    std::lock_guard<std::mutex> hold(settingsLock);
    testSettings = std::move(settings);
}

} // namespace hostcfnet
