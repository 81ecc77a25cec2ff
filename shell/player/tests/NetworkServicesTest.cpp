// This device's proxy reader and network detector: the HTTP proxy read once
// from the system's settings (a test dictionary here), later changes not
// noticed; the detector's reachability reference scheduled on the starting
// thread's run loop, a triggered change reaching the handler there, and
// the reference unscheduled when the detector goes.
#include <gtest/gtest.h>

#include "host/cfnetwork/ProxySettings.h"
#include "host/foundation/RunLoop.h"
#include "host/systemconfiguration/Reachability.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/CTNetworkDetector.h"
#include "shell/player/CTPlatformServices.h"
#include "shell/player/CTProxyServer.h"

namespace ctshell {
namespace {

using hostfoundation::PropertyValue;
namespace cfnet = hostcfnet;

class ProxyServerTest : public ::testing::Test {
protected:
    void TearDown() override {
        cfnet::setProxySettingsForTesting(std::nullopt);
        player::ProxyServer::storeSettings({});
    }
    static void useSettings(PropertyValue::Dictionary settings) {
        cfnet::setProxySettingsForTesting(PropertyValue(std::move(settings)));
    }
};

TEST_F(ProxyServerTest, TheHttpProxyIsReadOnceAndOnlyWhenEnabled) {
    std::string host;
    int port = 0;
    // Off with a host and port set stays off.
    useSettings({{cfnet::kProxiesHTTPEnable, 0},
                 {cfnet::kProxiesHTTPProxy, "proxy.test"},
                 {cfnet::kProxiesHTTPPort, 3128}});
    auto off = CTProxyServer::create();
    EXPECT_EQ(off->changeNotificationAnswer(), player::ProxyServer::kNotificationsUnavailable);
    EXPECT_FALSE(off->getProxy("example.org", false, &host, &port));
    off.reset();

    useSettings({{cfnet::kProxiesHTTPEnable, 1},
                 {cfnet::kProxiesHTTPProxy, "proxy.test"},
                 {cfnet::kProxiesHTTPPort, 3128},
                 {cfnet::kProxiesHTTPSEnable, 1},
                 {cfnet::kProxiesHTTPSProxy, "secure.test"},
                 {cfnet::kProxiesHTTPSPort, 443},
                 {cfnet::kProxiesExceptionsList, PropertyValue::Array{"example.org"}}});
    auto on = CTProxyServer::create();
    EXPECT_TRUE(on->getProxy("example.org", false, &host, &port));
    EXPECT_EQ(host, "proxy.test");
    EXPECT_EQ(port, 3128);
    // The HTTPS entries and the exceptions are not read on this device.
    EXPECT_FALSE(on->getProxy("example.org", true, &host, &port));
    // Switching the system's proxy off changes nothing until the next start.
    useSettings({});
    EXPECT_TRUE(on->getProxy("example.org", false, &host, &port));
    // A value of the wrong kind counts as absent.
    useSettings({{cfnet::kProxiesHTTPEnable, "1"},
                 {cfnet::kProxiesHTTPProxy, "proxy.test"},
                 {cfnet::kProxiesHTTPPort, 3128}});
    on->readSettings();
    EXPECT_FALSE(on->getProxy("example.org", false, &host, &port));
}

TEST_F(ProxyServerTest, PlainQueriesOnlyAndNoneOnPortZero) {
    std::string host;
    int port = 0;
    useSettings({{cfnet::kProxiesHTTPEnable, 1},
                 {cfnet::kProxiesHTTPProxy, "10.1.1.1"},
                 {cfnet::kProxiesHTTPPort, 3128}});
    auto proxy = CTProxyServer::create();
    for (const char* name : {"example.org", "127.0.0.1", "a.test"}) {
        EXPECT_TRUE(proxy->getProxy(name, false, &host, &port)) << name;
        EXPECT_EQ(host, "10.1.1.1");
        EXPECT_EQ(port, 3128);
        EXPECT_FALSE(proxy->getProxy(name, true, &host, &port)) << name;
    }
    // The dictionary is kept as read, for the HTTP streams.
    const auto* kept = proxy->settingsDictionary()->find(cfnet::kProxiesHTTPProxy);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept->string(), "10.1.1.1");
    proxy.reset();
    useSettings({{cfnet::kProxiesHTTPEnable, 1},
                 {cfnet::kProxiesHTTPProxy, "10.1.1.1"},
                 {cfnet::kProxiesHTTPPort, 0}});
    proxy = CTProxyServer::create();
    EXPECT_FALSE(proxy->getProxy("example.org", false, &host, &port));
    // Without a proxy the dictionary still exists.
    proxy.reset();
    useSettings({});
    proxy = CTProxyServer::create();
    ASSERT_NE(proxy->settingsDictionary(), nullptr);
    EXPECT_FALSE(proxy->getProxy("example.org", false, &host, &port));
}

TEST_F(ProxyServerTest, TheGlobalsMakeTheReaderWithTheirFirstSetUp) {
    useSettings(
        {{cfnet::kProxiesHTTPEnable, 1}, {cfnet::kProxiesHTTPProxy, "p.test"}, {cfnet::kProxiesHTTPPort, 8}});
    player::CTGlobals globals;
    globals.setPlatformHooks(&CTPlatformServices::instance());
    EXPECT_EQ(CTPlatformServices::instance().proxyServer(), nullptr);
    globals.prepareForPlayer();
    ASSERT_NE(CTPlatformServices::instance().proxyServer(), nullptr);
    EXPECT_EQ(player::ProxyServer::settings().httpHost, "p.test");
    globals.releaseForPlayer();
    EXPECT_EQ(CTPlatformServices::instance().proxyServer(), nullptr);
    EXPECT_EQ(player::ProxyServer::settings().httpHost, "");
}

TEST(NetworkDetectorTest, ATriggeredChangeRunsTheHandlerOnTheStartingRunLoop) {
    hostfoundation::RunLoop& loop = hostfoundation::RunLoop::current();
    int changes = 0;
    {
        CTNetworkDetector detector([&] { ++changes; });
        EXPECT_FALSE(detector.isStarted());
        EXPECT_EQ(detector.isLocalAddress(nullptr), 0);
        EXPECT_EQ(detector.interfaceChangeCount(), 0);
        detector.start();
        ASSERT_TRUE(detector.isStarted());
        hostsc::Reachability::triggerChangeForTesting();
        EXPECT_EQ(changes, 0);
        loop.runFor(0.01);
        EXPECT_EQ(changes, 1);
        hostsc::Reachability::triggerChangeForTesting();
    }
    // Gone before its change was delivered: nothing runs.
    loop.runFor(0.01);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(hostsc::Reachability::isMonitoringAddresses());
}

} // namespace
} // namespace ctshell
