// The parts of a URL as the network code resolves it: the URL text, host,
// authority host and path with the port, the scheme's default port, the
// scheme kind and a flag. The parsing itself belongs to the network layer.
#pragma once

#include <cstdint>

#include "player/foundation/VantelString.h"

namespace player {

class UrlResolution {
public:
    UrlResolution() = default;
    UrlResolution(const UrlResolution& other) { assign(other); }
    UrlResolution& operator=(const UrlResolution& other) {
        assign(other);
        return *this;
    }
    ~UrlResolution();

    // Empty texts, ports 80, scheme kind 2, flag false.
    void reset();
    // Copies the texts and numbers; nothing on self-assignment.
    void assign(const UrlResolution& other);

    VantelString url;
    VantelString host;
    VantelString authorityHost;
    VantelString path;
    int32_t port = 0;
    int32_t schemePort = 0;
    int32_t schemeKind = 0;
    bool flag = false;
};

} // namespace player
