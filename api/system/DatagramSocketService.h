// The UDP service of one DatagramSocket: numeric addresses only, binding on
// first need, the checks and error numbers the natives raise, and the
// platform socket's reports (data, errors, close) handed to the owner on
// the owner's thread through the poster it gives.
#pragma once

#include "player/foundation/ContentVersions.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "player/foundation/PlatformDatagramSocket.h"
#include "vm/errors/ErrorIds.h"

struct addrinfo;

namespace qvmplus {

// What the service reports to its owner (on the owner's thread).
class DatagramSocketEvents {
public:
    virtual ~DatagramSocketEvents() = default;
    virtual void data(const std::string& srcAddress, int srcPort, const std::string& dstAddress, int dstPort,
                      const uint8_t* bytes, int length) = 0;
    virtual void ioError(int32_t errorId, const char* text) = 0;
    virtual void close() = 0;
};

class DatagramSocketService {
public:
    // The errors the natives raise (0: none).
    enum Error : int32_t {
        kNone = 0,
        kInvalidSocket = 2002,                        // IOError
        kInvalidPort = 2003,                          // RangeError
        kInvalidParameter = kInvalidParameterError,   // ArgumentError
        kOutOfBounds = kIndexOutOfBoundsError,        // RangeError
        kNullArgument = kParameterMustBeNonNullError, // TypeError, naming "bytes"
        kSocketError = 2031,                          // IOError
        kMessageTooLong = 3224,                       // reported to the owner as "ioError"
        kSendWhenConnected = 3225,                    // IllegalOperationError
    };
    static constexpr const char* kMessageTooLongText = "Socket message too long";

    // post runs work later on the owner's thread (the player's completion
    // messages); the receive thread's reports go through it.
    using Poster = std::function<void(std::function<void()>)>;
    DatagramSocketService(DatagramSocketEvents* owner, Poster post, int32_t effectiveContentVersion);
    ~DatagramSocketService();
    DatagramSocketService(const DatagramSocketService&) = delete;
    DatagramSocketService& operator=(const DatagramSocketService&) = delete;

    Error bind(int32_t port, const std::string& address);
    Error connect(const std::string& address, int32_t port);
    Error receive();
    Error close();
    // bytes may be null (kNullArgument); length 0 sends the rest.
    Error send(const uint8_t* bytes, uint32_t byteCount, bool haveBytes, uint32_t offset, uint32_t length,
               const std::string& address, int32_t port);

    bool connected() const { return connected_; }
    bool bound() const { return bound_; }
    // The socket's numeric address texts and ports; none without a socket.
    bool localAddress(std::string* text);
    bool remoteAddress(std::string* text);
    int32_t localPort();
    int32_t remotePort();
    bool isSupported() const { return contentVersion_ >= player::contentversion::kDatagramSockets; }

    // What the platform socket reports once it has closed by itself.
    void socketClosed();

private:
    Error bindResolved(const addrinfo* list);
    void internalClose();
    void startReceiving();

    DatagramSocketEvents* owner_;
    Poster post_;
    int32_t contentVersion_;
    std::unique_ptr<player::PlatformDatagramSocket> socket_;
    bool connected_ = false;
    bool bound_ = false;
    bool closed_ = false;
    bool closeNotification_ = true;
    // Cleared when the service goes, so that reports still queued do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qvmplus
