// The per-tick network pass over the player's connections: received
// commands, shared-object messages, transport statuses and queued events,
// and the end of connections whose transport stopped.
#include <algorithm>
#include <climits>

#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerSecurity.h"
#include "player/core/PlayerService.h"
#include "player/core/PlayerTracing.h"
#include "player/core/QmfStreamRef.h"
#include "player/foundation/Sha256.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"

namespace player {

using namespace netsupport;

namespace {

// A telemetry span over one step of the pass.
struct PassSpan {
    PassSpan(CorePlayer* player, const char* name) : player(player), name(name) {
        tracingOf(*player).beginSpan(name, 0);
    }
    ~PassSpan() { tracingOf(*player).endSpan(name); }
    PassSpan(const PassSpan&) = delete;
    PassSpan& operator=(const PassSpan&) = delete;
    CorePlayer* player;
    const char* name;
};

std::string hexDigest(const std::vector<uint8_t>& data) {
    uint8_t digest[kSha256Length];
    sha256Digest(data.data(), data.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

} // namespace

void NetConnection::protectObjects(std::vector<ScriptObject*>& protection) {
    if (scriptObject_) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(scriptObject_));
        protection.push_back(scriptObject_);
    }
}

void NetConnection::networkPass(CorePlayer* player, NetConnectionList& list, bool* anyMedia, bool* worked) {
    if (anyMedia) *anyMedia = false;
    if (worked) *worked = false;
    std::vector<ScriptObject*>& protection = list.protection();
    for (NetConnection* c = list.first(); c; c = c->nextConnection) c->protectObjects(protection);
    list.inPass_ = true;
    NetConnection* c = list.first();
    while (c) {
        NetConnection* next = c->nextConnection;
        if (c->httpRemoting_) {
            c = next;
            continue;
        }
        {
            SecurityContextScope scope(securityOf(player),
                                       c->scriptObject_
                                           ? const_cast<SecurityContext*>(c->scriptObject_->securityContext())
                                           : nullptr);
            c->dispatchCommand();
            c->pumpData();
            c->pumpSharedObjectMessages();
            c->reportTransportStatuses();
        }
        next = c->nextConnection;
        if (c->nullConnection_) {
            PassSpan span(player, ".network.local");
            if (c->streams_.empty() && !c->scriptObject_) {
                delete c;
                c = next;
                continue;
            }
        } else if (!c->isOpen()) {
            if (!c->isKeptForStreams()) {
                if (c->scriptObject_) {
                    if (c->isConnected())
                        c->disconnect();
                    else
                        c->setConnected(false);
                }
                delete c;
                c = next;
                continue;
            }
            if (!c->closedReported_) {
                c->closedReported_ = true;
                if (c->scriptObject_) {
                    if (c->isConnected())
                        c->disconnect();
                    else
                        c->setConnected(false);
                }
                if (c->io_) c->io_->chunkStream().reset();
            }
            if (c->streams_.empty() || c->detachedByClose_) {
                delete c;
                c = next;
                continue;
            }
        }
        if (anyMedia && c->pumpMedia()) *anyMedia = true;
        if (worked) *worked = true;
        c = next;
    }
    list.inPass_ = false;
    for (ScriptObject* object : protection) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    protection.clear();
}

void NetConnection::dispatchCommand() {
    PassSpan span(player_, ".network.receive.command");
    processEvents();
    for (int32_t n = 0; n < kCommandsPerTick; ++n) {
        StreamMessage* message = commandChannel_.takeIncoming(20);
        if (!message) break;
        const bool goOn = handleCommand(message);
        delete message;
        if (!goOn) break;
    }
    // Each stream's commands, at most 16 a tick; a stream may leave (or
    // the connection go) in what a command runs.
    std::vector<RtmpStreamSink*> streams;
    {
        CriticalSectionGuard guard(streamsLock_);
        streams = streams_;
    }
    for (RtmpStreamSink* stream : streams) {
        if (!hasStream(stream)) continue;
        static const char* const keys[] = {"stream", nullptr};
        // A stream's flow to its peer opened before anything the peer
        // answers on it can arrive: the success comes first.
        if (ScriptObject* object = stream->takePeerReadyReport(); object && scriptObject_) {
            const ScriptAtom values[] = {ScriptAtom::fromObjectPointer(object)};
            postStatus("NetStream.Connect.Success", "status", nullptr, nullptr, nullptr, keys, values, false);
        }
        if (!hasStream(stream)) continue;
        if (ScriptObject* object = stream->takePeerEndReport()) {
            if (scriptObject_) {
                const ScriptAtom values[] = {ScriptAtom::fromObjectPointer(object)};
                postStatus("NetStream.Connect.Closed", "status", nullptr, nullptr, nullptr, keys, values,
                           false);
            }
            if (!hasStream(stream)) continue;
            stream->peerEndReported();
        }
        for (int32_t n = 0; n < kCommandsPerTick && hasStream(stream); ++n) {
            MessageChannel* channel = stream->channel(2);
            StreamMessage* message = channel ? channel->takeIncoming(20) : nullptr;
            if (!message) break;
            stream->handleCommandMessage(message);
        }
    }
}

bool NetConnection::handleCommand(StreamMessage* message) {
    if (!scriptObject_ || !player_) return true;
    CorePlayer& player = *player_;
    ScriptObject* self = scriptObject_;
    RCScriptAtom selfHold(ScriptAtom::fromObjectPointer(self));
    SecurityContextScope scope(securityOf(&player), const_cast<SecurityContext*>(self->securityContext()));
    const uint8_t* data = message->payload();
    int32_t length = int32_t(message->payloadLength());
    if (message->type() == 17) {
        // The encoding-3 form starts with one 0 byte.
        if (length < 1 || data[0] != 0) return false;
        ++data;
        --length;
    }
    const QmfStreamRef codec = QmfStreamRef::makeReader(qmfOwner(), data, length, &legacyOf(player), 0);
    Qmf0Stream& reader = *codec;
    RCScriptAtom values[kMaxCommandValues];
    int32_t count = readMessageValues(reader, values);
    const bool tooMany = count == kTooManyValues;
    if (tooMany) {
        logTooManyValues(player, "command", values[0]);
        count = kMaxCommandValues;
    }
    if (count < 3) return false;
    const ScriptAtom nameAtom = values[0].get().unboxed();
    if (!nameAtom.isStringLike()) return false;
    const std::string name = legacyOf(player).atomToText(nameAtom);
    uint32_t id = 0;
    const ScriptAtom idAtom = values[1].get().unboxed();
    if (idAtom.kind() == ScriptAtom::kInteger || idAtom.kind() == ScriptAtom::kNumber) {
        const double number = idAtom.toNumberFast();
        id = number >= 0 && number < 4294967296.0 ? uint32_t(number) : 0;
    }
    // None of a refused message is acted on; a call that asked for an answer
    // is told it failed.
    if (tooMany && (id <= 1 || name == "_result" || name == "_error" || name == "onStatus")) return true;
    const ScriptAtom fourth = count >= 4 ? values[3].get().unboxed() : ScriptAtom::undefined();

    if (id == 1) {
        // The answer to the connect command.
        const bool connected = name != "_error";
        ScriptVariable* slot = self->findVariableNamed("isConnected");
        if (!slot) return true;
        self->setVariable(legacyOf(player).nameToAtom("isConnected"), ScriptAtom::fromBool(connected),
                          kConnectedFlags);
        if (connected) setPendingConnect(nullptr);
        if (inStatusDispatch_) return true;
        ScriptObject* info = fourth.asObject();
        if (!info) return false;
        if (connected) {
            ScriptVariable* encodingSlot = info->findVariableNamed("objectEncoding");
            const int32_t theirs =
                encodingSlot ? int32_t(legacyOf(player).atomToNumber(encodingSlot->value, false)) : 0;
            if (theirs != objectEncoding()) {
                // Refused: the connection is down before its listeners hear
                // so.
                self->setVariable(legacyOf(player).nameToAtom("isConnected"), ScriptAtom::fromBool(false),
                                  kConnectedFlags);
                inStatusDispatch_ = true;
                clearUri(self);
                postStatus("NetConnection.Connect.Failed", "error", "objectEncoding error", nullptr, nullptr,
                           nullptr, nullptr, false);
                disconnect();
                if (io_) io_->stop(1);
                inStatusDispatch_ = false;
                return true;
            }
        }
        if (ScriptObject* properties = values[2].get().unboxed().asObject())
            if (ScriptVariable* capabilities = properties->findVariableNamed("capabilities"))
                serverCapabilities_ = int32_t(legacyOf(player).atomToNumber(capabilities->value, false));
        // A peer-to-peer connection tells its server where peers reach it.
        if (connected && peerSession()) sendPeerInfo();
        inStatusDispatch_ = true;
        postInfo(info);
        inStatusDispatch_ = false;
        return true;
    }
    if (name == "_error" || name == "_result") {
        ScriptObject* responder = responders_.find(id);
        if (!responder) return true;
        RCScriptAtom hold(ScriptAtom::fromObjectPointer(responder));
        const bool ran = deliverResult(responder, name == "_result", fourth);
        if (!ran && name == "_error" && fourth.asObject()) postInfo(fourth.asObject());
        responders_.remove(id);
        return true;
    }
    if (name == "onStatus") {
        ScriptObject* info = fourth.asObject();
        if (!info) return false;
        postInfo(info);
        return true;
    }
    // A call of a client method by the server.
    ScriptAtom arguments[kMaxCommandValues];
    for (int32_t i = 3; i < count; ++i) arguments[i - 3] = values[i].get();
    QuillonStack& stack = legacyOf(player).operandStack();
    const uint32_t depth = stack.size();
    const bool ran = !tooMany && !name.empty() && callPath(self, name.c_str(), arguments, count - 3);
    RCScriptAtom returned;
    if (ran && stack.size() > depth) returned.set(stack.pop());
    while (stack.size() > depth) stack.pop();
    if (id != 0) {
        const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &legacyOf(player), 0);
        Qmf0Stream& writer = *codec;
        const uint8_t type = beginCommandBody(writer, currentScriptObject() && objectEncoding() >= 3);
        writeValue(writer, text(player, ran ? "_result" : "_error"));
        writeValue(writer, ScriptAtom::fromNumber(double(id), legacyOf(player).collector()));
        writeValue(writer, ScriptAtom::null());
        if (ran) {
            writeValue(writer, returned.get());
        } else {
            RCScriptAtom failure(ScriptAtom::newObject(&legacyOf(player)));
            if (ScriptObject* object = failure.get().asObject()) {
                object->setStringVariable("code", "NetConnection.Call.Failed");
                object->setStringVariable("level", "error");
                if (tooMany)
                    object->setStringVariable(
                        "description",
                        ("More than " + std::to_string(kMaxCommandValues) + " values").c_str());
            }
            writeValue(writer, failure.get());
        }
        writer.clearReferences();
        if (!writer.overflow())
            commandChannel_.send(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs()));
    }
    return true;
}

void NetConnection::processEvents() {
    CorePlayer& player = *player_;
    while (NetEventRecord* record = events_.pop()) {
        switch (record->type) {
        case NetEventRecord::kConnectionStatus:
            if (record->connection && scriptObject_) {
                if (record->code == "NetConnection.Connect.Success")
                    scriptObject_->setVariable(legacyOf(player).nameToAtom("isConnected"),
                                               ScriptAtom::fromBool(true), kConnectedFlags);
                postStatus(record->code.c_str(), record->level.c_str(), nullptr, nullptr, nullptr,
                           record->keyNames, record->keyValues, false);
            }
            break;
        case NetEventRecord::kPeerInfo:
            sendPeerInfo();
            break;
        case NetEventRecord::kStreamMulticastReset:
            if (record->stream && record->stream->hasScriptObject()) {
                record->stream->dispatchStreamStatus("NetStream.MulticastStream.Reset", "status");
                record->stream->resetMulticast();
            }
            break;
        case NetEventRecord::kStreamError:
            if (record->stream && record->stream->hasScriptObject())
                record->stream->dispatchStreamStatus(record->code.c_str(), "error");
            break;
        case NetEventRecord::kStreamStatus:
            if (record->stream && record->stream->hasScriptObject())
                record->stream->dispatchStreamStatus(record->code.c_str(), record->level.c_str());
            break;
        default: {
            NetGroupLink* group = record->group;
            if (!group || !group->hasScriptObject()) break;
            std::vector<NetGroupLink::Key> keys;
            const auto number = [&](const char* n, double v) {
                keys.push_back({n, 0, v, {}, false, nullptr});
            };
            const auto textKey = [&](const char* n, const std::string& v) {
                keys.push_back({n, 1, 0, v, false, nullptr});
            };
            switch (record->type) {
            case NetEventRecord::kGroupIndex:
                number("index", double(record->index));
                break;
            case NetEventRecord::kGroupRequest:
                number("index", double(record->index));
                number("requestID", record->requestId);
                break;
            case NetEventRecord::kGroupObject:
                number("index", double(record->index));
                keys.push_back({"object", 3, 0, {}, false, &record->data});
                break;
            case NetEventRecord::kGroupPost:
                keys.push_back({"message", 3, 0, {}, false, &record->data});
                textKey("messageID", hexDigest(record->data));
                break;
            case NetEventRecord::kGroupMessage:
                keys.push_back({"message", 3, 0, {}, false, &record->data});
                textKey("from", record->peer);
                keys.push_back({"fromLocal", 2, 0, {}, record->fromLocal, nullptr});
                break;
            case NetEventRecord::kGroupCode:
                break;
            case NetEventRecord::kGroupNeighbor:
                textKey("neighbor", record->neighbor);
                textKey("peerID", record->peer);
                break;
            default:
                textKey("name", record->name);
                break;
            }
            group->dispatchGroupStatus(record->code.c_str(), keys);
            break;
        }
        }
        delete record;
    }
    if (peerInfoPending_.exchange(false)) sendPeerInfo();
    takePeerStreamRequests();
}

void NetConnection::takePeerStreamRequests() {
    PeerSessionLink* session = peerSession();
    uint32_t request = 0;
    std::string peerId;
    while (session && session->takePeerStreamRequest(&request, &peerId)) {
        int32_t limit = kDefaultMaxPeerConnections;
        if (ScriptVariable* slot =
                scriptObject_ ? scriptObject_->findVariableNamed("maxPeerConnections") : nullptr) {
            const ScriptAtom value = slot->value.unboxed();
            if (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber) {
                const double number = value.toNumberFast();
                limit = number >= 0 && number < 2147483647.0 ? int32_t(number) : INT32_MAX;
            }
        }
        if (session->peerStreamCount() >= limit) {
            session->answerPeerStream(request, nullptr);
            continue;
        }
        // A stream id no stream of the connection has (the direct
        // publisher's is 1).
        uint32_t id = takePeerStreamId();
        while (findStream(id, false)) id = takePeerStreamId();
        RtmpStreamSink* stream = peerId.empty() ? nullptr : makeIncomingPeerStream(id, peerId);
        session->answerPeerStream(request, stream && stream->streamId() == id ? stream : nullptr);
    }
}

void NetConnection::pumpData() {
    // Streams take their data steps; a connection without streams has none.
    if (streams_.empty()) return;
    PassSpan span(player_, ".network.receive.data");
    std::vector<RtmpStreamSink*> streams;
    {
        CriticalSectionGuard guard(streamsLock_);
        streams = streams_;
    }
    // A stream may leave in what its step runs.
    for (RtmpStreamSink* stream : streams)
        if (hasStream(stream)) stream->tick();
}

void NetConnection::pumpSharedObjectMessages() {
    if (!commandChannel_.incomingCount()) return;
    PassSpan span(player_, ".network.recieve.container");
    auto* shared = player_ ? dynamic_cast<sharedobjects::SharedObjectList*>(
                                 servicesOf(*player_).get(PlayerServiceSlot::sharedObjectManager))
                           : nullptr;
    for (int32_t n = 0; n < kSharedObjectMessagesPerTick; ++n) {
        StreamMessage* message = commandChannel_.takeIncoming(19);
        if (!message) break;
        if (shared && message->payloadLength() > 0)
            sharedobjects::dispatchSharedObjectMessage(*shared, message->type(), message->payload(),
                                                       int32_t(message->payloadLength()), this);
        delete message;
    }
}

void NetConnection::reportTransportStatuses() {
    std::vector<std::string> codes;
    {
        CriticalSectionGuard guard(transportStatusLock_);
        if (transportStatuses_.empty()) return;
        codes.swap(transportStatuses_);
    }
    for (const std::string& code : codes) {
        if (inStatusDispatch_ || !scriptObject_) continue;
        inStatusDispatch_ = true;
        postStatus(code.c_str(), "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        inStatusDispatch_ = false;
    }
}

bool NetConnection::pumpMedia() {
    if (streams_.empty()) return false;
    PassSpan span(player_, ".network.receive.media");
    return false;
}

} // namespace player
