// One entry of an allow list: a domain that content allowed to reach it
// ("*" for everybody), and whether it was allowed over an insecure scheme.
#pragma once

#include <vector>

#include "player/security/UrlResolution.h"

namespace player {

struct AllowEntry {
    bool wildcard = false;
    UrlResolution url;
    bool insecureAllowed = false;
};

// Entries are appended at the tail and read in order.
using AllowList = std::vector<AllowEntry>;

} // namespace player
