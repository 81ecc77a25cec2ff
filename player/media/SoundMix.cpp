#include "player/media/SoundMix.h"

#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/PlayerClock.h"

#include <algorithm>
#include <cstring>

namespace player {

namespace {
int rateShiftOf(int format) {
    return 3 - ((format & soundformat::kRateMask) >> 2);
}

// Holds the globals lock for a scope.
struct ListGuard {
    explicit ListGuard(CriticalSection* s) : guard(s) {}
    CriticalSectionGuard guard;
};
} // namespace

SoundMix::~SoundMix() {
    freeBuffers();
}

void SoundMix::init(CTGlobals* globals) {
    init(globals ? static_cast<CriticalSection*>(globals->creationLock) : nullptr);
}

void SoundMix::init(CriticalSection* lock) {
    lock_ = lock;
    deviceFormat_ = 0;
    first_ = nullptr;
    idleCount_ = 0;
    playTimes_[0] = playTimes_[1] = 0;
    spectrumLeft_.fill(0);
    spectrumRight_.fill(0);
    sourceContexts_.fill(nullptr);
    sourceModes_.fill(0);
    scratch_.fill(nullptr);
    spectrumCapture_ = false;
    playbackMode_ = 0;
    bufferCount_ = 4;
    bufferBytes_ = 4096;
    deviceFormat(&deviceFormat_, &bufferCount_, &bufferBytes_);
    bufferCount_ = std::clamp(bufferCount_, 1, kMaxBuffers);
    int bytesPerFrame = soundformat::bytesPerFrame(deviceFormat_);
    bufferLength_ = (bufferBytes_ / bytesPerFrame) << rateShiftOf(deviceFormat_);
    // The scratch and the accumulator hold one 1,024-sample buffer; larger
    // geometries are cut to it.
    if (bufferLength_ > kAccumulatorSamples) {
        bufferLength_ = kAccumulatorSamples;
        bufferBytes_ = (bufferLength_ >> rateShiftOf(deviceFormat_)) * bytesPerFrame;
    }
}

void SoundMix::shutdown() {
    std::vector<std::pair<MixerChannel*, int>> soon;
    {
        ListGuard g(lock_);
        soon.swap(soonChannels_);
        for (auto& [c, version] : soon) c->mixer = nullptr;
    }
    for (auto& [c, version] : soon) c->release();
    stopAll();
    closeDevice(0);
    freeBuffers();
    deviceTeardown();
}

int SoundMix::channelCount() {
    ListGuard g(lock_);
    int n = 0;
    for (MixerChannel* c = first_; c; c = c->next) ++n;
    return n;
}

int SoundMix::addChannel(MixerChannel* channel, int version) {
    channel->inPoint = std::max(channel->inPoint, 0);
    channel->outPoint = std::max(channel->outPoint, 0);
    int active = 0, old = 0;
    {
        ListGuard g(lock_);
        for (MixerChannel* c = first_; c; c = c->next) {
            if (c->stopFlag.load(std::memory_order_acquire)) continue;
            ++active;
            if (c->contentVersion < contentversion::kUnlimitedSoundChannels) ++old;
        }
    }
    if (active >= kMaxChannels ||
        (old >= kMaxOldChannels && version < contentversion::kUnlimitedSoundChannels)) {
        if (!channel->isStreamMode() && (channel->syncFlags & MixerChannel::kSyncStop))
            stopSound(channel->desc);
        return 0;
    }
    if (deviceIsOpen()) {
        ListGuard g(lock_);
        idleCount_ = 0;
    } else {
        openDevice();
        if (!deviceIsOpen()) {
            stopAll();
            return 0;
        }
    }
    if (channel->scriptObject) {
        ListGuard g(lock_);
        spectrumCapture_ = true;
    }
    if (!channel->startDeferred && channel->start(this) != 1) return 0;
    // Worked out before the lock: the channel is not linked yet, and the
    // transform may read the display list.
    publishTransform(channel);
    ListGuard g(lock_);
    channel->historyValid = false;
    channel->contentVersion = version;
    sweep();
    channel->addRef();
    channel->mixer = this;
    channel->next = nullptr;
    MixerChannel** tail = &first_;
    while (*tail) tail = &(*tail)->next;
    *tail = channel;
    channelsStarted_.fetch_add(1, std::memory_order_relaxed);
    if (channel->player) channel->player->soundActive();
    return 1;
}

void SoundMix::addChannelSoon(MixerChannel* channel, int version) {
    ListGuard g(lock_);
    channel->addRef();
    channel->mixer = this;
    soonChannels_.emplace_back(channel, version);
}

void SoundMix::sweep() {
    ListGuard g(lock_);
    MixerChannel** link = &first_;
    while (MixerChannel* c = *link) {
        if (!c->stopFlag.load(std::memory_order_acquire)) {
            link = &c->next;
            continue;
        }
        if (c->contentVersion >= contentversion::kSoundLoopRestart) {
            c->countBuffersLetGo();
            c->lastHeard.store(0, std::memory_order_relaxed);
        }
        if (deviceIsOpen() && c->player) c->player->soundStopped();
        *link = c->next;
        c->stopFlag.store(false, std::memory_order_release);
        c->mixer = nullptr;
        c->next = nullptr;
        if (c->completionWanted && (c->legacyObject || c->scriptObject) && c->player) {
            c->player->queueSoundComplete(c);
        } else {
            if (c->scriptObject) {
                SoundChannelObject* object = c->scriptObject;
                c->scriptObject = nullptr;
                object->release();
            }
            c->release();
        }
    }
}

// Every stop walks the list under the lock and sets atomic flags, so the
// audio thread never sees a half-made change.
template <class Pred>
void SoundMix::stopWhere(Pred pred) {
    bool stopped = false;
    {
        ListGuard g(lock_);
        for (MixerChannel* c = first_; c; c = c->next)
            if (pred(c) && !c->stopFlag.exchange(true, std::memory_order_acq_rel)) stopped = true;
    }
    sweep();
    if (!stopped || !deviceIsOpen()) return;
    {
        ListGuard g(lock_);
        if (first_ || !soonChannels_.empty()) return;
    }
    // Nothing sounds any more: what the device still holds of the stopped
    // sounds goes too.
    channelsSilenced();
}

void SoundMix::stopAll() {
    stopWhere([](MixerChannel*) { return true; });
}

void SoundMix::stopSound(const SoundDesc* desc) {
    stopWhere([desc](MixerChannel* c) { return c->desc == desc; });
}

bool SoundMix::isSoundPlaying(const SoundDesc* desc) {
    ListGuard g(lock_);
    for (MixerChannel* c = first_; c; c = c->next)
        if (c->desc == desc && !c->stopFlag.load(std::memory_order_acquire)) return true;
    return false;
}

void SoundMix::stopContent(const void* content) {
    stopWhere([content](MixerChannel* c) {
        if (c->scriptObject && c->scriptObject->content() == content) return true;
        if (c->transformTimeline && c->transformTimeline->content() == content) return true;
        // Security contexts are the player's: it says which one is the file's
        // own (a context it shares with other content stops nothing).
        const void* own = c->player && c->securityContext ? c->player->ownSoundContext(content) : nullptr;
        return own && c->securityContext == own;
    });
}

void SoundMix::stopPlayer(MixerPlayer* player) {
    stopWhere([player](MixerChannel* c) { return c->player == player; });
}

bool SoundMix::areSoundsInaccessible(const void* context, MixerPlayer* checker) {
    ListGuard g(lock_);
    for (MixerChannel* c = first_; c; c = c->next) {
        MixerPlayer* p = checker ? checker : c->player;
        if (p && !p->soundAccessAllowed(context, c->securityContext)) return true;
    }
    return false;
}

void SoundMix::stopAccessible(const void* context, MixerPlayer* player) {
    stopWhere([context, player](MixerChannel* c) {
        return c->player == player && player && player->soundAccessAllowed(context, c->securityContext);
    });
}

void SoundMix::detachTimeline(SoundTimeline* timeline) {
    // Under the lock, so that no render follows a timeline being destroyed.
    ListGuard g(lock_);
    for (MixerChannel* c = first_; c; c = c->next) {
        if (c->transformTimeline != timeline) continue;
        SoundTimeline* root = timeline->rootTimeline();
        c->transformTimeline = root == timeline ? nullptr : root;
    }
}

void SoundMix::stopDataOwner(const void* owner) {
    stopWhere([owner](MixerChannel* c) { return c->desc && c->desc->dataOwner == owner; });
}

void SoundMix::stopStartedBy(SoundTimeline* timeline, const char* name) {
    stopWhere([timeline, name](MixerChannel* c) {
        if (c->starterTimeline != timeline) return false;
        if (!name) return true;
        const char* exported = c->soundCharacter ? c->soundCharacter->exportName : nullptr;
        return exported && std::strcmp(exported, name) == 0;
    });
}

int SoundMix::legacyPosition(const void* legacyObject) {
    if (!legacyObject) return -1;
    ListGuard g(lock_);
    int found = -1;
    // The list keeps the newest channel last.
    for (MixerChannel* c = first_; c; c = c->next)
        if (c->legacyObject == legacyObject && !c->stopFlag.load(std::memory_order_acquire))
            found = c->position << c->shift();
    return found;
}

int SoundMix::channelPlayed(const MixerChannel* channel) {
    if (!channel) return -1;
    ListGuard g(lock_);
    return channel->played.load(std::memory_order_relaxed);
}

void SoundMix::suspendPlayer(MixerPlayer* player) {
    if (!deviceIsOpen()) return;
    {
        ListGuard g(lock_);
        for (MixerChannel* c = first_; c; c = c->next)
            if (c->player != player) return;
    }
    closeDevice(0);
}

void SoundMix::resumePlayer(MixerPlayer* player) {
    if (deviceIsOpen()) return;
    MixerChannel* found = nullptr;
    {
        ListGuard g(lock_);
        for (MixerChannel* c = first_; c && !found; c = c->next)
            if (c->player == player) found = c;
        if (found) found->fadeIn = true;
    }
    if (found) openDevice();
}

void SoundMix::closeIfIdle() {
    if (!mayCloseWhenIdle()) return;
    int64_t idleSamples = 0;
    {
        // The mix counts the idle buffers on the audio thread.
        ListGuard g(lock_);
        idleSamples = static_cast<int64_t>(idleCount_) * bufferLength_;
    }
    if (idleSamples > 441000) closeDevice(0);
}

void SoundMix::setAudioPlaybackMode(int mode) {
    if (mode == playbackMode_) return;
    playbackMode_ = mode;
    applyAudioPlaybackMode();
}

void SoundMix::publishTransform(MixerChannel* c) {
    SoundXform global = c->player ? c->player->globalSoundTransform() : SoundXform{};
    SoundXform effective;
    if (c->transform) {
        SoundXform::concat(&effective, global, *c->transform);
    } else if (c->transformTimeline) {
        SoundXform::concat(&effective, c->transformTimeline->ancestorSoundTransform(), global);
    } else {
        effective = global;
    }
    ListGuard g(lock_);
    c->effectiveTransform = effective;
}

void SoundMix::serviceChannels(MixerPlayer* player) {
    // Channels other threads added come into the list here, and those they
    // stopped, only marked there (the mix skips them), leave it.
    std::vector<std::pair<MixerChannel*, int>> soon;
    {
        ListGuard g(lock_);
        soon.swap(soonChannels_);
        for (auto& [c, version] : soon) c->mixer = nullptr;
    }
    for (auto& [c, version] : soon) {
        if (!c->stopFlag.load(std::memory_order_acquire)) addChannel(c, version);
        c->release();
    }
    sweep();
restart:
    for (MixerChannel* c = first_; c; c = c->next) {
        if (c->startDeferred && c->desc && c->desc->format != 0) {
            if (c->start(this) != 1) {
                // A start that failed without stopping (no decoder) would
                // otherwise be retried for ever.
                c->stopFlag.store(true, std::memory_order_release);
                sweep();
                goto restart;
            }
            ListGuard g(lock_);
            c->startDeferred = false;
        }
        if (c->desc && soundformat::codec(c->desc->format) == soundformat::kGenerated && c->scriptObject &&
            c->scriptObject->player() == player)
            c->scriptObject->requestData();
    }
    // The effective transforms, worked out here on the main thread where the
    // display list may be read, each published under the lock for the mix.
    // Only this thread links and unlinks channels, so the walk needs no lock
    // (a channel marked meanwhile stays linked until the next service).
    for (MixerChannel* c = first_; c; c = c->next)
        if (c->player == player) publishTransform(c);
}

void SoundMix::setBufferPlayTime(int index, int delayMs) {
    if (index < 0 || index >= kMaxBuffers) return;
    records_[index].state = 0;
    if (index < 2) {
        int32_t t = getTimerMs() + delayMs;
        playTimes_[index] = t == 0 ? 1 : t;
    }
}

void SoundMix::openDevice() {
    if (deviceIsOpen()) return;
    opening_ = true;
    idleCount_ = 0;
    allocateBuffers();
    if (outputs_[0]) {
        playTimes_[0] = playTimes_[1] = 0;
        deviceOpen(deviceFormat_);
    } else {
        closeDevice(0);
        playTimes_[0] = playTimes_[1] = 0;
    }
    opening_ = false;
    if (first_ && first_->player) first_->player->soundActive();
}

void SoundMix::closeDevice(int arg) {
    if (!deviceIsOpen()) return;
    if (first_ && first_->player) first_->player->soundStopped();
    deviceClose(arg);
    for (SoundBufferRecord& r : records_) r.state = 0;
    playTimes_[0] = playTimes_[1] = 0;
    // The buffers the device held are gone with it, and the first ones
    // filled when it opens again hand no buffer back: a stream's channel
    // counts what they carried now, or its clock, bounded by the buffer in
    // flight, would fall back by it.
    ListGuard g(lock_);
    for (MixerChannel* c = first_; c; c = c->next)
        if (c->isNetStreamMode()) c->countBuffersLetGo();
}

void SoundMix::allocateBuffers() {
    int frames = bufferLength_ >> rateShiftOf(deviceFormat_);
    if (outputs_[0] && frames == deviceFrames_) return;
    freeBuffers();
    deviceFrames_ = frames;
    for (int i = 0; i < bufferCount_; ++i) {
        outputs_[i] = new uint8_t[bufferBytes_]();
        records_[i] = SoundBufferRecord{};
        records_[i].data = outputs_[i];
        records_[i].byteSize = bufferBytes_;
        records_[i].index = i;
        prepareBuffer(&records_[i]);
    }
    scratchSize_ = bufferLength_ * 4;
}

void SoundMix::freeBuffers() {
    for (int i = 0; i < kMaxBuffers; ++i) {
        records_[i].state = 0;
        delete[] outputs_[i];
        outputs_[i] = nullptr;
        records_[i].data = nullptr;
    }
    for (uint8_t*& s : scratch_) {
        delete[] s;
        s = nullptr;
    }
    spectrumLeft_.fill(0);
    spectrumRight_.fill(0);
}

uint8_t* SoundMix::takeScratchBuffer() {
    uint8_t*& s = scratch_[scratchInUse_];
    if (!s) {
        s = new uint8_t[scratchSize_]();
    }
    ++scratchInUse_;
    return s;
}

void SoundMix::reserveScratchBuffers() {
    scratchInUse_ = 0;
    for (int i = 0; i < kMaxChannels; ++i) takeScratchBuffer();
    scratchInUse_ = 0;
}

void SoundMix::fillBuffer(int index, int silent) {
    if (index < 0 || index >= bufferCount_) return;
    if (index < 2 && playTimes_[index] != 0) {
        int32_t t = playTimes_[index];
        ListGuard g(lock_);
        for (MixerChannel* c = first_; c; c = c->next) c->bufferDone(index, t);
        playTimes_[index] = 0;
    }
    if (!outputs_[index]) return;
    SoundBufferRecord* record = &records_[index];
    beforeFill(record);
    if (silent == 1)
        std::memset(outputs_[index], soundformat::is16Bit(deviceFormat_) ? 0 : 128, bufferBytes_);
    else
        mix(index);
    record->state = 1;
    submitBuffer(record);
}

void SoundMix::mix(int index) {
    ListGuard g(lock_);
    int n = 0;
    bool delivered = false;
    for (MixerChannel* c = first_; c; c = c->next) {
        if (c->startDeferred) {
            delivered = true;
            continue;
        }
        if (c->stopFlag.load(std::memory_order_acquire) || (c->player && c->player->soundPaused())) continue;
        uint8_t* out = nullptr;
        if (n < kMaxChannels) {
            out = takeScratchBuffer();
            mixedContexts_[n] = c->sourceContext;
            mixedModes_[n] = c->sampleAccessMode.load(std::memory_order_relaxed);
            ++n;
        }
        c->bufferIndex = index < 2 ? index : 0;
        c->render(out);
        if (!c->isStreamMode() || !c->starved) delivered = true;
    }
    idleCount_ = delivered ? 0 : idleCount_ + 1;
    uint8_t* out = outputs_[index];
    sumInto(out, n);
    if (spectrumCapture_ && soundformat::is16Bit(deviceFormat_)) {
        if (n == 0) {
            spectrumLeft_.fill(0);
            spectrumRight_.fill(0);
            sourceContexts_.fill(nullptr);
            sourceModes_.fill(0);
        } else {
            for (int i = 0; i < kMaxChannels; ++i) {
                sourceContexts_[i] = i < n ? mixedContexts_[i] : nullptr;
                sourceModes_[i] = i < n ? mixedModes_[i] : 0;
            }
            captureSpectrum(out);
        }
    }
    scratchInUse_ = 0;
}

void SoundMix::sumInto(uint8_t* out, int n) {
    int samples = deviceFrames_ * soundformat::channels(deviceFormat_);
    if (soundformat::is16Bit(deviceFormat_)) {
        auto* dst = reinterpret_cast<int16_t*>(out);
        if (n == 0) {
            std::memset(out, 0, samples * 2);
        } else if (n == 1) {
            std::memcpy(out, scratch_[0], samples * 2);
        } else if (n == 2) {
            auto* a = reinterpret_cast<const int16_t*>(scratch_[0]);
            auto* b = reinterpret_cast<const int16_t*>(scratch_[1]);
            for (int i = 0; i < samples; ++i)
                dst[i] = static_cast<int16_t>(std::clamp(int32_t(a[i]) + b[i], -32768, 32767));
        } else {
            for (int base = 0; base < samples; base += kAccumulatorSamples) {
                int len = std::min(kAccumulatorSamples, samples - base);
                auto* first = reinterpret_cast<const int16_t*>(scratch_[0]) + base;
                for (int i = 0; i < len; ++i) accumulator_[i] = first[i];
                for (int k = 1; k < n; ++k) {
                    auto* s = reinterpret_cast<const int16_t*>(scratch_[k]) + base;
                    for (int i = 0; i < len; ++i) accumulator_[i] += s[i];
                }
                for (int i = 0; i < len; ++i)
                    dst[base + i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
            }
        }
    } else {
        if (n == 0) {
            std::memset(out, 128, samples);
        } else if (n == 1) {
            std::memcpy(out, scratch_[0], samples);
        } else {
            for (int base = 0; base < samples; base += kAccumulatorSamples) {
                int len = std::min(kAccumulatorSamples, samples - base);
                for (int i = 0; i < len; ++i) accumulator_[i] = 128;
                for (int k = 0; k < n; ++k)
                    for (int i = 0; i < len; ++i) accumulator_[i] += scratch_[k][base + i] - 128;
                for (int i = 0; i < len; ++i)
                    out[base + i] = static_cast<uint8_t>(std::clamp(accumulator_[i], 0, 255));
            }
        }
    }
}

void SoundMix::enableSpectrumCapture() {
    ListGuard g(lock_);
    spectrumCapture_ = true;
}

void SoundMix::captureSpectrum(const uint8_t* out) {
    auto* s = reinterpret_cast<const int16_t*>(out);
    bool stereo = soundformat::isStereo(deviceFormat_);
    for (int j = 0; j < kSpectrumFrames; ++j) {
        if (j < deviceFrames_) {
            spectrumLeft_[j] = stereo ? s[2 * j] : s[j];
            spectrumRight_[j] = stereo ? s[2 * j + 1] : s[j];
        } else {
            spectrumLeft_[j] = spectrumRight_[j] = 0;
        }
    }
}

} // namespace player
