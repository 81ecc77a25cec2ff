// The fixture of the stream core cases: a headless player over a recording
// core connection (an RTMP connection whose transport never connects, with
// its user control events and object encoding in the test's hands), streams
// made through the handler, requests by index, what a channel queued
// decoded, and commands from the server.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/legacy/QvmBridgeObject.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/PlatformMicrophone.h"
#include "player/net/rtmp/tests/NetConnectionTestSupport.h"
#include "player/stream/NetStreamCore.h"

namespace player::testing {
namespace {

using Values = std::vector<std::string>;

// What the streams of a test heard: statuses as "status code level
// [description] [details]", answers as "result|status value".
std::vector<std::string>& streamLog() {
    static std::vector<std::string> lines;
    return lines;
}

class RecordingConnection : public NetConnection {
public:
    using NetConnection::NetConnection;
    ~RecordingConnection() override { tearDown(); }
    void queueUserControl(const uint8_t* bytes, int32_t length) override {
        events.emplace_back(bytes, bytes + length);
    }
    int32_t objectEncoding() override { return encoding; }
    std::vector<std::vector<uint8_t>> events;
    int32_t encoding = 0;
};

struct Bridge : QvmBridgeObject {
    ScriptObject* peer = nullptr;
    ScriptObject* legacyPeer() const override { return peer; }
};

// The script-facing core as the network API makes it, recording what it
// delivers; a hook runs inside each status delivery.
class RecordingStream : public NetStreamCore {
public:
    RecordingStream(CorePlayer* player, NetConnection* connection, QvmBridgeObject* owner,
                    SecurityContext* context)
        : NetStreamCore(player, connection, context), owner_(owner) {}
    bool postStatus(const char* code, const char* level, const char* description, const char*,
                    ScriptObject* info, const char* const*, const ScriptAtom*, bool) override {
        std::string line = "status";
        if (info) {
            for (const char* field : {"code", "level", "description", "details"})
                if (ScriptVariable* slot = info->findVariableNamed(field))
                    line += " " + player()->legacy().atomToText(slot->value);
        } else {
            line += std::string(" ") + (code ? code : "") + " " + (level ? level : "");
        }
        streamLog().push_back(line);
        descriptions.push_back(description ? description : "");
        setInStatusCallback(true);
        if (onStatus) onStatus();
        setInStatusCallback(false);
        return false;
    }
    QvmBridgeObject* scriptObject() override { return owner_; }
    bool deliverResponderResult(bool isResult, ScriptObject*, ScriptAtom value) override {
        ScriptObject* record = value.asObject();
        ScriptVariable* code = record ? record->findVariableNamed("code") : nullptr;
        streamLog().push_back(std::string(isResult ? "result " : "status ") +
                              player()->legacy().atomToText(code ? code->value : value));
        return answersHandled;
    }
    void holdScriptObject(bool on) override { holdsScriptObject = on; }
    std::function<void()> onStatus;
    bool answersHandled = true;
    bool holdsScriptObject = false;
    // The description of each status posted locally ("" for none).
    std::vector<std::string> descriptions;

private:
    QvmBridgeObject* owner_;
};

class NetStreamCoreTest : public NetConnectionTest {
protected:
    void SetUp() override {
        NetConnectionTest::SetUp();
        streamLog().clear();
        NetConnection::setScriptConnectionFactory(
            [](CorePlayer* p, QvmBridgeObject*) -> NetConnection* { return new RecordingConnection(p); });
        NetStreamCore::setScriptStreamFactory([](CorePlayer* p, NetConnection* c, QvmBridgeObject* owner,
                                                 SecurityContext* context) -> NetStreamCore* {
            return new RecordingStream(p, c, owner, context);
        });
    }
    void TearDown() override {
        NetStreamCore::setScriptStreamFactory(nullptr);
        NetConnection::setScriptConnectionFactory(nullptr);
        NetConnectionTest::TearDown();
    }

    SecurityContext* content() { return contextFor("file:///content/a.qvf", kSandboxLocalTrusted); }

    // A connection object connected to a loopback port nobody listens on
    // (null: connected with null), its core the recording connection.
    RecordingConnection* connect(ScriptObject* object, bool null = false) {
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/app";
        ScriptAtom target = null ? ScriptAtom::null() : text(uri.c_str());
        ScriptAtom function;
        makeLegacyNative(player()->legacy(), NetConnection::kClassId, NetConnection::kConnectCurrentScript,
                         false, &function);
        LegacyNativeCall call;
        call.thisAtom = ScriptAtom::fromObjectPointer(object);
        call.arguments = &target;
        call.argumentCount = 1;
        Bridge bridge;
        bridge.peer = object;
        call.bridge = &bridge;
        SecurityContextScope scope(&player()->security(),
                                   const_cast<SecurityContext*>(object->securityContext()));
        EXPECT_TRUE(player()->legacy().callNative(function.asObject(), call));
        ScriptAtom::release(&function);
        auto* c = dynamic_cast<RecordingConnection*>(coreOf(object));
        EXPECT_NE(nullptr, c);
        if (c) c->setConnected(true);
        heard().clear();
        return c;
    }
    // A stream made through the handler: a script stream (index 203) or a
    // legacy one (200).
    NetStreamCore* stream(ScriptObject* connection, ScriptAtom peer, bool script = true) {
        SecurityContextScope scope(&player()->security(),
                                   const_cast<SecurityContext*>(connection->securityContext()));
        ScriptObject* object = player()->legacy().createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        held.push_back(object);
        bridges.push_back(std::make_unique<Bridge>());
        bridges.back()->peer = object;
        ScriptAtom args[3] = {ScriptAtom::fromObjectPointer(object),
                              ScriptAtom::fromObjectPointer(connection), peer};
        NativeCallInfo call;
        call.player = player();
        call.argc = 3;
        call.argv = args;
        call.methodIndex = script ? NetStreamCore::kConstruct : NetStreamCore::kConstructLegacy;
        call.scriptObject = script ? bridges.back().get() : nullptr;
        netStreamNativeHandler(call);
        return NetStreamCore::ofObject(object);
    }
    RecordingStream* recording(NetStreamCore* s) { return dynamic_cast<RecordingStream*>(s); }
    // A request by index; indexes that name the stream first get it.
    ScriptAtom request(NetStreamCore* s, uint32_t index, std::vector<ScriptAtom> args = {}) {
        const ScriptAtom self = ScriptAtom::fromObjectPointer(s->legacyObject());
        if (index == NetStreamCore::kCall || index == NetStreamCore::kStreamIdAssigned ||
            index == NetStreamCore::kAttach)
            args.insert(args.begin(), self);
        NativeCallInfo call;
        call.player = player();
        call.argc = int32_t(args.size());
        call.argv = args.data();
        call.thisAtom = self;
        call.methodIndex = index;
        netStreamNativeHandler(call);
        return call.result.unboxed();
    }
    ScriptAtom num(double d) { return ScriptAtom::fromNumber(d, player()->legacy().collector()); }
    // What a channel of the stream queued to send, decoded ("type value ...").
    std::vector<Values> queued(NetStreamCore* s, int kind) {
        std::vector<Values> out;
        int32_t id = 0, ts = 0;
        while (StreamMessage* m = MessageChannel::nextToSend(s->channel(kind), 0, &id, &ts)) {
            Values values = {std::to_string(m->type())};
            const size_t skip = (m->type() == 17 || m->type() == 15) && m->payloadLength() ? 1 : 0;
            if (skip) values.push_back("byte " + std::to_string(m->payload()[0]));
            for (const std::string& v : qmf::decode(m->payload() + skip, m->payloadLength() - skip))
                values.push_back(v);
            out.push_back(values);
            delete m;
        }
        return out;
    }
    // A command from the server on the stream.
    void receiveOn(NetStreamCore* s, const std::vector<uint8_t>& payload, uint8_t type = 20) {
        auto* m = new StreamMessage(uint32_t(payload.size()));
        m->setType(type);
        m->appendPayload(payload.data(), uint32_t(payload.size()));
        m->setPayloadLength(uint32_t(payload.size()));
        m->setStreamId(s->streamId());
        s->channel(2)->deliver(m);
    }
    std::vector<uint8_t> command(const std::string& name, double id,
                                 const std::vector<std::pair<std::string, std::string>>* info = nullptr) {
        std::vector<uint8_t> out;
        qmf::str(out, name);
        qmf::num(out, id);
        qmf::null(out);
        if (info) qmf::object(out, *info);
        return out;
    }
    StreamMessage* media(uint8_t type, uint32_t streamId) {
        auto* m = new StreamMessage(1);
        m->setType(type);
        const uint8_t byte = 0x22;
        m->appendPayload(&byte, 1);
        m->setPayloadLength(1);
        m->setStreamId(streamId);
        return m;
    }

    std::vector<std::unique_ptr<Bridge>> bridges;
};

} // namespace
} // namespace player::testing
