#include "player/foundation/ProxyServer.h"
#include "bytes/AsciiCase.h"

#include <strings.h>

#include <mutex>

namespace player {

namespace {

ProxyServer::Settings& values() {
    static ProxyServer::Settings settings;
    return settings;
}

} // namespace

ProxyServer::~ProxyServer() {
    CriticalSectionGuard hold(settingsLock());
    values() = Settings{};
}

void ProxyServer::createSettingsLock() {
    (void)settingsLock();
}

PlatformCriticalSection& ProxyServer::settingsLock() {
    // Made on first use and kept for the process: readers on any thread.
    static PlatformCriticalSection* lock = new PlatformCriticalSection;
    return *lock;
}

bool ProxyServer::getProxy(const char* host, bool secure, std::string* proxyHost, int* proxyPort) {
    CriticalSectionGuard hold(settingsLock());
    const Settings& s = values();
    const bool enabled = secure ? s.httpsEnabled : s.httpEnabled;
    const std::string& chosenHost = secure ? s.httpsHost : s.httpHost;
    const int chosenPort = secure ? s.httpsPort : s.httpPort;
    if (!enabled || chosenHost.empty() || chosenPort == 0) return false;
    if (host)
        for (const std::string& exception : s.exceptions)
            if (bytes::asciiEqualIgnoringCase(exception.c_str(), host)) return false;
    if (proxyHost) *proxyHost = chosenHost;
    if (proxyPort) *proxyPort = chosenPort;
    return true;
}

ProxyServer::Settings ProxyServer::settings() {
    CriticalSectionGuard hold(settingsLock());
    return values();
}

void ProxyServer::storeSettings(Settings settings) {
    CriticalSectionGuard hold(settingsLock());
    values() = std::move(settings);
}

} // namespace player
