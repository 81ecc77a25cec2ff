// The XML socket's framing over its socket's data arrivals: the byte
// stream is a run of messages, each ended by a zero byte; each complete
// message is decoded (a UTF-16 byte-order mark, the system code page when
// System.useCodePage is set, else UTF-8) and delivered as a "data" event.
// An incomplete message waits in the receive buffer for the next arrival,
// up to a limit (64 MiB unless configured): past it the socket is closed
// and "ioError" reported, so that a peer that never sends a zero byte
// cannot take all memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvmplus {

class EventDispatcherObject;

// What the socket core gives the XML socket: the bytes that arrived.
class SocketDataSource {
public:
    virtual ~SocketDataSource() = default;
    virtual bool isOpen() const = 0;
    // At most size bytes; the count read (0 when none).
    virtual int read(void* buffer, int size) = 0;
    virtual void close() = 0;
};

// Where the framing's results go: a dispatcher's events, or a test's record.
class XMLSocketEvents {
public:
    virtual ~XMLSocketEvents() = default;
    virtual void data(const std::string& utf8) = 0;
    virtual void ioError(const char* text) = 0;
};

class XMLSocketObject {
public:
    static constexpr size_t kDefaultReceiveLimit = size_t(64) << 20;
    static constexpr int32_t kInvalidSocketError = 2002;
    static constexpr const char* kOverLimitText =
        "Error #2031: Socket Error. The message exceeds the receive limit.";

    explicit XMLSocketObject(XMLSocketEvents* events, size_t receiveLimit = kDefaultReceiveLimit)
        : events_(events), limit_(receiveLimit) {}

    enum class Arrival { Delivered, NoSocket, OverLimit };
    // Reads `available` bytes from the source and delivers every message
    // they complete. NoSocket (error 2002 for the caller) without an open
    // source; OverLimit once the socket was closed for a message too long.
    Arrival onDataArrival(SocketDataSource* source, int available, bool useCodePage);

    // The bytes of the incomplete message.
    size_t pendingBytes() const { return buffer_.size(); }

    // One message's text: after FE FF UTF-16 big-endian, after FF FE
    // little-endian (an odd last byte dropped), else the code page or UTF-8.
    static std::string decode(const std::string& bytes, bool useCodePage);

private:
    XMLSocketEvents* events_;
    size_t limit_;
    std::string buffer_;
};

// Events on a script dispatcher: DataEvent "data" and IOErrorEvent
// "ioError", each only when something on its path listens.
class DispatchingXMLSocketEvents : public XMLSocketEvents {
public:
    explicit DispatchingXMLSocketEvents(EventDispatcherObject* target) : target_(target) {}
    void data(const std::string& utf8) override;
    void ioError(const char* text) override;

private:
    EventDispatcherObject* target_;
};

} // namespace qvmplus
