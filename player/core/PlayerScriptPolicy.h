// Script policy: the switch that keeps legacy content out (the player's
// own and the content's setting) and the policy-file machinery's messages
// and log lines (the bodies in PlayerContentHost.cpp and
// CoreViewServices.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/PlayerPart.h"

namespace player {

class PlayerScriptPolicy final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    void setForbidLegacyContent(bool on) { forbidLegacyContent_ = on; }
    // The switch as the player was given it.
    bool forbidsLegacyContent() const { return forbidLegacyContent_; }
    // What content is told the switch is.
    bool legacyLoadingDisabled();
    // A policy-file message of type 0, 2 or 3 (type 1 writes nothing): its
    // prefix, the localized text of number with up to four values and a
    // line end, to the trace output when errors are reported (not type 0)
    // and to "policyfiles.txt" when policyLog is set.
    void logPolicyMessage(int32_t type, int32_t number, bool policyLog,
                          const std::vector<std::string>& values);
    // A finished line of the policy-file machinery at level type (0 OK, 2
    // warning, 3 error): to the trace output when errors are reported (not
    // type 0) and to "policyfiles.txt" when the configuration keeps that log.
    void writePolicyLogLine(int32_t type, const std::string& line);

private:
    bool forbidLegacyContent_ = false;
};

} // namespace player
