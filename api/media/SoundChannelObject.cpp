#include "api/media/SoundChannelObject.h"

#include <cmath>
#include <optional>

#include "api/media/SoundEvents.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TelemetryMemorySampler.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SampleDataGenerator.h"
#include "player/media/SoundMix.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// Holds the sound lock when there is one.
class ChannelLockScope {
public:
    explicit ChannelLockScope(player::SoundHost* host) {
        if (player::CriticalSection* lock = host ? host->soundLock() : nullptr) guard_.emplace(lock);
    }

private:
    std::optional<player::CriticalSectionGuard> guard_;
};

player::SoundHost* hostOfSound(SoundObject* sound) {
    return sound ? sound->host() : nullptr;
}

} // namespace

SoundChannelObject::OwnerLink::~OwnerLink() {
    delete pin_;
}

void SoundChannelObject::OwnerLink::addRef() {
    if (refs_++ == 0) pin_ = new ScriptObjectPin(self_);
}

void SoundChannelObject::OwnerLink::release() {
    if (refs_ > 0 && --refs_ == 0) {
        ScriptObjectPin* pin = pin_;
        pin_ = nullptr;
        delete pin;
    }
}

const void* SoundChannelObject::OwnerLink::content() const {
    SoundObject* sound = self_->sound_.get();
    return sound ? sound->creatorContent() : nullptr;
}

player::MixerPlayer* SoundChannelObject::OwnerLink::player() const {
    player::SoundHost* host = hostOfSound(self_->sound_.get());
    return host ? host->mixerPlayer() : nullptr;
}

void SoundChannelObject::OwnerLink::requestData() {
    self_->pumpSampleData();
}

bool SoundChannelObject::OwnerLink::generatorEnded() const {
    player::SampleDataGenerator* g = self_->generator();
    return !g || g->ended();
}

SoundChannelObject::SoundChannelObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype), link_(this) {}

SoundChannelObject::~SoundChannelObject() {
    // The audio thread may be decoding this channel: detach it under the lock.
    if (mixerChannel_) {
        ChannelLockScope lock(hostOfSound(sound_.get()));
        detachMixerChannel();
    }
    sound_.clear();
}

ScriptObject* SoundChannelObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SoundChannelObject)))
        SoundChannelObject(cls->ivtable(), cls->prototype());
}

bool SoundChannelObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) sound_.trace(gc);
    return more;
}

void SoundChannelObject::detachMixerChannel() {
    player::MixerChannel* channel = mixerChannel_;
    mixerChannel_ = nullptr;
    channel->stop();
    channel->setScriptObject(nullptr);
    channel->release();
}

bool SoundChannelObject::attachMixerChannel(SoundObject* sound, bool deferred, int32_t loops,
                                            double startTime, const void* sourceContext) {
    sound_ = sound;
    player::SoundHost* host = sound->host();
    player::SoundMix* mix = host ? host->soundMix() : nullptr;
    if (!mix) {
        sound_.clear();
        return false;
    }
    auto* channel = new player::MixerChannel(host->mixerPlayer(), sound->creatorContext());
    channel->addRef();
    mixerChannel_ = channel;
    channel->sourceContext = sourceContext;
    channel->desc = sound->desc();
    channel->setScriptObject(&link_);
    channel->startDeferred = deferred;
    channel->loops = loops;
    const double in = startTime * 44.1;
    channel->inPoint = std::isnan(in)        ? 0
                       : in >= 2147483647.0  ? INT32_MAX
                       : in <= -2147483648.0 ? INT32_MIN
                                             : int(in);
    // The channel ends where imported PCM's data does instead of playing
    // silence for ever.
    const player::SoundDesc* desc = sound->desc();
    if (const int64_t frames = SoundObject::uncountedPcmFrames(*desc); frames >= 0) {
        const int shift = 3 - ((desc->format >> 2) & 3);
        channel->outPoint = int(std::min<int64_t>(frames << shift, INT32_MAX));
    }
    // What the mixer builds for the channel as it starts (its decoder) is
    // counted as this object's while allocation telemetry records.
    int accepted = 0;
    {
        player::AllocationAttribution attribution(&extraSize_);
        accepted = mix->addChannel(channel, host->rootContentVersion());
        if (attribution.sampler()) attribution.sampler()->recordResize(this);
    }
    if (accepted == 1) return true;
    channel->stop();
    channel->setScriptObject(nullptr);
    mixerChannel_ = nullptr;
    channel->release();
    sound_.clear();
    return false;
}

double SoundChannelObject::get_position() {
    if (mixerChannel_)
        lastPosition_ =
            (double(mixerChannel_->inPoint) + mixerChannel_->played.load(std::memory_order_relaxed)) / 44.1;
    return lastPosition_;
}

double SoundChannelObject::get_leftPeak() {
    if (!mixerChannel_) return 0;
    mixerChannel_->measurePeaks = true;
    return mixerChannel_->leftPeak.load(std::memory_order_relaxed) / 65536.0;
}

double SoundChannelObject::get_rightPeak() {
    if (!mixerChannel_) return 0;
    mixerChannel_->measurePeaks = true;
    return mixerChannel_->rightPeak.load(std::memory_order_relaxed) / 65536.0;
}

SoundTransformObject* SoundChannelObject::get_soundTransform() {
    if (mixerChannel_ && mixerChannel_->transform) xform_ = *mixerChannel_->transform;
    return soundTransformFromXform(vtable()->toplevel(), xform_);
}

void SoundChannelObject::set_soundTransform(SoundTransformObject* transform) {
    player::checkNullArgument(vtable()->toplevel(), transform, "soundChannel");
    xform_ = soundXformFromTransform(transform);
    if (mixerChannel_) {
        // The audio thread mixes with the channel's transform: never let it
        // see the five values half written.
        ChannelLockScope lock(hostOfSound(sound_.get()));
        mixerChannel_->setTransform(xform_);
    }
}

void SoundChannelObject::stop() {
    {
        ChannelLockScope lock(hostOfSound(sound_.get()));
        if (mixerChannel_) detachMixerChannel();
    }
    sound_.clear();
    // The channel's structures went with it: the tool hears the new size.
    if (extraSize_ != 0) {
        extraSize_ = 0;
        if (player::TelemetryMemorySampler* sampler = player::TelemetryMemorySampler::recordingHere())
            sampler->recordResize(this);
    }
}

uint64_t SoundChannelObject::memorySize() {
    return EventDispatcherObject::memorySize() + uint64_t(extraSize_ > 0 ? extraSize_ : 0);
}

void SoundChannelObject::completeMixerChannel(player::MixerChannel* channel) {
    auto* link = dynamic_cast<OwnerLink*>(channel->scriptObject);
    if (link) {
        SoundChannelObject* self = link->self();
        SoundObject* sound = self->sound_.get();
        player::SoundHost* host = hostOfSound(sound);
        if (player::SoundEventSink* sink = host ? host->soundEvents() : nullptr) {
            player::SoundEvent e;
            e.type = "soundComplete";
            sink->dispatchSoundEvent(self, e);
        }
        channel->setScriptObject(nullptr);
    }
    channel->release();
}

player::SampleDataGenerator* SoundChannelObject::generator() const {
    SoundObject* sound = sound_.get();
    if (!mixerChannel_ || !sound ||
        player::soundformat::codec(sound->desc()->format) != player::soundformat::kGenerated)
        return nullptr;
    return dynamic_cast<player::SampleDataGenerator*>(mixerChannel_->decoder.get());
}

void SoundChannelObject::pumpSampleData() {
    player::SampleDataGenerator* gen = generator();
    if (!gen || gen->ended()) return;
    // The stack keeps the sound while events run, also when the listener
    // stops the channel and so drops its reference.
    SoundObject* sound = sound_.get();
    player::SoundHost* host = sound->host();
    player::SoundEventSink* sink = host ? host->soundEvents() : nullptr;
    player::SoundMix* mix = host ? host->soundMix() : nullptr;
    const int floorFrames = mix ? mix->bufferLength() * mix->bufferCount() : 0;
    ByteArrayObject* data = sound->sampleData();
    Toplevel* toplevel = vtable()->toplevel();
    QvmCore* core = toplevel->core();
    // The generator lives as long as the mixer channel, which this keeps.
    player::MixerChannel* channel = mixerChannel_;
    channel->addRef();
    TryFrame frame(core);
    try {
        std::vector<float> batch;
        while (gen->availableFrames() < gen->capacity() - gen->maxBatch()) {
            data->set_position(0);
            player::SoundEvent e;
            e.type = "sampleData";
            e.position = double(gen->position());
            e.data = data;
            if (sink) sink->dispatchSoundEvent(sound, e);
            if (!sound_) break;
            const uint32_t written = data->get_position();
            if (written % 8 != 0 || data->get_length() > 65536) {
                gen->setEnded();
                toplevel->raiseOfClassIndex(Toplevel::kClassRangeError, kInvalidParameterError);
            }
            if (written == 0) {
                gen->setEnded();
                break;
            }
            const int frames = int(written / 8);
            batch.resize(size_t(frames) * 2);
            data->set_position(0);
            for (float& v : batch) v = float(data->readFloat());
            data->set_position(written);
            gen->write(batch.data(), frames, floorFrames);
            sound->desc()->starved = false;
            if (frames < player::SampleDataGenerator::kFullBatchFrames) {
                gen->setEnded();
                break;
            }
        }
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core))
            playerCore->reportUncaughtError(thrown.exception, sound->creatorContext(), toplevel);
    }
    channel->release();
}

} // namespace qvmplus
