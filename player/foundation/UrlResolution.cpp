#include "player/foundation/UrlResolution.h"

namespace player {

UrlResolution::~UrlResolution() {
    url.clear();
    host.clear();
    authorityHost.clear();
    path.clear();
    port = schemePort = schemeKind = 0;
    flag = false;
}

void UrlResolution::reset() {
    url.clear();
    host.clear();
    authorityHost.clear();
    path.clear();
    port = 80;
    schemePort = 80;
    schemeKind = 2;
    flag = false;
}

void UrlResolution::assign(const UrlResolution& other) {
    if (&other == this) return;
    url.assignCopy(other.url);
    host.assignCopy(other.host);
    authorityHost.assignCopy(other.authorityHost);
    path.assignCopy(other.path);
    port = other.port;
    schemePort = other.schemePort;
    schemeKind = other.schemeKind;
    flag = other.flag;
}

} // namespace player
