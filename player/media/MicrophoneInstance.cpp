#include "player/media/MicrophoneInstance.h"

#include <cstring>

#include "gc/GCRoot.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/StreamMessage.h"

namespace player {

// The instance's sender of loopback messages: never busy, so the reaper
// deletes it once the instance cancelled it. Its messages are delivered
// only while it is not cancelled, so while the instance lives.
class LoopbackSender : public NetworkASync {
public:
    LoopbackSender(ASyncManager& manager, ASyncPlayer* player, MicrophoneInstance* instance)
        : NetworkASync(manager, player), instance(instance) {}
    MicrophoneInstance* const instance;
};

namespace {

// How long a tick on the virtual clock waits for the capture thread.
constexpr int kVirtualSettleLimitMs = 2000;

// One loopback message on its way to a target's stream-sound player.
class LoopbackDelivery : public NetworkASyncMessageImpl {
public:
    LoopbackDelivery(ObjectWeakCell* cell, uint32_t serial, StreamMessage* message)
        : cell_(cell), serial_(serial), message_(message) {
        cell_->retain();
    }
    void deliver(NetworkASync* sender) override {
        // The target may have died, or stopped playing the microphone, since
        // the packet was captured.
        LoopbackTarget* target = cell_->object();
        if (!target || !static_cast<LoopbackSender*>(sender)->instance->playsTo(cell_, serial_)) return;
        target->playLoopback(message_);
        message_ = nullptr;
    }
    void release() override {
        if (message_) StreamMessage::destroy(message_);
        cell_->release();
        delete this;
    }

private:
    ObjectWeakCell* cell_;
    uint32_t serial_;
    StreamMessage* message_;
};

// Filler to the next multiple of 4 (1 to 4 bytes), then the transform.
void appendTransformTrailer(StreamMessage* m, const SoundXform& x) {
    uint32_t length = m->payloadLength();
    uint32_t filler = 4 - length % 4;
    const uint8_t zeros[4] = {0, 0, 0, 0};
    m->appendPayload(zeros, filler);
    int32_t v[5] = {x.volume, x.leftToLeft, x.rightToLeft, x.leftToRight, x.rightToRight};
    m->appendPayload(v, sizeof v);
    m->setStreamId(StreamMessage::kTransformStreamId);
    m->flags |= StreamMessage::kLocalLoopback;
}

} // namespace

MicrophoneInstance::MicrophoneInstance(MicrophoneHost* host, CoreMicrophone* device, bool isDefault)
    : host_(host), device_(device), isDefault_(isDefault) {
    sender_ = new LoopbackSender(host_->microphoneAsyncManager(), host_->microphoneAsyncPlayer(), this);
    device_->addConsumer(this);
}

MicrophoneInstance::~MicrophoneInstance() {
    device_->removeConsumer(this);
    // This instance is off the list already: what the others want decides.
    device_->updateCapture(false);
    sender_->cancel();
    {
        CriticalSectionGuard hold(lock_);
        targets_.clear();
        streams_.clear();
    }
    if (releaseLegacyObject_) releaseLegacyObject_(legacyObject_);
}

// The root scans the slot as one pointer word.
static_assert(sizeof(std::atomic<void*>) == sizeof(void*));

void MicrophoneInstance::attachLegacyObject(void* object, LegacyObjectRelease release, HXgc::GC* collector) {
    if (object == legacyObject_ && release == releaseLegacyObject_) return;
    if (releaseLegacyObject_) releaseLegacyObject_(legacyObject_);
    legacyObject_ = object;
    releaseLegacyObject_ = release;
    if (!legacyRoot_)
        legacyRoot_ =
            std::make_unique<HXgc::GCRoot>(collector, &legacyObject_, uint32_t(sizeof legacyObject_));
}

bool MicrophoneInstance::muted() const {
    return host_->microphoneMuted(*this);
}

void MicrophoneInstance::setTransform(const SoundXform& x) {
    CriticalSectionGuard hold(lock_);
    transform_ = x;
}

SoundXform MicrophoneInstance::transform() {
    CriticalSectionGuard hold(lock_);
    return transform_;
}

void MicrophoneInstance::addStream(MicrophoneStream* stream, void** backSlot) {
    {
        CriticalSectionGuard hold(lock_);
        streams_.add(stream, backSlot);
    }
    device_->updateCapture(false);
}

// Removed first, then re-evaluated without it: what it counted before
// (nothing when muted) is not guessed.
void MicrophoneInstance::removeStream(MicrophoneStream* stream) {
    {
        CriticalSectionGuard hold(lock_);
        streams_.remove(stream);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::addTarget(LoopbackTarget* target, void** backSlot) {
    {
        CriticalSectionGuard hold(lock_);
        targets_.add(target, backSlot);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::removeTarget(LoopbackTarget* target) {
    {
        CriticalSectionGuard hold(lock_);
        targets_.remove(target);
    }
    device_->updateCapture(false);
    target->dropLoopbackPlayer();
}

bool MicrophoneInstance::playsTo(const ObjectWeakCell* cell, uint32_t serial) {
    CriticalSectionGuard hold(lock_);
    return targets_.holds(cell, serial);
}

int MicrophoneInstance::consumerCount() {
    if (muted()) return 0;
    CriticalSectionGuard hold(lock_);
    int streams = streams_.count(), targets = targets_.count();
    return (streams > 1 ? 2 : streams) + (targets > 1 ? 2 : targets);
}

bool MicrophoneInstance::hasSampleDataListener() {
    return host_->hasSampleDataListener(*this) && !muted();
}

void MicrophoneInstance::receivePacket(StreamMessage* message, uint32_t time) {
    CriticalSectionGuard hold(lock_);
    message->setTimestamp(time);
    message->setType(StreamMessage::kAudio);
    std::vector<MicrophoneStream*> publishing;
    for (StreamNode* n = streams_.head(); n; n = n->next)
        if (n->stream && n->stream->isPublishing()) publishing.push_back(n->stream);
    std::vector<const TargetNode*> live;
    for (TargetNode* n = targets_.head(); n; n = n->next)
        if (n->object()) live.push_back(n);
    const bool trailer = host_->hasMicrophoneScriptObject(*this);
    size_t left = publishing.size() + live.size();
    auto take = [&]() -> StreamMessage* {
        --left;
        if (left == 0) {
            StreamMessage* m = message;
            message = nullptr;
            return m;
        }
        return message->clone();
    };
    for (MicrophoneStream* s : publishing) {
        StreamMessage* m = take();
        if (!m) continue;
        m->setStreamId(s->streamId());
        s->sendAudio(m, m->streamId() != 0 ? int32_t(time) : -1);
    }
    for (const TargetNode* n : live) {
        StreamMessage* m = take();
        if (!m) continue;
        // Only what goes to the local playback carries the transform; the
        // empty end-of-data message stays empty.
        if (trailer && m->payloadLength() > 0) appendTransformTrailer(m, transform_);
        sender_->postCompletion(new LoopbackDelivery(n->cell, n->serial, m));
    }
    if (message) StreamMessage::destroy(message);
}

MicrophoneProperty MicrophoneInstance::legacyProperty(int number, int rootVersion, const std::string& name) {
    MicrophoneProperty p;
    auto numberValue = [&p](double v) {
        p.kind = MicrophoneProperty::kNumber;
        p.number = v;
    };
    if (number >= kCodec && rootVersion != 0 && rootVersion < contentversion::kMicrophoneCodecs) return p;
    switch (number) {
    case kIndex:
        numberValue(device_->index());
        break;
    case kActivityLevel:
        numberValue(muted() || !device_->isCapturing() ? -1 : device_->activityLevel());
        break;
    case kName:
        p.kind = MicrophoneProperty::kString;
        p.text = name;
        break;
    case kSilenceLevel:
        numberValue(device_->silenceLevel());
        break;
    case kSilenceTimeout:
        numberValue(device_->silenceTimeout());
        break;
    case kRate:
        numberValue(device_->rate());
        break;
    case kGain:
        numberValue(device_->gain());
        break;
    case kUseEchoSuppression:
        numberValue(device_->useEchoSuppression() ? 1 : 0);
        break;
    case kMuted:
        p.kind = MicrophoneProperty::kBoolean;
        p.flag = muted();
        break;
    case kCodec:
        p.kind = MicrophoneProperty::kString;
        p.text = device_->codec();
        break;
    case kFramesPerPacket:
        numberValue(device_->framesPerPacket());
        break;
    case kEncodeQuality:
        numberValue(device_->encodeQuality());
        break;
    default:
        break;
    }
    return p;
}

void MicrophoneInstance::tick() {
    // On a clock only the platform moves, the tick sees what the input
    // captured by its time, whatever the capture thread's pace.
    if (ASyncPlayer* player = host_->microphoneAsyncPlayer(); player && player->clockIsVirtual())
        device_->settle(kVirtualSettleLimitMs);
    if (activityPending_ && !muted()) {
        host_->dispatchActivity(*this, !device_->silent());
        activityPending_ = false;
    }
    if (device_->collectsSampleData() && hasSampleDataListener()) {
        std::vector<int16_t> samples;
        int position = device_->takeSampleData(&samples);
        if (samples.empty()) return;
        std::vector<float> data(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) data[i] = float(samples[i]) / 32768.0f;
        host_->dispatchSampleData(*this, position, data);
    }
}

} // namespace player
