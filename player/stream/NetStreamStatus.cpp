// Status records of a stream and the command messages it receives: replies
// to its calls, the server's "onStatus" with the bookkeeping it drives, and
// calls of client methods.
#include <algorithm>
#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/stream/NetStreamCore.h"

namespace player {

using namespace netsupport;

namespace {

constexpr int32_t kMaxCommandValues = NetConnection::kMaxCommandValues;

bool releasesMetadata(const char* code) {
    for (const char* c : {"NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid",
                          "NetStream.Play.Failed", "NetStream.Play.StreamNotFound"})
        if (equalsIgnoringAsciiCase(code, c)) return true;
    return false;
}

std::string textVariable(CorePlayer& player, ScriptObject* object, const char* name, bool* present) {
    ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
    *present = slot && !slot->value.unboxed().isUndefined();
    return *present ? player.legacy().atomToText(slot->value) : std::string();
}

} // namespace

bool NetStreamCore::postStatus(const char* code, const char* level, const char* description,
                               const char* details, ScriptObject* info, const char* const* keyNames,
                               const ScriptAtom* keyValues, bool wantResult) {
    // The plain core's record goes to the legacy object's "onStatus"; the
    // stored metadata goes first.
    if (code && releasesMetadata(code)) releaseMetadata();
    if (!player_ || !legacyObject_) return false;
    CorePlayer& player = *player_;
    SecurityContextScope scope(&player.security(),
                               const_cast<SecurityContext*>(legacyObject_->securityContext()));
    RCScriptAtom argument;
    bool isError = false;
    if (info) {
        argument.set(ScriptAtom::fromObjectPointer(info));
        ScriptVariable* slot = info->findVariableNamed("level");
        isError = slot && player.legacy().atomToText(slot->value) == "error";
    } else {
        ScriptObject* record = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        if (!record) return false;
        argument.set(ScriptAtom::fromObjectPointer(record));
        player.legacy().setClassPrototype(record, "Object", true);
        record->setStringVariable("code", code ? code : "");
        record->setStringVariable("level", level ? level : "");
        if (description) record->setStringVariable("description", description);
        if (details) record->setStringVariable("details", details);
        for (int32_t i = 0; keyNames && keyNames[i]; ++i)
            record->setVariable(player.legacy().nameToAtom(keyNames[i]), keyValues[i], 0);
        isError = level && std::strcmp(level, "error") == 0;
    }
    // A close the handler asks for waits for the next play; a delivery
    // inside another keeps the outer one's mark.
    const bool outer = inStatusCallback_;
    inStatusCallback_ = true;
    RCScriptAtom result;
    const ScriptAtom arg = argument.get();
    const bool called = callFunctionOf(player, legacyObject_, "onStatus", &arg, 1, &result);
    if (called) player.legacy().runPendingActions();
    const bool returned = wantResult && called && result.get().unboxed() == ScriptAtom::fromBool(true);
    inStatusCallback_ = outer;
    if (called || !isError || returned) return returned;
    // An error no handler of the stream took is the connection's.
    return connection_ &&
           connection_->postStatus(code, level, description, details, info, keyNames, keyValues, wantResult);
}

bool NetStreamCore::deliverResponderResult(bool isResult, ScriptObject* responder, ScriptAtom value) {
    if (!player_ || !responder) return false;
    const bool ran =
        callFunctionOf(*player_, responder, isResult ? "onResult" : "onStatus", &value, 1, nullptr);
    if (ran) player_->legacy().runPendingActions();
    return ran;
}

bool NetStreamCore::callClientMethod(const char* name, const ScriptAtom* arguments, int32_t count,
                                     RCScriptAtom* result) {
    if (!player_ || !legacyObject_) return false;
    return callFunctionOf(*player_, legacyObject_, name, arguments, count, result);
}

void NetStreamCore::emitStreamStatus(const char* level, const char* code, const char* description) {
    if (!player_ || !connection_) return;
    CorePlayer& player = *player_;
    Qmf0Stream writer(&player.legacy(), 0);
    const uint8_t type = beginCommandBody(writer, objectEncoding() >= 3);
    RCScriptAtom record(ScriptAtom::newObject(&player.legacy()));
    if (ScriptObject* object = record.get().asObject()) {
        object->setStringVariable("level", level ? level : "");
        object->setStringVariable("code", code ? code : "");
        if (description) object->setStringVariable("description", description);
    }
    writeValue(writer, text(player, "onStatus"));
    writeValue(writer, ScriptAtom::fromInt(0, player.legacy().collector()));
    writeValue(writer, ScriptAtom::null());
    writeValue(writer, record.get());
    writer.clearReferences();
    if (writer.overflow()) return;
    routeMessage(
        channels_[2].makeMessage(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs())), 2,
        false);
}

void NetStreamCore::handleCommandMessage(StreamMessage* message) {
    std::unique_ptr<StreamMessage> owned(message);
    releasePendingMetadata();
    if (!player_ || !message || !legacyObject_) return;
    CorePlayer& player = *player_;
    const uint8_t* data = message->payload();
    int32_t length = int32_t(message->payloadLength());
    if (message->type() == 17) {
        // The encoding-3 form: one 0 byte first, and only on a script
        // stream of an encoding-3 connection.
        if (length < 1 || data[0] != 0 || objectEncoding() < 3) return;
        ++data;
        --length;
    } else if (message->type() != 20) {
        return;
    }
    ScriptObject* self = legacyObject_;
    RCScriptAtom selfHold(ScriptAtom::fromObjectPointer(self));
    SecurityContextScope scope(&player.security(), const_cast<SecurityContext*>(self->securityContext()));
    // Current values after a switch marker come back as themselves.
    const QmfStreamRef codec = QmfStreamRef::makeReader(connection_ ? connection_->qmfOwner() : nullptr, data,
                                                        length, &player.legacy(), 0);
    Qmf0Stream& reader = *codec;
    RCScriptAtom values[kMaxCommandValues];
    const int32_t count = NetConnection::readMessageValues(reader, values);
    if (count == NetConnection::kTooManyValues)
        return NetConnection::logTooManyValues(player, "command", values[0]);
    if (count < 3) return;
    const ScriptAtom nameAtom = values[0].get().unboxed();
    if (!nameAtom.isStringLike()) return;
    const std::string name = player.legacy().atomToText(nameAtom);
    uint32_t id = 0;
    const ScriptAtom idAtom = values[1].get().unboxed();
    if (idAtom.kind() == ScriptAtom::kInteger || idAtom.kind() == ScriptAtom::kNumber) {
        const double number = idAtom.toNumberFast();
        id = number >= 0 && number < 4294967296.0 ? uint32_t(number) : 0;
    }
    ScriptAtom arguments[kMaxCommandValues];
    for (int32_t i = 3; i < count; ++i) arguments[i - 3] = values[i].get();
    handleReceivedCommand(name, id, values[2].get().unboxed(), arguments, count - 3);
}

bool NetStreamCore::handleReceivedCommand(const std::string& name, uint32_t id, ScriptAtom commandObject,
                                          const ScriptAtom* arguments, int32_t argumentCount) {
    CorePlayer& player = *player_;
    // Servers put the answer or the status record after the command
    // object (which they send as null); a peer may send it as the command
    // object itself.
    const ScriptAtom answer = argumentCount > 0 ? arguments[0].unboxed() : commandObject;
    if (name == "_result" || name == "_error") {
        if (!connection_) return true;
        ScriptObject* responder = connection_->responders().find(id);
        if (!responder) return true;
        RCScriptAtom hold(ScriptAtom::fromObjectPointer(responder));
        const bool ran = deliverResponderResult(name == "_result", responder, answer);
        if (!ran && name == "_error")
            if (ScriptObject* record = answer.asObject())
                postStatus(nullptr, nullptr, nullptr, nullptr, record, nullptr, nullptr, false);
        if (connection_) connection_->responders().remove(id);
        return true;
    }
    // A peer's commands to its subscriber stream of a direct publisher.
    if (directPublishing_.handlePeerCommand(name, arguments, argumentCount)) return true;
    if (name == "onStatus") {
        ScriptObject* record = answer.asObject();
        if (!record) record = commandObject.asObject();
        if (!record) return false;
        bool present = false;
        const std::string code = textVariable(player, record, "code", &present);
        bool suppressed = false;
        if (present) {
            const bool recorded = buffer_.progressivePlay, buffered = buffer_.bufferTime() != 0;
            CriticalSectionGuard guard(buffer_.lock());
            if (code == "NetStream.Pause.Notify" && recorded && buffered &&
                buffer_.pendingPauseNotifies > 0) {
                // The answer to a "pause" the stream sent by itself.
                --buffer_.pendingPauseNotifies;
                suppressed = true;
            } else if (code == "NetStream.Unpause.Notify" && buffered && recorded) {
                // Posted only by a stream that reads a source of its own.
                suppressed = true;
            } else if (code == "NetStream.Play.Start") {
                if (recorded && buffered) buffer_.stopFlag = false;
                markPlayStarted(true);
            } else if (code == "NetStream.Play.Stop") {
                if (playStarted_) playStopped_ = true;
                if (recorded && buffered) buffer_.stopFlag = true;
            } else if (code == "NetStream.Play.Transition" && buffered) {
                buffer_.switchPending = false;
            }
            if (code == "NetStream.Play.Start" || code == "NetStream.Play.Transition") {
                bool hasDetails = false;
                const std::string details = textVariable(player, record, "details", &hasDetails);
                if (hasDetails) streamName_ = details;
            }
        }
        if (!suppressed) {
            RCScriptAtom hold(ScriptAtom::fromObjectPointer(record));
            postStatus(code.c_str(), nullptr, nullptr, nullptr, record, nullptr, nullptr, false);
        }
        if (code == "NetStream.Publish.BadName") close(false);
        return true;
    }
    if (name == "receiveAudio" || name == "receiveVideo" || name == "closeStream" || name == "pause" ||
        name == "pauseRaw" || name == "play") {
        // A peer's commands to a subscriber stream of a direct publisher;
        // a stream of a server takes none of them.
        return true;
    }
    RCScriptAtom result;
    const bool ran = !name.empty() && callClientMethod(name.c_str(), arguments, argumentCount, &result);
    if (id != 0) answerClientCall(id, ran, result.get());
    return true;
}

void NetStreamCore::answerClientCall(uint32_t id, bool ran, ScriptAtom result) {
    if (!connection_) return;
    CorePlayer& player = *player_;
    Qmf0Stream writer(&player.legacy(), 0);
    const uint8_t type = beginCommandBody(writer, objectEncoding() >= 3);
    writeValue(writer, text(player, ran ? "_result" : "_error"));
    writeValue(writer, ScriptAtom::fromNumber(double(id), player.legacy().collector()));
    if (ran) {
        writeValue(writer, ScriptAtom::null());
        writeValue(writer, result);
    } else {
        RCScriptAtom failure(ScriptAtom::newObject(&player.legacy()));
        if (ScriptObject* object = failure.get().asObject()) {
            object->setStringVariable("code", "NetConnection.Call.Failed");
            object->setStringVariable("level", "error");
        }
        writeValue(writer, failure.get());
    }
    writer.clearReferences();
    if (writer.overflow()) return;
    channels_[2].send(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs()));
}

} // namespace player

namespace player {

namespace {

// Handler names the engine keeps for itself: never called on the client
// nor posted as data events.
bool reservedDataName(const std::string& name) {
    static const char* const names[] = {
        "publish",       "play",        "receiveAudio",  "receiveVideo",  "pause",       "seek",
        "close",         "attachAudio", "attachVideo",   "send",          "call",        "onStatus",
        "setBufferTime", "play2",       "getBufferInfo", "onPeerConnect", "appendBytes", "appendBytesAction"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool containsText(const uint8_t* data, int32_t length, const char* text) {
    const size_t n = std::strlen(text);
    if (length < 0 || size_t(length) < n) return false;
    return std::search(data, data + length, text, text + n) != data + length;
}

} // namespace

void NetStreamCore::deliverDataMessage(StreamMessage* message) {
    std::unique_ptr<StreamMessage> owned(message);
    releasePendingMetadata();
    if (!player_ || !message || !legacyObject_) return;
    CorePlayer& player = *player_;
    const uint8_t* data = message->payload();
    int32_t length = int32_t(message->payloadLength());
    // The QMF3 form starts with a 0 byte; the values are QMF0 after it.
    if (message->type() == 15) {
        if (length < 1 || data[0] != 0) return;
        ++data, --length;
    }
    if (length <= 0) return;
    // The end's play status is held until the end has played out.
    if (!decoding_.completeHandled_ && containsText(data, length, "onPlayStatus") &&
        containsText(data, length, "NetStream.Play.Complete")) {
        decoding_.heldPlayComplete_ = std::move(owned);
        return;
    }
    ScriptObject* self = legacyObject_;
    RCScriptAtom selfHold(ScriptAtom::fromObjectPointer(self));
    SecurityContextScope scope(&player.security(), const_cast<SecurityContext*>(self->securityContext()));
    // Current values after a switch marker (what a publisher of this
    // system sends) come back as themselves.
    const QmfStreamRef codec = QmfStreamRef::makeReader(connection_ ? connection_->qmfOwner() : nullptr, data,
                                                        length, &player.legacy(), 0);
    Qmf0Stream& reader = *codec;
    RCScriptAtom values[kMaxCommandValues];
    const int32_t count = NetConnection::readMessageValues(reader, values);
    if (count == NetConnection::kTooManyValues)
        return NetConnection::logTooManyValues(player, "data", values[0]);
    if (count < 1) return;
    const ScriptAtom nameAtom = values[0].get().unboxed();
    if (!nameAtom.isStringLike()) return;
    const std::string name = player.legacy().atomToText(nameAtom);
    // The stream's info reads these back as its metaData and xmpData.
    if (count > 1 && (name == "onMetaData" || name == "onXMPData"))
        (name == "onMetaData" ? metaDataPayload_ : xmpDataPayload_).assign(data, data + length);
    if (name == "onMetaData" && count >= 2) scanMetaData(values[1].get());
    if (name == "|RtmpSampleAccess") {
        auto isTrue = [&](int32_t i) {
            const ScriptAtom v = i < count ? values[i].get().unboxed() : ScriptAtom::undefined();
            return v.kind() == ScriptAtom::kBoolean && v.booleanValue();
        };
        audioSampleAccess_ = isTrue(1);
        videoSampleAccess_ = isTrue(2);
        // A playing server stream's channel follows the new grant (a
        // file's own data grants nothing).
        refreshSampleAccess();
        return;
    }
    if (reservedDataName(name)) return;
    ScriptAtom arguments[kMaxCommandValues];
    for (int32_t i = 1; i < count; ++i) arguments[i - 1] = values[i].get();
    callClientMethod(name.c_str(), arguments, count - 1, nullptr);
    if (player.rootContentVersion() >= contentversion::kStreamDataEvents)
        postDataEvent(double(message->timestamp()) / 1000.0, name.c_str(), arguments, count - 1);
}

void NetStreamCore::scanMetaData(ScriptAtom info) {
    ScriptObject* object = info.unboxed().asObject();
    if (!object || !player_) return;
    auto number = [&](const char* key, bool* present) {
        ScriptVariable* v = object->findVariableNamed(key);
        *present = v != nullptr;
        return v ? v->value.toNumberFast() : 0.0;
    };
    bool hasWidth = false, hasHeight = false, hasRate = false;
    const double w = number("width", &hasWidth), h = number("height", &hasHeight);
    // The first size the stream names stands until its pictures tell theirs.
    videoOutput_.noteMetaSize(hasWidth, w, hasHeight, h);
    double rate = number("framerate", &hasRate);
    if (!hasRate) rate = number("videoframerate", &hasRate);
    if (hasRate && rate == rate) frameRate_ = rate;
    if (SObject* display = videoOutput_.attachedDisplay()) display->invalidate(kNodeChanged);
}

bool NetStreamCore::storedDataArgument(bool xmp, RCScriptAtom* out) {
    releasePendingMetadata();
    const std::vector<uint8_t>& bytes = xmp ? xmpDataPayload_ : metaDataPayload_;
    if (!player_ || bytes.empty()) return false;
    Qmf0Stream reader(bytes.data(), int32_t(bytes.size()), &player_->legacy(), 0);
    RCScriptAtom values[kMaxCommandValues];
    const int32_t count = NetConnection::readMessageValues(reader, values);
    if (count < 2) return false;
    out->set(values[1].get());
    return true;
}

bool NetStreamCore::dispatchPreloadedData() {
    StreamMessage* message = nullptr;
    {
        CriticalSectionGuard guard(buffer_.lock());
        StreamMessage* head = buffer_.head(2);
        if (!head || int64_t(head->timestamp()) < int64_t(timeSeconds() * 1000)) return false;
        message = buffer_.pop(2);
    }
    std::unique_ptr<StreamMessage> owned(message);
    // The empty data message the source puts after the file's embedded
    // data: the end of the preload.
    if (message->type() == 18 && message->payloadLength() == 0) {
        preloading_ = false;
        postPlayStatusComplete();
        return true;
    }
    if (message->type() == 15 && (message->payloadLength() < 1 || message->payload()[0] != 0)) return false;
    deliverDataMessage(owned.release());
    return true;
}

void NetStreamCore::deliverDueData() {
    if (mode_ != kPlaying) return;
    if (directInput()) {
        // Without a buffer time a data message is due at once, unless the
        // stream's sound clock runs: then at its time.
        for (int passes = 0; passes < 17; ++passes) {
            uint32_t due = 0xFFFFFFFFu;
            if (decoding_.decoderConfig_.audioFormat != kNoCodec &&
                playerClockMs() - decoding_.audioClockAt_.load() < 501)
                due = uint32_t(std::max<int64_t>(int64_t(timeSeconds() * 1000), 0));
            StreamMessage* message = directQueue_.pop(2, due);
            if (!message) return;
            deliverDataMessage(message);
        }
        return;
    }
    for (int passes = 0; passes < 64; ++passes) {
        StreamMessage* due = nullptr;
        {
            CriticalSectionGuard guard(buffer_.lock());
            StreamMessage* head = buffer_.head(2);
            if (!head || (buffer_.buffering && !buffer_.dataEnded)) return;
            // At its time, or once no media is left before it.
            const bool mediaLeft = buffer_.head(0) || buffer_.head(1);
            const int64_t now = decoding_.timeResync_ ? std::max<int32_t>(decoding_.pendingTimeMs_, 0)
                                                      : int64_t(timeSeconds() * 1000);
            if (mediaLeft && int64_t(head->timestamp()) > now) return;
            if (buffer_.inBufferSeekAllowed()) buffer_.rememberPlayed(head);
            due = buffer_.pop(2);
        }
        deliverDataMessage(due);
    }
}

} // namespace player
