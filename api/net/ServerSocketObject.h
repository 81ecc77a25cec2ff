// The native half of vantel.net:ServerSocket, for installed applications
// only (3205 otherwise): a listening TCP socket bound to a numeric address,
// whose accept thread hands every connection to the player's thread, where
// it becomes a connected script Socket delivered with a "connect" event in
// the code context that made the server socket. Closing sends no "close";
// losing the listener otherwise (the player's close, the listener ending)
// sends one. A failing accept (no descriptors left, say) waits 20 ms before
// it is tried again, so that the thread never spins.
#pragma once

#include <cstdint>

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class CodeContext;
class ServerSocketListener;

class ServerSocketObject : public EventDispatcherObject {
public:
    static constexpr int32_t kInvalidSocketError = 2002;
    static constexpr int32_t kInvalidPortError = 2003;

    ServerSocketObject(VTable* ivtable, ScriptObject* prototype);
    ~ServerSocketObject() override;
    // Makes the object, then refuses it outside the application and
    // runtime sandboxes.
    static ScriptObject* createFor(ClassClosure* cls);

    // ---- Natives
    void internalBind(uint32_t localPort, String* localAddress);
    bool internalListen(int32_t backlog);
    void internalClose();
    bool internalListening() const { return listening_; }
    bool internalBound() const { return bound_; }
    String* get_localAddress();
    int32_t get_localPort();

    // ---- The listener's reports (the player's thread)
    void acceptConnection(int fd);
    void listenerGone(ServerSocketListener* listener);

private:
    void shutdown();
    void dispatchCloseOnce();

    ServerSocketListener* listener_ = nullptr;
    CodeContext* codeContext_ = nullptr;
    bool listening_ = false;
    bool bound_ = false;
    bool closed_ = false;
    bool closeArmed_ = true;
};

class ServerSocketClass : public ClassClosure {
public:
    explicit ServerSocketClass(VTable* cvtable) : ClassClosure(cvtable, ServerSocketObject::createFor) {}
    // Above the player's API level 30.
    bool get_isSupported();
};

} // namespace qvmplus
