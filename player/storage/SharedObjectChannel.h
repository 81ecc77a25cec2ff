// What a connected shared object asks of its connection: sending a
// shared-object message, the connection's URI, object encoding and
// security context, reporting a status no handler took, and calling a
// handler named in a server message. A connection implements it and
// registers with the player's shared-object list (SharedObjectList::
// addChannel) under its legacy object, which is what content hands to
// connect; it hands the server's shared-object messages to
// dispatchSharedObjectMessage and, when it closes, calls
// closeSharedObjectsOf.
#pragma once

#include <cstdint>
#include <string>

namespace player {
class ScriptObject;
class SecurityContext;
} // namespace player

namespace player::sharedobjects {

class SharedObjectCore;

// The message types of shared objects: QMF0, and QMF3 (whose body follows
// one 0 byte).
constexpr uint8_t kSharedObjectMessageQmf0 = 19;
constexpr uint8_t kSharedObjectMessageQmf3 = 16;

class SharedObjectChannel {
public:
    virtual ~SharedObjectChannel() = default;
    // One message of the given type; timeMs is the player's clock.
    virtual bool sendSharedObjectMessage(uint8_t type, const uint8_t* bytes, int32_t length,
                                         double timeMs) = 0;
    // The connection's URI (its RTMP part).
    virtual std::string connectionUri() const = 0;
    virtual uint32_t objectEncoding() const = 0;
    virtual const SecurityContext* securityContext() const = 0;
    // A status at level "error" that the object's own handler did not take.
    virtual void reportStatus(const char* code, const char* level, const char* description) = 0;
    // Calls the handler that a message event names on the object: bytes
    // are the event's data, QMF0 values with the handler's name first.
    virtual void callHandler(ScriptObject* object, const uint8_t* bytes, int32_t length) = 0;
    // The object connected to this channel, and left it.
    virtual void sharedObjectAttached(SharedObjectCore* object) { (void)object; }
    virtual void sharedObjectDetached(SharedObjectCore* object) { (void)object; }
};

} // namespace player::sharedobjects
