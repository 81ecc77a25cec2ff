// The network detector of this device: a reachability reference for the
// IPv4 zero address, so that every change of the device's reachability is
// reported, scheduled on the run loop of the thread that starts it; each
// change runs the player's network-change handler.
#pragma once

#include <memory>

#include "player/foundation/NetworkDetector.h"

namespace hostsc {
class Reachability;
}

namespace ctshell {

class CTNetworkDetector : public player::NetworkDetector {
public:
    using NetworkDetector::NetworkDetector;
    ~CTNetworkDetector() override;

    void start() override;
    bool isStarted() const { return reachability_ != nullptr; }

private:
    std::shared_ptr<hostsc::Reachability> reachability_;
};

} // namespace ctshell
