// The HTTP and HTTPS proxy the network code goes through, as the platform
// read it from the system: process-wide values under one recursive lock,
// with the hosts that bypass the proxy. A platform fills them in its
// settings reader; getProxy answers for a host.
#pragma once

#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class ProxyServer {
public:
    // What a change-notification hook answers when the platform cannot
    // notice later changes of the system's settings.
    static constexpr int kNotificationsUnavailable = 1001;

    ProxyServer() = default;
    virtual ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    // Creates the process-wide settings lock (once).
    static void createSettingsLock();
    static PlatformCriticalSection& settingsLock();

    virtual void readSettings() = 0;
    // 0 when later changes of the settings will be read again.
    virtual int requestChangeNotifications() { return kNotificationsUnavailable; }

    // The proxy for a host: true, with the host and a non-zero port, when
    // the HTTP (or, for secure, the HTTPS) proxy is on and the host is not
    // one of the exceptions (compared without case).
    bool getProxy(const char* host, bool secure, std::string* proxyHost, int* proxyPort);

    // The process-wide values (under the settings lock).
    struct Settings {
        bool httpEnabled = false;
        std::string httpHost;
        int httpPort = 0;
        bool httpsEnabled = false;
        std::string httpsHost;
        int httpsPort = 0;
        std::vector<std::string> exceptions;
    };
    static Settings settings();
    // Replaces them (the platform's reader, and tests).
    static void storeSettings(Settings settings);
};

} // namespace player
