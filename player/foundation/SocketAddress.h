// A socket address held by value (IPv4 or IPv6, in the platform's own
// sockaddr layout), and the helpers every socket uses: address text and
// ports, host resolution, descriptor creation with broken-pipe signals
// suppressed.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>

namespace player {

class VantelString;

class SocketAddress {
public:
    static constexpr int kStorageSize = 128;

    SocketAddress();
    SocketAddress(const SocketAddress& other) = default;
    SocketAddress& operator=(const SocketAddress& other) = default;
    virtual ~SocketAddress() = default;

    // Longer than the storage: cleared and left invalid.
    void setRaw(const void* bytes, int length);
    // The any address of family AF_INET or AF_INET6 with port 0; other
    // families change nothing but the cleared storage.
    void anyAddress(int family);
    // Network byte order; only for a valid IPv4 or IPv6 address.
    void setPort(int port);
    // A copy of other with, for IPv4 and IPv6, the port replaced.
    static SocketAddress copyFrom(const SocketAddress& other, int port);
    // Same family and the same address bytes, port included.
    static bool sameAddress(const SocketAddress& a, const SocketAddress& b);
    // sameAddress with the ports ignored.
    static bool equals(const SocketAddress& a, const SocketAddress& b);

    // Not provided on this platform: a fixed marker text.
    virtual const char* toText() const;
    virtual bool isValid() const { return valid_; }

    int family() const;
    // Host order; 0 for families without ports.
    int port() const;
    const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(storage_); }
    int length() const { return length_; }

private:
    bool valid_ = false;
    alignas(sockaddr_storage) unsigned char storage_[kStorageSize];
    int32_t length_ = 0;
};

// Text, host-order port and family of an address; "" and 0 for other
// families. Returns 1.
int socketAddressText(const SocketAddress& address, VantelString* text, int* port, int* family);
// The local and peer address of a descriptor: 0 for -1 or when the system
// cannot say.
int localAddressOf(int fd, VantelString* text, int* port, int* family);
int peerAddressOf(int fd, VantelString* text, int* port, int* family);

// getaddrinfo for host and port (decimal), any family, stream (TCP) or
// datagram (UDP) use. "[addr]" is resolved without its brackets; an open
// bracket without its close, or a null list, gives EAI_NONAME-like code 4.
int resolveHostPort(const char* host, int port, int flags, addrinfo** list, bool stream);
// Replaces *holder with a passive lookup; null on error.
addrinfo* resolvePassive(addrinfo** holder, const char* host, int port, int flags, int family, int type,
                         int protocol);
// Family 0 tries IPv6, then IPv4. -1 on failure.
int openStreamOrDatagramSocket(int family, int type, int protocol);
// Writes never raise SIGPIPE: Linux has no per-socket option, so every send
// of this layer passes MSG_NOSIGNAL; this stays the hook for descriptors
// made elsewhere and returns 1.
int ignoreSigPipe(int fd);

// The flag every send and sendto of this layer passes.
inline constexpr int kSendNoSignal = MSG_NOSIGNAL;

} // namespace player
