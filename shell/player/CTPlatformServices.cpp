#include "shell/player/CTPlatformServices.h"

#include "shell/player/CTProxyServer.h"
#include "shell/player/PlayerInstanceManager.h"

namespace ctshell {

CTPlatformServices& CTPlatformServices::instance() {
    static CTPlatformServices services;
    return services;
}

CTPlatformServices::CTPlatformServices() = default;
CTPlatformServices::~CTPlatformServices() = default;

void CTPlatformServices::createService(player::CTGlobals* globals, Service service) {
    if (service == kProxyServer && !proxy_) proxy_ = CTProxyServer::create();
    if (service == kPlayerInstanceManager && !instanceManager_)
        instanceManager_ = std::make_unique<PlayerInstanceManager>(globals);
}

void CTPlatformServices::destroyService(player::CTGlobals* globals, Service service) {
    if (service == kProxyServer) proxy_.reset();
    if (service == kPlayerInstanceManager && instanceManager_ && instanceManager_->globals() == globals)
        instanceManager_.reset();
}

player::ProxyServer* CTPlatformServices::proxyServer() const {
    return proxy_.get();
}

PlayerInstanceManager* CTPlatformServices::playerInstanceManager(const player::CTGlobals* globals) const {
    return instanceManager_ && instanceManager_->globals() == globals ? instanceManager_.get() : nullptr;
}

} // namespace ctshell
