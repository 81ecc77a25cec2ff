// The native half of vantel.net:Socket: a TCP client connection whose
// bytes script reads and writes with the data interfaces' methods. A
// connect checks the caller (networking allowed, a port below 65536, not a
// local-with-file file), then the socket stream checks the target and
// connects; the stream's reports become "connect", "socketData", "close",
// "outputProgress" (root content above version 12), "ioError" 2031 naming
// the host and "securityError" 2048. While a stream exists the object is
// kept alive, so that a connection script no longer refers to still
// reports. SecureSocketObject opens its stream over TLS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/EventDispatcherObject.h"
#include "player/net/sockets/SocketStream.h"
#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class SecurityContext;
}

namespace qvmplus {

class ByteArrayObject;
class ScriptObjectPin;

class SocketObject : public EventDispatcherObject,
                     public player::SocketStreamOwner,
                     public DataReadNatives<SocketObject>,
                     public DataWriteNatives<SocketObject> {
public:
    static constexpr int32_t kInvalidSocketError = 2002;
    static constexpr int32_t kInvalidPortError = 2003;
    static constexpr int32_t kLocalWithFileError = 2010;
    static constexpr int32_t kSocketError = 2031;
    static constexpr int32_t kSandboxViolationError = 2048;
    static constexpr int32_t kNetworkingNoneError = 2146;

    SocketObject(VTable* ivtable, ScriptObject* prototype);
    ~SocketObject() override;
    static ScriptObject* createFor(ClassClosure* cls);

    // ---- Natives
    bool get_connected();
    void internalConnect(String* host, int32_t port);
    void internalClose();
    void flush();
    uint32_t get_bytesAvailable();
    uint32_t get_bytesPending();
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);
    // This platform gives script no socket addresses.
    String* get_localAddress() { return nullptr; }
    String* get_remoteAddress() { return nullptr; }
    int32_t get_localPort() { return 0; }
    int32_t get_remotePort() { return 0; }
    bool didFailureOccur();
    String* internalGetSecurityErrorMessage(String* host, int32_t port);
    bool wasCalledByAppContent(String* version);
    void OnError();
    // The script half's time-out timer, which the natives stop once the
    // connection is made or fails.
    void internalWatchTimer(ScriptObject* timer);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- What C++ asks
    player::SocketStream* stream() const { return stream_.get(); }
    bool failed() const { return failed_; }
    const std::string& host() const { return host_; }
    // Starts a connection to the target the checks passed (the object's
    // open): the stream is new, of this object's kind (plain or TLS).
    virtual void open(const std::string& host, int32_t port, bool retry);
    // Takes a connection accepted elsewhere (a listening socket's), already
    // connected: false when the descriptor cannot be used.
    bool attachConnected(int fd);

    // ---- player::SocketStreamOwner
    void streamConnected() override;
    void streamData(int32_t count) override;
    void streamClosed() override;
    void streamOutputProgress(uint32_t pending, uint32_t total) override;
    void streamFailed() override;
    void streamHostRefused(const std::string& first, const std::string& second) override;
    void streamAbandoned() override;
    void streamReopen(const std::string& host, int32_t port) override;

protected:
    // Every connect starts here, before its checks.
    virtual void connectStarting() {}
    // The stream, after IOError 2002 when there is none.
    player::SocketStream& opened();
    // Copies the stream's failure flag, lets go of it and closes it.
    void detachStream();
    void makeStream(bool secure);
    // The class name script code writes, for the 2146 text.
    std::string className();
    void stopTimeoutTimer();

    std::unique_ptr<player::SocketStream> stream_;
    bool failed_ = false;
    std::string host_;
    player::SecurityContext* securityContext_ = nullptr;
    uint32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
    ScriptObjectPin* pin_ = nullptr;
    HXgc::GCRCMember<ScriptObject> timeoutTimer_;

private:
    friend class DataReadNatives<SocketObject>;
    player::SocketStream& dataReader() { return opened(); }
    friend class DataWriteNatives<SocketObject>;
    player::SocketStream& dataWriter() { return opened(); }
};
extern template class DataReadNatives<SocketObject>;
extern template class DataWriteNatives<SocketObject>;

class SocketClass : public ClassClosure {
public:
    explicit SocketClass(VTable* cvtable) : ClassClosure(cvtable, SocketObject::createFor) {}
};

} // namespace qvmplus
