#include "player/stream/StreamController.h"

#include "player/core/CorePlayer.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/stream/NetStreamCore.h"

namespace player {

namespace {

// What every play does before the transport's own work: a direct
// publisher cannot play, a publishing stream and a pending close end
// first, the pause and reset arguments, the mode and the buffer time.
// Answers false when the play is refused.
bool preparePlay(NetStreamCore& core, NativeCallInfo& call) {
    if (core.directPublisher()) {
        core.postStatus("NetStream.Play.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        return false;
    }
    if (core.mode() == NetStreamCore::kPublishing) core.close(false);
    if (core.closePending()) {
        core.setClosePending(false);
        core.close(false);
    }
    const bool wasPlaying = core.playing();
    bool reset = !wasPlaying;
    if (call.argc >= 4) {
        const ScriptAtom flag = call.arg(3);
        if (flag.kind() == ScriptAtom::kBoolean) {
            core.setPaused(false);
            if (!flag.booleanValue()) core.setTimeSeconds(0);
        }
        if (call.arg(6).kind() == ScriptAtom::kBoolean && call.arg(6).booleanValue()) reset = true;
    }
    if (reset) {
        core.setTimeSeconds(0);
        core.resetPlayback(false, false);
    }
    if (!core.paused()) core.setMode(NetStreamCore::kPlaying);
    core.applyBufferTime(core.bufferTimeRequestedMs(), reset);
    return true;
}

} // namespace

int32_t RtmpStreamController::play(NativeCallInfo& call) {
    if (!preparePlay(*core_, call)) return 1;
    StreamBuffer& buffer = core_->buffer();
    CriticalSectionGuard guard(buffer.lock());
    keepBufferedData = false;
    buffer.smartPauseKept = false;
    const ScriptAtom start = call.arg(4);
    const double startMs = (start.kind() == ScriptAtom::kInteger || start.kind() == ScriptAtom::kNumber)
                               ? start.toNumberFast()
                               : 0;
    buffer.lastReceivedMs = startMs > 0 && startMs < 2147483647.0 ? int32_t(startMs) : 0;
    const ScriptAtom name = call.arg(3);
    if (name.isStringLike() && player_) {
        const std::string text = player_->atomToText(name);
        if (!text.empty()) core_->setStreamName(text);
    }
    buffer.lastVideoReceivedMs = -1;
    // The core sends "play".
    return 0;
}

int32_t RtmpStreamController::publish(NativeCallInfo& call) {
    if (core_->isPeerStream()) {
        core_->postStatus("NetStream.Publish.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                          false);
        return 1;
    }
    if (core_->playing()) core_->close(false);
    const ScriptAtom name = call.arg(3);
    core_->setMode(name.kind() == ScriptAtom::kBoolean && !name.booleanValue() ? NetStreamCore::kIdle
                                                                               : NetStreamCore::kPublishing);
    core_->applyBufferTime(core_->bufferTimeRequestedMs(), true);
    core_->setPublishTimeBase();
    core_->setPaused(false);
    core_->setTimeSeconds(0);
    // A direct publisher's publishing is the peer-to-peer layer's.
    return core_->directPublisher() ? 1 : 0;
}

int32_t RtmpStreamController::close(bool final) {
    NetConnection* connection = core_->connection();
    if (!connection || connection->nullConnection() || !player_ || core_->directPublisher()) return 0;
    CorePlayer& player = *player_;
    const auto command = [&](const char* name, bool withId, MessageChannel* channel) {
        Qmf0Stream writer(&player, 0);
        netsupport::writeValue(writer, netsupport::text(player, name));
        netsupport::writeValue(writer, ScriptAtom::fromInt(0, player.collector()));
        netsupport::writeValue(writer, ScriptAtom::null());
        if (withId)
            netsupport::writeValue(writer,
                                   ScriptAtom::fromNumber(double(core_->streamId()), player.collector()));
        channel->send(20, writer.data(), uint32_t(writer.size()), uint32_t(core_->playerClockMs()));
    };
    command("closeStream", false, core_->channel(2));
    if (final && !core_->isGroupStream())
        command("deleteStream", true,
                core_->peerStreamFlag() ? core_->channel(2) : connection->commandChannel());
    return 0;
}

int32_t ProgressiveStreamController::play(NativeCallInfo& call) {
    if (!preparePlay(*core_, call)) return 1;
    // A null name feeds the stream with the bytes script appends.
    const ScriptAtom name = call.arg(3);
    if (call.argc >= 4 && name.isNull()) {
        core_->setDataGenerationMode(true);
        core_->appendInput().reset(true);
    }
    return 1;
}

int32_t ProgressiveStreamController::pause(NativeCallInfo& call) {
    const ScriptAtom flag = call.arg(3);
    core_->setPaused(flag.kind() == ScriptAtom::kBoolean ? flag.booleanValue() : !core_->paused());
    return 1;
}

} // namespace player
