// The proxy settings from the environment's variables, and a test's
// dictionary in their place.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/cfnetwork/ProxySettings.h"

namespace hostcfnet {
namespace {

using hostfoundation::PropertyValue;

class ProxySettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        setProxySettingsForTesting(std::nullopt);
    }
};

TEST_F(ProxySettingsTest, TheEnvironmentGivesHostsPortsAndExceptions) {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
    EXPECT_EQ(*copySystemProxySettings(), PropertyValue(PropertyValue::Dictionary{}));
    setenv("http_proxy", "http://user@proxy.test:3128/", 1);
    setenv("HTTPS_PROXY", "[::1]", 1);
    setenv("no_proxy", "localhost, .intra.test,,", 1);
    const PropertyValue expected = PropertyValue::Dictionary{
        {kProxiesHTTPEnable, 1},
        {kProxiesHTTPProxy, "proxy.test"},
        {kProxiesHTTPPort, 3128},
        {kProxiesHTTPSEnable, 1},
        {kProxiesHTTPSProxy, "::1"},
        {kProxiesHTTPSPort, 1080},
        {kProxiesExceptionsList, PropertyValue::Array{"localhost", ".intra.test"}},
    };
    EXPECT_EQ(*copySystemProxySettings(), expected);
    // A value without a usable host or port is no proxy.
    setenv("http_proxy", "http://:80", 1);
    setenv("HTTPS_PROXY", "proxy.test:99999", 1);
    unsetenv("no_proxy");
    EXPECT_EQ(*copySystemProxySettings(), PropertyValue(PropertyValue::Dictionary{}));
}

TEST_F(ProxySettingsTest, ATestDictionaryStandsInForTheEnvironment) {
    setenv("http_proxy", "proxy.test:8080", 1);
    const PropertyValue mine = PropertyValue::Dictionary{{kProxiesHTTPEnable, 0}, {kProxiesHTTPProxy, "p"}};
    setProxySettingsForTesting(mine);
    EXPECT_EQ(*copySystemProxySettings(), mine);
    setProxySettingsForTesting(std::nullopt);
    EXPECT_EQ(*copySystemProxySettings()->find(kProxiesHTTPPort), PropertyValue(8080));
}

} // namespace
} // namespace hostcfnet
