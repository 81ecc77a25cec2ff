// The process's cookies, in memory only (nothing reaches the disk): set
// from a response's Set-Cookie fields, sent back to the hosts and paths
// they were set for (secure ones over https only).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace hostfoundation {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain; // lower case, without a leading dot
    bool hostOnly = true;
    std::string path;
    bool secure = false;
    // Seconds of the system clock; 0: until the process ends.
    double expires = 0;
};

class HTTPCookieStorage {
public:
    // Which cookies the store takes from responses; with Never, clients
    // that honour the policy send none either.
    enum class AcceptPolicy { Always, Never, OnlyFromMainDocumentDomain };

    static HTTPCookieStorage& shared();

    AcceptPolicy acceptPolicy() const { return policy_; }
    void setAcceptPolicy(AcceptPolicy policy) { policy_ = policy; }

    // Takes the Set-Cookie values of a response from url; a cookie for
    // another domain than the URL's host is refused.
    void setCookiesFromResponse(const std::vector<std::string>& setCookieValues, const std::string& url);
    // The Cookie field for a request to url ("" when none applies).
    std::string cookieHeaderFor(const std::string& url);
    std::vector<HTTPCookie> cookies();
    void removeAll();

private:
    std::mutex lock_;
    std::vector<HTTPCookie> cookies_;
    std::atomic<AcceptPolicy> policy_{AcceptPolicy::Always};
};

} // namespace hostfoundation
