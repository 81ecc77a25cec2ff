#include "platform/ios/player/CTPlatformServices.h"

#include "platform/ios/player/CTProxyServer.h"

namespace ctshell {

CTPlatformServices& CTPlatformServices::instance() {
    static CTPlatformServices services;
    return services;
}

void CTPlatformServices::createService(player::CTGlobals*, Service service) {
    if (service == kProxyServer && !proxy_) proxy_ = CTProxyServer::create();
}

void CTPlatformServices::destroyService(player::CTGlobals*, Service service) {
    if (service == kProxyServer) proxy_.reset();
}

} // namespace ctshell
