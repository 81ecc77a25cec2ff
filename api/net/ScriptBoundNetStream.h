// The stream core of a script NetStream: status records become "netStatus"
// events of the script object, answers to the stream's calls reach the
// script Responders, and calls of client methods reach the functions of
// the stream's client (the stream itself when none is set). The core pins
// its script object while the stream may still play (holdScriptObject);
// the script object's destructor lets go of the link.
#pragma once

#include "player/stream/NetStreamCore.h"

namespace qvmplus {

class NetStreamObject;
class ScriptObjectPin;

class ScriptBoundNetStream : public player::NetStreamCore {
public:
    ScriptBoundNetStream(player::CorePlayer* player, player::NetConnection* connection,
                         NetStreamObject* object, player::SecurityContext* context);
    ~ScriptBoundNetStream() override;

    // Installed once by the network API: script streams are made by it.
    static player::NetStreamCore* make(player::CorePlayer* player, player::NetConnection* connection,
                                       player::QvmBridgeObject* owner, player::SecurityContext* context);

    bool postStatus(const char* code, const char* level, const char* description, const char* details,
                    player::ScriptObject* info, const char* const* keyNames,
                    const player::ScriptAtom* keyValues, bool wantResult) override;
    player::QvmBridgeObject* scriptObject() override;
    bool deliverResponderResult(bool isResult, player::ScriptObject* responder,
                                player::ScriptAtom value) override;
    bool callClientMethod(const char* name, const player::ScriptAtom* arguments, int32_t count,
                          player::RCScriptAtom* result) override;
    void postRenderEvent() override;
    void postDataEvent(double timeSeconds, const char* name, const player::ScriptAtom* values,
                       int32_t count) override;

    void metadataReleased() override;
    void holdScriptObject(bool held) override;
    NetStreamObject* object() const { return object_; }
    void detachScript() {
        holdScriptObject(false);
        object_ = nullptr;
    }

private:
    NetStreamObject* object_;
    ScriptObjectPin* pin_ = nullptr;
};

} // namespace qvmplus
