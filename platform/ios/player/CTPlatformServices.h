// The services this platform adds to the platform globals: the proxy
// settings reader, made with the globals' first set-up and taken down with
// the last.
#pragma once

#include <memory>

#include "player/foundation/PlatformGlobalsHooks.h"

namespace ctshell {

class CTProxyServer;

class CTPlatformServices : public player::PlatformGlobalsHooks {
public:
    static CTPlatformServices& instance();
    void createService(player::CTGlobals* globals, Service service) override;
    void destroyService(player::CTGlobals* globals, Service service) override;
    // Null while the globals are not set up.
    CTProxyServer* proxyServer() const { return proxy_.get(); }

private:
    std::unique_ptr<CTProxyServer> proxy_;
};

} // namespace ctshell
