// The process's cookies, in memory only (nothing reaches the disk): set
// from a response's Set-Cookie fields, sent back to the hosts and paths
// they were set for (secure ones over https only).
#pragma once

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
    static HTTPCookieStorage& shared();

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
};

} // namespace hostfoundation
