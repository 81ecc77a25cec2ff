// The services this platform adds to the platform globals: the proxy
// settings reader and the players' life-cycle policy, made with the
// globals' first set-up and taken down with the last. Every platform player
// of those globals lists the policy among its life-cycle listeners.
#pragma once

#include <memory>

#include "player/foundation/PlatformGlobalsHooks.h"

namespace ctshell {

class CTProxyServer;
class PlayerInstanceManager;

class CTPlatformServices : public player::PlatformGlobalsHooks {
public:
    static CTPlatformServices& instance();
    void createService(player::CTGlobals* globals, Service service) override;
    void destroyService(player::CTGlobals* globals, Service service) override;
    // Null while the globals are not set up.
    player::ProxyServer* proxyServer() const override;
    // The policy of the globals' players; null while those globals are not
    // set up (or for globals set up while another's policy lives).
    PlayerInstanceManager* playerInstanceManager(const player::CTGlobals* globals) const;

    CTPlatformServices();
    ~CTPlatformServices() override;

private:
    std::unique_ptr<CTProxyServer> proxy_;
    std::unique_ptr<PlayerInstanceManager> instanceManager_;
};

} // namespace ctshell
