// The system's HTTP proxy as this device reports it: read once when the
// platform globals are set up (the settings dictionary is kept), the HTTP
// entries only; later changes of the system's settings are not noticed.
#pragma once

#include <memory>

#include "player/foundation/ProxyServer.h"

namespace hostfoundation {
class PropertyValue;
}

namespace ctshell {

class CTProxyServer : public player::ProxyServer {
public:
    // Makes the settings lock, reads the settings and asks for change
    // notifications (which this device does not give).
    static std::unique_ptr<CTProxyServer> create();
    ~CTProxyServer() override;

    void readSettings() override;
    int changeNotificationAnswer() const { return changeAnswer_; }
    // The system's settings as read (never null: empty without a proxy),
    // which the HTTP streams take as their proxy property.
    std::shared_ptr<const hostfoundation::PropertyValue> settingsDictionary() const;
    // Lets go of what watches the settings for changes; this device makes
    // no such source, so there is nothing but the kept settings to drop.
    void releaseChangeSource();

private:
    CTProxyServer() = default;
    std::shared_ptr<const hostfoundation::PropertyValue> systemSettings_;
    int changeAnswer_ = 0;
};

} // namespace ctshell
