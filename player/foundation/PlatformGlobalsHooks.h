// What the platform adds to the counted set-up of the platform globals:
// its own services, made by the first set-up and taken down by the last
// release, each at its place among the foundation's own members. The
// globals own the interface's place, not the platform's types.
#pragma once

#include <cstdint>

namespace player {

class ProxyServer;
class RemoteNotifierRegistry;

class CTGlobals;

class PlatformGlobalsHooks {
public:
    // The platform's services, in set-up order.
    enum Service : int32_t {
        kClipboard,
        kPlayerList,
        kMediaManagers, // camera, microphone and speaker managers
        kProxyServer,
        kPlayerInstanceManager,
        kFileService,
    };

    virtual ~PlatformGlobalsHooks() = default;
    virtual void createService(CTGlobals* globals, Service service) = 0;
    virtual void destroyService(CTGlobals* globals, Service service) = 0;
    // The registry of remote notifiers, made on its first use; null: the
    // globals make their own. The globals delete it.
    virtual RemoteNotifierRegistry* createNotifierRegistry(CTGlobals* globals) {
        (void)globals;
        return nullptr;
    }
    // The proxy reader made with the kProxyServer service; null while it
    // is not made or where the platform has none.
    virtual ProxyServer* proxyServer() const { return nullptr; }
};

} // namespace player
