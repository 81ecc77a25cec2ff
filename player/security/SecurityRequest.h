// What script natives ask of the player's security service: domains the
// current content lets script it (plainly, or also from insecure
// connections), or an extra policy file to consult. The texts arrive as
// the script gave them; the request normalises them.
#pragma once

#include <string>
#include <vector>

namespace player {

class SecurityPlayer;

enum SecurityRequestKind : int {
    kRequestAllowDomains = 0,
    kRequestAllowInsecureDomains = 1,
    kRequestPolicyFile = 2,
};

struct SecurityRequest {
    SecurityPlayer* player = nullptr;
    std::vector<std::string> texts;
    int kind = kRequestAllowDomains;
    // Set by run: whether at least one text was taken.
    bool result = false;

    // Acts for the player's current context. Kinds 0 and 1 append one allow
    // entry per text ("*" allows everybody; any other text is a host, or a
    // URL when it has a scheme); kind 2 registers the first text, when it is
    // not empty, as a policy-file location. Nothing without a current
    // context.
    bool run();
};

} // namespace player
