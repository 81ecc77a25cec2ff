// The one table every loader shares that turns a URL verdict (anything but
// 1, allowed) into the SecurityError script sees.
#pragma once

#include <cstdint>
#include <string>

namespace qvmplus {
class Toplevel;
}

namespace player {

// Raises the SecurityError of the verdict with the operation's name, the
// caller's and the target's URL (and, for verdict 8, the player's
// allowNetworking text). A verdict without an entry returns verdict - 2.
int32_t throwUrlAccessError(qvmplus::Toplevel* toplevel, int32_t verdict, const char* apiName,
                            const std::string& callerUrl, const std::string& targetUrl,
                            const std::string& allowNetworking = "all");

} // namespace player
