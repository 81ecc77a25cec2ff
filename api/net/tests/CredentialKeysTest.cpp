// Which stored credentials a load may use: the entry of its host and port,
// and the bare host only for https on 443, never for plain http.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/net/URLRequestDefaultsClass.h"
#include "player/security/UrlResolution.h"

namespace {

using Keys = std::vector<std::string>;

TEST(CredentialKeys, HostAndPortFirstBareHostOnlyForTheSecureSite) {
    struct Case {
        const char* url;
        Keys keys;
    } cases[] = {
        {"https://example.com/a", {"example.com:443", "example.com"}},
        {"https://example.com:443/a", {"example.com:443", "example.com"}},
        // Plain http never takes the bare host's entry, on 80 or any port.
        {"http://example.com/a", {"example.com:80"}},
        {"http://127.0.0.1:8080/x", {"127.0.0.1:8080"}},
        {"https://example.com:8443/", {"example.com:8443"}},
        {"file:///tmp/a.txt", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvmplus::URLRequestDefaultsClass::credentialKeys(player::UrlResolution(c.url)), c.keys)
            << c.url;
}

} // namespace
