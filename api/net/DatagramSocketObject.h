// The native instance of vantel.net:DatagramSocket: an event dispatcher
// that owns the UDP service of the socket, made by the player's component
// factory. Only code of the application or runtime sandbox may make one
// (3205 otherwise); the service is made before that check, so an object refused still owns one, which its
// destruction closes with every other. The service's reports arrive on the player's thread through its
// message queue and become "data", "ioError" and "close".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/system/DatagramSocketService.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class NetworkASync;
}

namespace qvmplus {

class ByteArrayObject;

class DatagramSocketObject : public EventDispatcherObject {
public:
    DatagramSocketObject(VTable* ivtable, ScriptObject* prototype);
    // Closes the service (its receive thread stops), frees it, clears it.
    ~DatagramSocketObject() override;
    // Makes the object, then refuses it outside the application and
    // runtime sandboxes.
    static ScriptObject* createFor(ClassClosure* cls);

    DatagramSocketService* service() const { return service_.get(); }

    // ---- Natives: the service's operations, its errors raised by number
    void bind(int32_t localPort, String* localAddress);
    void connect(String* remoteAddress, int32_t remotePort);
    void receive();
    void close();
    void send(ByteArrayObject* bytes, uint32_t offset, uint32_t length, String* address, int32_t port);
    bool get_connected() const { return service_ && service_->connected(); }
    bool get_bound() const { return service_ && service_->bound(); }
    String* get_localAddress();
    int32_t get_localPort() { return service_ ? service_->localPort() : 0; }
    String* get_remoteAddress();
    int32_t get_remotePort() { return service_ ? service_->remotePort() : 0; }

    // ---- The service's reports (the player's thread)
    void data(const std::string& srcAddress, int srcPort, const std::string& dstAddress, int dstPort,
              const uint8_t* bytes, int length);
    void ioError(int32_t errorId, const char* text);
    // The service closed by itself: "close".
    void closed();

private:
    // Raises the script error of a service error.
    void check(DatagramSocketService::Error error);

    // What the service reports to: this object's events.
    class Events : public DatagramSocketEvents {
    public:
        explicit Events(DatagramSocketObject* owner) : owner_(owner) {}
        void data(const std::string& srcAddress, int srcPort, const std::string& dstAddress, int dstPort,
                  const uint8_t* bytes, int length) override {
            owner_->data(srcAddress, srcPort, dstAddress, dstPort, bytes, length);
        }
        void ioError(int32_t errorId, const char* text) override { owner_->ioError(errorId, text); }
        void close() override { owner_->closed(); }

    private:
        DatagramSocketObject* owner_;
    };
    Events events_{this};
    std::unique_ptr<DatagramSocketService> service_;
    // Carries the service's reports to the player's queue.
    player::NetworkASync* relay_ = nullptr;
};

class DatagramSocketClass : public ClassClosure {
public:
    explicit DatagramSocketClass(VTable* cvtable) : ClassClosure(cvtable, DatagramSocketObject::createFor) {}
    // Above the player's API level 30.
    bool get_isSupported();
};

} // namespace qvmplus
