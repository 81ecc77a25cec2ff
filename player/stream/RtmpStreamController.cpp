#include <algorithm>
#include <cmath>
#include <string>

#include "player/core/PlayerContentHost.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerTracing.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/StreamController.h"

namespace player {

namespace {

bool numericAtom(ScriptAtom value) {
    return value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber;
}

bool trueAtom(ScriptAtom value) {
    return value.kind() == ScriptAtom::kBoolean && value.booleanValue();
}

// The session of a stream's group, or null.
PeerSessionLink* groupSession(NetStreamCore& core) {
    NetConnection* connection = core.connection();
    return connection && core.groupJoined() ? connection->peerSession() : nullptr;
}

} // namespace

ScriptAtom RtmpStreamController::number(double value) const {
    return ScriptAtom::fromNumber(value, player_ ? legacyOf(*player_).collector() : nullptr);
}

void RtmpStreamController::sendCommand(const char* name, NativeCallInfo* call, const ScriptAtom* values,
                                       int32_t count, MessageChannel* channel) {
    NetConnection* connection = core_->connection();
    if (!connection || connection->nullConnection() || !player_) return;
    CorePlayer& player = *player_;
    Qmf0Stream writer(&legacyOf(player), 0);
    const uint8_t type = beginCommandBody(writer, core_->objectEncoding() >= 3);
    uint32_t id = 0;
    ScriptObject* responder = nullptr;
    if (call && call->arg(2).isObject()) responder = legacyOf(player).atomToObject(call->arg(2));
    if (responder) {
        id = connection->nextTransactionId();
        connection->takeTransactionId();
    }
    netsupport::writeValue(writer, netsupport::text(player, name));
    netsupport::writeValue(writer, number(double(id)));
    netsupport::writeValue(writer, ScriptAtom::null());
    for (int32_t i = 0; i < count; ++i) netsupport::writeValue(writer, values[i]);
    writer.clearReferences();
    // A call that does not go keeps no responder: no answer can come.
    if (writer.overflow()) return;
    if (responder) connection->responders().push(responder, id);
    if (!channel) channel = core_->channel(2);
    channel->send(type, writer.data(), uint32_t(writer.size()), uint32_t(core_->playerClockMs()));
}

// The feeder runs again after a move of the play position once a decoder
// exists to feed (the decode step starts it for the first).
void RtmpStreamController::resumeFeeder() {
    if (core_->decoding_.pipeline_) core_->decoding().startFeeder();
}

// ---- play2

int32_t RtmpStreamController::play2(NativeCallInfo& call) {
    const ScriptAtom options = call.arg(3);
    ScriptObject* object = options.isObject() && player_ ? legacyOf(*player_).atomToObject(options) : nullptr;
    if (!object) return 0;
    CorePlayer& player = *player_;
    const ScriptAtom name = optionOf(object, "streamName");
    const ScriptAtom start = optionOf(object, "start");
    const ScriptAtom length = optionOf(object, "len");
    const ScriptAtom transition = optionOf(object, "transition");
    const std::string text =
        transition.isStringLike() ? legacyOf(player).atomToText(transition) : std::string();
    StreamBuffer& buffer = core_->buffer();

    bool append = false;
    if (text == "stop") {
        const ScriptAtom stop = ScriptAtom::fromBool(false);
        replay(call, &stop, 1);
        return 1;
    } else if (text == "append") {
        append = true;
    } else if (text == "resume") {
        if (!(buffer.lengthMs(false) == 0 && core_->timeSeconds() == 0)) {
            int32_t last;
            {
                CriticalSectionGuard guard(buffer.lock());
                last = buffer.lastReceivedMs;
            }
            object->setVariableByName("offset", number(last * 0.001));
            core_->setAwaitingRestart(true);
            return 0;
        }
    } else if (text == "switch") {
        const ScriptAtom offset = optionOf(object, "offset");
        if (numericAtom(offset)) {
            double seconds = offset.toNumberFast();
            if (seconds < 0) {
                const double newest = double(buffer.newestTimestamp()) / 1000.0;
                const double buffered = std::min<double>(buffer.lengthMs(false), 3);
                seconds = std::max(newest, core_->timeSeconds()) + buffered;
                object->setVariableByName("offset", number(seconds));
                NetConnection* connection = core_->connection();
                if (buffer.bufferTime() && connection && (connection->serverCapabilities() & 0x80))
                    core_->switchPointMs_ = uint32_t(seconds * 1000);
            } else if (seconds <= core_->timeSeconds()) {
                core_->postStatus("NetStream.Play.Failed", "error",
                                  "Switch offset is earlier than current stream time", nullptr, nullptr,
                                  nullptr, nullptr, false);
                return 1;
            }
        }
        CriticalSectionGuard guard(buffer.lock());
        buffer.switchPending = true;
        return 0;
    } else if (!text.empty() && text != "reset") {
        // Transitions the server knows ("swap" and the like) go as they are.
        return 0;
    }

    if (!name.isStringLike()) {
        const ScriptAtom stop = ScriptAtom::fromBool(false);
        replay(call, &stop, 1);
        return 1;
    }
    ScriptAtom values[4] = {name};
    int32_t count = 1;
    const auto ms = [&](ScriptAtom v, double fallback) {
        return numericAtom(v) ? number(v.toNumberFast() * 1000) : number(fallback);
    };
    if (append) {
        values[1] = ms(start, -2);
        values[2] = ms(length, -1);
        values[3] = ScriptAtom::fromBool(false);
        count = 4;
    } else if (numericAtom(length)) {
        values[1] = ms(start, -2);
        values[2] = ms(length, -1);
        count = 3;
    } else if (numericAtom(start)) {
        values[1] = ms(start, -2);
        count = 2;
    }
    replay(call, values, count);
    return 1;
}

// ---- play

int32_t RtmpStreamController::play(NativeCallInfo& call) {
    NetStreamCore& core = *core_;
    if (core.directPublisher()) {
        core.postStatus("NetStream.Play.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        return 1;
    }
    if (core.mode() == NetStreamCore::kPublishing) core.close(false);
    if (core.closePending()) {
        core.setClosePending(false);
        core.close(false);
    }
    StreamBuffer& buffer = core.buffer();
    bool reset = !core.playing();
    if (call.argc >= 4) {
        const ScriptAtom flag = call.arg(3);
        if (flag.kind() == ScriptAtom::kBoolean) {
            core.setPaused(false);
            if (!flag.booleanValue()) core.setTimeSeconds(0);
        }
        if (trueAtom(call.arg(6))) reset = true;
    }
    if (!reset && buffer.bufferTime() && buffer.progressivePlay && call.argc < 7) reset = true;
    if (reset) {
        core.setTimeSeconds(0);
        core.decoding_.reconfigurePending_ = true;
        core.resetPlayback(false, false);
        core.directQueue().clear();
    }
    if (!core.paused()) core.setMode(NetStreamCore::kPlaying);
    core.applyBufferTime(core.bufferTimeRequestedMs(), reset);
    if (core.isGroupStream()) return playGroup(call);

    if (reset) {
        if (smartPausePending && core.paused() && buffer.progressivePlay && buffer.bufferTime())
            sendPauseRequest(false);
        keepBufferedData = false;
        CriticalSectionGuard guard(buffer.lock());
        buffer.smartPauseKept = false;
        const ScriptAtom start = call.arg(4);
        const double startMs = numericAtom(start) ? start.toNumberFast() : 0;
        buffer.lastReceivedMs = startMs > 0 && startMs < 2147483647.0 ? int32_t(startMs) : 0;
    }
    const ScriptAtom name = call.arg(3);
    if (name.isStringLike() && player_) {
        const std::string text = legacyOf(*player_).atomToText(name);
        if (!text.empty()) {
            if (contentHostOf(*player_).telemetryActive())
                tracingOf(*player_).recordText(".network.rtmp.play", text);
            core.setStreamName(text);
        }
    }
    CriticalSectionGuard guard(buffer.lock());
    buffer.lastVideoReceivedMs = -1;
    // The core sends "play".
    return 0;
}

int32_t RtmpStreamController::playGroup(NativeCallInfo& call) {
    if (call.argc < 4) return 1;
    PeerSessionLink* session = groupSession(*core_);
    const ScriptAtom name = call.arg(3);
    if (name.kind() == ScriptAtom::kBoolean) {
        if (session) session->playGroupStream(core_->streamId(), nullptr);
        return 1;
    }
    if (!name.isStringLike() || !player_) return 1;
    const std::string text = legacyOf(*player_).atomToText(name);
    if (!session || !session->playGroupStream(core_->streamId(), text.c_str())) {
        core_->postStatus("NetStream.Play.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                          false);
        return 1;
    }
    core_->postStatus("NetStream.Play.Reset", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    core_->postStatus("NetStream.Play.Start", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    const bool keep = keepBufferedData;
    if (keep) core_->setAwaitingRestart(false);
    core_->setStreamName(text);
    core_->restartGroupPlay(keep);
    return 1;
}

// ---- seek

void RtmpStreamController::sendSeek(NativeCallInfo& call, bool raw) {
    if (core_->directPublisher()) return;
    ScriptAtom values[8];
    int32_t count = 0;
    for (int32_t i = 3; i < call.argc && count < 8; ++i) values[count++] = call.arg(i);
    sendCommand(raw ? "seekRaw" : "seek", &call, values, count);
}

bool RtmpStreamController::seekInBuffer(int32_t targetMs, NativeCallInfo& call, bool forward, bool keepTime) {
    NetStreamCore& core = *core_;
    StreamBuffer& buffer = core.buffer();
    if (!core.inBufferSeekAllowed() || targetMs < 0) return false;
    // The buffer's move sets the time; a kept time is put back.
    const double keptTime = core.timeSeconds();
    if (!buffer.seekInBuffer(uint32_t(targetMs))) return false;
    {
        CriticalSectionGuard decode(core.decoding_.decodeLock_);
        core.decoding_.timeResync_ = true;
        core.decoding_.stepPending_ = true;
    }
    buffer.reset(0, true);
    if (keepTime) core.setTimeSeconds(keptTime);
    {
        CriticalSectionGuard guard(buffer.lock());
        // What is held plays from here on.
        if (buffer.buffering) {
            buffer.buffering = false;
            buffer.fullAt = uint32_t(core.playerClockMs());
        }
    }
    sendSeek(call, true);
    const uint32_t held = buffer.lengthMs(false);
    if (forward && held < core.bufferTimeRequestedMs() && buffer.progressivePlay && !buffer.switchPending)
        setTransmit(true);
    else if (!core.paused() && held > std::max<uint64_t>(3ull * buffer.bufferTime(), 90000))
        setTransmit(false);
    return true;
}

int32_t RtmpStreamController::seek(NativeCallInfo& call) {
    NetStreamCore& core = *core_;
    StreamBuffer& buffer = core.buffer();
    const ScriptAtom target = call.arg(3);
    const bool numeric = numericAtom(target);
    if (core.mode() == NetStreamCore::kPublishing) return 0;
    const auto startIdle = [&] {
        keepBufferedData = false;
        core.markPlayStarted(true);
        core.decoding_.reconfigurePending_ = true;
        core.setMode(NetStreamCore::kPlaying);
        core.decoding().resetDecodeTiming();
        return 0;
    };
    if (core.mode() == NetStreamCore::kIdle) return startIdle();
    const double wanted = numeric ? target.toNumberFast() : 0;
    const int32_t t = int32_t(std::clamp(std::nearbyint(wanted), -2147483648.0, 2147483647.0));
    const auto markRestart = [&] {
        CriticalSectionGuard decode(core.decoding_.decodeLock_);
        core.decoding_.flushOnStart_ = true;
        core.decoding_.stepPending_ = true;
        core.decoding_.timeResync_ = true;
        core.decoding_.pendingTimeMs_ = -1;
    };
    if (core.directInput()) {
        if (!numeric) return 0;
        notifySeekStart(t);
        core.decoding().stopFeeder();
        markRestart();
        core.decoding().resetDecodeTiming();
        core.playStarted_ = false;
        core.setAwaitingRestart(true);
        core.directQueue().clear();
        core.updateSoundPlayer();
        pauseFlushed = false;
        resumeFeeder();
        return 0;
    }
    if (!buffer.bufferTime()) {
        if (core.decoding_.pipeline_) return 1;
        return startIdle();
    }
    if (numeric) {
        notifySeekStart(t);
        const double now = core.timeSeconds() * 1000;
        int64_t oldest = -1;
        if (core.inBufferSeekAllowed())
            if (StreamMessage* h = buffer.historyHead()) oldest = h->timestamp();
        const double newest = buffer.newestTimestamp();
        const bool inside = (t > now && t < newest) || t == now || (t < now && oldest >= 0 && t >= oldest);
        if (inside) {
            core.setMode(NetStreamCore::kPlaying);
            core.decoding().stopFeeder();
            {
                CriticalSectionGuard decode(core.decoding_.decodeLock_);
                core.decoding_.stepTargetMs_ = t;
            }
            if (seekInBuffer(t, call, t >= now, false)) {
                // The server is not asked: the stream tells its own seek.
                buffer.latchSeek(t);
                if (core.decoding_.pipeline_) {
                    core.decoding_.pipeline_->flushTo(std::max(t, 0));
                    core.decoding().resetDecodeTiming();
                }
                pauseFlushed = false;
                resumeFeeder();
                return 1;
            }
        }
    }
    core.decoding().stopFeeder();
    markRestart();
    core.decoding().resetDecodeTiming();
    keepBufferedData = false;
    if (smartPausePending && core.paused()) sendPauseRequest(false);
    buffer.reset(0, false);
    pauseFlushed = false;
    resumeFeeder();
    if (numeric) {
        CriticalSectionGuard guard(buffer.lock());
        buffer.lastReceivedMs = std::max(t, 0);
    }
    core.setMode(NetStreamCore::kPlaying);
    return 0;
}

// ---- pause

void RtmpStreamController::sendPauseRaw(NativeCallInfo* call, bool paused) {
    const ScriptAtom values[2] = {ScriptAtom::fromBool(paused),
                                  number(std::trunc(core_->timeSeconds()) * 1000)};
    sendCommand("pauseRaw", call, values, 2);
}

void RtmpStreamController::sendPauseRequest(bool force) {
    StreamBuffer& buffer = core_->buffer();
    if (!force && !(buffer.bufferTime() && smartPausePending && buffer.progressivePlay)) return;
    int32_t last;
    {
        CriticalSectionGuard guard(buffer.lock());
        last = buffer.lastReceivedMs;
    }
    const ScriptAtom values[2] = {ScriptAtom::fromBool(true), number(last)};
    sendCommand("pause", nullptr, values, 2);
    core_->setAwaitingRestart(true);
    {
        CriticalSectionGuard guard(buffer.lock());
        ++buffer.pendingPauseNotifies;
    }
    smartPausePending = false;
}

int32_t RtmpStreamController::pause(NativeCallInfo& call) {
    NetStreamCore& core = *core_;
    StreamBuffer& buffer = core.buffer();
    const ScriptAtom flag = call.arg(3);
    const bool was = core.paused();
    const bool now = flag.kind() == ScriptAtom::kBoolean ? flag.booleanValue() : !was;
    if (core.mode() == NetStreamCore::kIdle) {
        core.setPaused(now);
        if (!now) {
            keepBufferedData = false;
            core.decoding_.reconfigurePending_ = true;
            core.setMode(NetStreamCore::kPlaying);
            core.decoding().resetDecodeTiming();
        }
        return 0;
    }
    if (core.mode() != NetStreamCore::kPlaying) {
        core.setPaused(now);
        return 0;
    }
    core.decoding().stopFeeder();
    core.setPaused(now);
    const bool direct = core.directInput();
    int32_t result = 1;
    if (direct || (buffer.bufferTime() && !buffer.progressivePlay)) {
        // Live: a pause drops what is held.
        if (was != now) {
            if (buffer.bufferTime()) {
                if (now || core.isPeerStream()) {
                    buffer.reset(0, false);
                    pauseFlushed = true;
                }
            } else {
                core.updateSoundPlayer();
                pauseFlushed = true;
                core.directQueue().clear();
            }
        }
        result = 0;
    } else {
        if (was == now && !now) {
            keepBufferedData = true;
            core.setAwaitingRestart(true);
        }
        if (!was && now) {
            buffer.reset(0, true);
            keepBufferedData = true;
        }
        // A stream of a server never reads a progressive source.
        if (now) {
            const uint64_t held = buffer.lengthMs(false);
            if (held <= std::max<uint64_t>(600000, 2ull * buffer.bufferTime())) {
                sendPauseRaw(&call, true);
                if (!was) smartPausePending = true;
            } else {
                pauseFlushed = true;
                buffer.reset(0, false);
                const ScriptAtom values[2] = {call.arg(3), call.arg(4)};
                sendCommand("pause", &call, values, call.argc > 4 ? 2 : call.argc > 3 ? 1 : 0);
                CriticalSectionGuard guard(buffer.lock());
                ++buffer.pendingPauseNotifies;
                smartPausePending = false;
            }
        } else if (!now && smartPausePending && buffer.progressivePlay) {
            if (keepBufferedData) {
                buffer.reset(0, true);
                core.setAwaitingRestart(false);
            } else {
                buffer.reset(0, false);
                pauseFlushed = true;
            }
            sendPauseRaw(&call, false);
            smartPausePending = false;
        } else if (!now) {
            int32_t last;
            {
                CriticalSectionGuard guard(buffer.lock());
                last = buffer.lastReceivedMs;
            }
            const ScriptAtom values[2] = {ScriptAtom::fromBool(false), number(last)};
            sendCommand("pause", &call, values, 2);
            core.setAwaitingRestart(true);
            CriticalSectionGuard guard(buffer.lock());
            buffer.smartPauseKept = true;
            smartPausePending = false;
        }
    }
    // The server's notice of a resume of a recorded stream is not posted
    // (what the stream held plays first): the stream tells its own.
    if (result == 1 && was && !now) buffer.latchPause(false);
    if (was != now) {
        if (now) {
            buffer.stopAudio();
            CriticalSectionGuard decode(core.decoding_.decodeLock_);
            if (!core.decoding_.timeResync_) {
                core.decoding_.pendingTimeMs_ = int32_t(core.timeSeconds() * 1000);
                core.decoding_.timeResync_ = true;
            }
        } else if (pauseFlushed) {
            core.decoding().resetDecodeTiming();
        } else {
            CriticalSectionGuard decode(core.decoding_.decodeLock_);
            core.decoding_.stopped_ = false;
            core.decoding_.endReached_ = false;
        }
        pauseFlushed = false;
    }
    resumeFeeder();
    return result;
}

// ---- tick and transmit

void RtmpStreamController::tick() {
    StreamBuffer& buffer = core_->buffer();
    if (!buffer.bufferTime() || !core_->paused() || !smartPausePending) return;
    const uint64_t limit = std::min<uint64_t>(core_->maxPauseBufferTimeMs(),
                                              std::max<uint64_t>(60000, 2ull * buffer.bufferTime()));
    if (buffer.lengthMs(false) >= limit) sendPauseRequest(false);
}

void RtmpStreamController::setTransmit(bool on) {
    StreamBuffer& buffer = core_->buffer();
    CriticalSectionGuard guard(buffer.lock());
    transmitStopped = !on;
    core_->setAwaitingRestart(true);
    const ScriptAtom values[2] = {ScriptAtom::fromBool(core_->paused()), number(buffer.lastReceivedMs)};
    sendCommand(on ? "startTransmit" : "stopTransmit", nullptr, values, 2);
}

// ---- publish and close

int32_t RtmpStreamController::publish(NativeCallInfo& call) {
    NetStreamCore& core = *core_;
    if (core.isPeerStream()) {
        core.postStatus("NetStream.Publish.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                        false);
        return 1;
    }
    if (core.playing()) core.close(false);
    const ScriptAtom name = call.arg(3);
    const bool stop = name.kind() == ScriptAtom::kBoolean && !name.booleanValue();
    core.setMode(stop ? NetStreamCore::kIdle : NetStreamCore::kPublishing);
    core.applyBufferTime(core.bufferTimeRequestedMs(), true);
    core.setPublishTimeBase();
    core.setPaused(false);
    core.setTimeSeconds(0);
    // A direct publisher publishes to its subscribers, not to a server.
    if (core.directPublisher()) return core.directPublishing().publish(call);
    if (core.isGroupStream()) return publishGroup(call);
    return 0;
}

int32_t RtmpStreamController::publishGroup(NativeCallInfo& call) {
    NetStreamCore& core = *core_;
    PeerSessionLink* session = groupSession(core);
    if (core.mode() == NetStreamCore::kPublishing) {
        const ScriptAtom name = call.arg(3);
        const std::string text =
            name.isStringLike() && player_ ? legacyOf(*player_).atomToText(name) : std::string();
        if (text.empty() || !session || !session->publishGroupStream(core.streamId(), text.c_str())) {
            core.postStatus("NetStream.Publish.BadName", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                            false);
            return 1;
        }
        core.publishedName_ = "/" + text;
        const std::string shown = text + " is now published.";
        core.postStatus("NetStream.Publish.Start", "status", shown.c_str(), nullptr, nullptr, nullptr,
                        nullptr, false);
        return 1;
    }
    std::string name = core.publishedName_;
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    const std::string text = (name.empty() ? std::string("NULL") : name) + " is now unpublished.";
    if (session) session->publishGroupStream(core.streamId(), nullptr);
    core.publishedName_.clear();
    core.postStatus("NetStream.Unpublish.Success", "status", text.c_str(), nullptr, nullptr, nullptr, nullptr,
                    false);
    return 1;
}

int32_t RtmpStreamController::close(bool final) {
    NetConnection* connection = core_->connection();
    if (!connection || connection->nullConnection() || !player_ || core_->directPublisher()) return 0;
    if (core_->isGroupStream()) {
        // No server keeps the stream: it stops playing and publishing in
        // its group and stays a member.
        if (PeerSessionLink* session = groupSession(*core_)) {
            session->publishGroupStream(core_->streamId(), nullptr);
            session->playGroupStream(core_->streamId(), nullptr);
        }
        return 0;
    }
    sendCommand("closeStream", nullptr, nullptr, 0);
    if (final && !core_->isGroupStream()) {
        const ScriptAtom id = number(double(core_->streamId()));
        sendCommand("deleteStream", nullptr, &id, 1,
                    core_->peerStreamFlag() ? core_->channel(2) : connection->commandChannel());
    }
    return 0;
}

} // namespace player
