// The native instance of vantel.net:DatagramSocket: an event dispatcher
// that owns the UDP service of the socket. Only code of the application or
// runtime sandbox may make one (3205 otherwise); the service is made before
// that check, so an object refused still owns one, which its destruction
// closes with every other. The service's reports arrive on the player's
// thread through its message queue and become "data", "ioError" and
// "close".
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

class DatagramSocketObject : public EventDispatcherObject, public DatagramSocketEvents {
public:
    DatagramSocketObject(VTable* ivtable, ScriptObject* prototype);
    // Closes the service (its receive thread stops), frees it, clears it.
    ~DatagramSocketObject() override;
    // Makes the object, then refuses it outside the application and
    // runtime sandboxes.
    static ScriptObject* createFor(ClassClosure* cls);

    DatagramSocketService* service() const { return service_.get(); }

    // ---- DatagramSocketEvents (the player's thread)
    void data(const std::string& srcAddress, int srcPort, const std::string& dstAddress, int dstPort,
              const uint8_t* bytes, int length) override;
    void ioError(int32_t errorId, const char* text) override;
    void close() override;

private:
    std::unique_ptr<DatagramSocketService> service_;
    // Carries the service's reports to the player's queue.
    player::NetworkASync* relay_ = nullptr;
};

class DatagramSocketClass : public ClassClosure {
public:
    explicit DatagramSocketClass(VTable* cvtable) : ClassClosure(cvtable, DatagramSocketObject::createFor) {}
};

} // namespace qvmplus
