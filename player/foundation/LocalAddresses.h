// Small system services of the network code: the addresses of the local
// interfaces, each with a socket's port, and a UTF-16 copy of a system
// string.
#pragma once

#include <cstdint>

namespace hostcf {
class PlatformString;
}

namespace player {

class PlatformUdpSocket;
class SocketAddress;

// The interface addresses of one family (AF_INET or AF_INET6) or of both
// (0), in the system's order, each with the socket's local port (0 when the
// socket is null or closed). True with a list made by new[] (*count
// entries) when one matched; false with no list otherwise.
bool localAddresses(const PlatformUdpSocket* socket, int family, SocketAddress** list, int* count);

// A zero-terminated copy (malloc) of the string's UTF-16 units; null for a
// null string or when memory runs out.
char16_t* copyUtf16(const hostcf::PlatformString* string);

} // namespace player
