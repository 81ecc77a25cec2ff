#include "player/foundation/LocalAddresses.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "host/corefoundation/HostCFString.h"
#include "player/foundation/PlatformUdpSocket.h"
#include "player/foundation/SocketAddress.h"

namespace player {

namespace {

bool matchesFamily(const sockaddr* address, int family) {
    if (!address) return false;
    const int own = address->sa_family;
    if (family == AF_INET || family == AF_INET6) return own == family;
    return family == 0 && (own == AF_INET || own == AF_INET6);
}

} // namespace

bool localAddresses(const PlatformUdpSocket* socket, int family, SocketAddress** list, int* count) {
    *list = nullptr;
    *count = 0;
    const int port = socket && socket->isOpen() ? socket->localPort() : 0;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    int matches = 0;
    for (const ifaddrs* at = interfaces; at; at = at->ifa_next)
        if (matchesFamily(at->ifa_addr, family)) ++matches;
    if (matches > 0) {
        auto* records = new SocketAddress[size_t(matches)];
        int stored = 0;
        for (const ifaddrs* at = interfaces; at; at = at->ifa_next) {
            if (!matchesFamily(at->ifa_addr, family)) continue;
            SocketAddress raw;
            raw.setRaw(at->ifa_addr, at->ifa_addr->sa_family == AF_INET ? int(sizeof(sockaddr_in))
                                                                        : int(sizeof(sockaddr_in6)));
            records[stored++] = SocketAddress::copyFrom(raw, port);
        }
        *list = records;
        *count = stored;
    }
    freeifaddrs(interfaces);
    return *count > 0;
}

char16_t* copyUtf16(const hostcf::PlatformString* string) {
    if (!string) return nullptr;
    const size_t length = string->length();
    auto* units = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!units) return nullptr;
    if (length) std::memcpy(units, string->characters(), length * sizeof(char16_t));
    units[length] = 0;
    return units;
}

} // namespace player
