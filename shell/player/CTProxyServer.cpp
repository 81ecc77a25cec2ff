#include "shell/player/CTProxyServer.h"

#include "host/cfnetwork/ProxySettings.h"

namespace ctshell {

std::unique_ptr<CTProxyServer> CTProxyServer::create() {
    std::unique_ptr<CTProxyServer> proxy(new CTProxyServer);
    createSettingsLock();
    proxy->readSettings();
    proxy->changeAnswer_ = proxy->requestChangeNotifications();
    return proxy;
}

CTProxyServer::~CTProxyServer() {
    releaseChangeSource();
    player::CriticalSectionGuard hold(settingsLock());
    systemSettings_.reset();
}

void CTProxyServer::releaseChangeSource() {
    // No run-loop source or store was made (changes are not reported).
}

std::shared_ptr<const hostfoundation::PropertyValue> CTProxyServer::settingsDictionary() const {
    player::CriticalSectionGuard hold(settingsLock());
    return systemSettings_;
}

void CTProxyServer::readSettings() {
    player::PlatformCriticalSection& lock = settingsLock();
    player::CriticalSectionGuard hold(lock);
    systemSettings_ = hostcfnet::copySystemProxySettings();
    Settings settings;
    if (const auto* enable = systemSettings_->find(hostcfnet::kProxiesHTTPEnable))
        if (const int64_t* value = enable->get<int64_t>()) settings.httpEnabled = *value == 1;
    if (const auto* host = systemSettings_->find(hostcfnet::kProxiesHTTPProxy))
        if (const std::string* text = host->string()) settings.httpHost = *text;
    if (const auto* port = systemSettings_->find(hostcfnet::kProxiesHTTPPort))
        if (const int64_t* value = port->get<int64_t>()) settings.httpPort = int(*value);
    storeSettings(std::move(settings));
}

} // namespace ctshell
