#include "player/media/MixerChannel.h"

#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/SoundMix.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace player {

int32_t MixerPlayer::soundTimeMs() const {
    return getTimerMs();
}

namespace {
int rateCode(int format) {
    return (format & soundformat::kRateMask) >> 2;
}

// Doubles `frames` frames of T with `ch` channels in place, from the end:
// each frame goes to 2i+1 and the midpoint with the previous one to 2i.
template <class T>
void doubleRate(T* s, int frames, int ch, const T* history) {
    for (int i = frames - 1; i >= 0; --i) {
        for (int c = 0; c < ch; ++c) {
            int cur = s[i * ch + c];
            int prev = i > 0 ? s[(i - 1) * ch + c] : history[c];
            s[(2 * i + 1) * ch + c] = static_cast<T>(cur);
            s[(2 * i) * ch + c] = static_cast<T>((prev + cur) / 2);
        }
    }
}

template <class T>
void halveRate(T* s, int frames, int ch) {
    for (int i = 0; i < frames / 2; ++i) {
        if (ch == 2) {
            s[2 * i] = static_cast<T>((int(s[4 * i]) + s[4 * i + 2]) / 2);
            s[2 * i + 1] = static_cast<T>((int(s[4 * i + 1]) + s[4 * i + 3]) / 2);
        } else {
            s[i] = s[2 * i];
        }
    }
}
} // namespace

MixerChannel::MixerChannel(MixerPlayer* owner, const void* context)
    : player(owner), securityContext(context) {}

MixerChannel::~MixerChannel() {
    if (mixer) {
        // Still linked: stop and sweep under a temporary reference.
        refCount_.fetch_add(2, std::memory_order_relaxed);
        stopFlag.store(true, std::memory_order_release);
        mixer->sweep();
    }
    if (scriptObject) scriptObject->release();
}

void MixerChannel::release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void MixerChannel::setScriptObject(SoundChannelObject* object) {
    if (object) object->addRef();
    if (scriptObject) scriptObject->release();
    scriptObject = object;
}

void MixerChannel::applyPlayInfo(const SoundPlayInfo& play) {
    syncFlags = play.syncFlags & (kSyncNoMultiple | kSyncStop);
    inPoint = int(std::min<uint32_t>(play.inPoint, 0x7FFFFFFF));
    if (play.outPoint) outPoint = int(std::min<uint32_t>(play.outPoint, 0x7FFFFFFF));
    loops = play.loopCount;
    envelope.count = play.envelopeCount;
    for (int i = 0; i < play.envelopeCount; ++i) {
        envelope.points[i].position = int(play.envelope[i].position);
        envelope.points[i].leftLevel = play.envelope[i].leftLevel;
        envelope.points[i].rightLevel = play.envelope[i].rightLevel;
    }
}

void MixerChannel::setTransform(const SoundXform& x) {
    if (!transform) transform = std::make_unique<SoundXform>();
    *transform = x;
    if (mixer) mixer->publishTransform(this);
}

int MixerChannel::shift() const {
    return desc ? 3 - rateCode(desc->format) : 0;
}

int MixerChannel::start(SoundMix* mix) {
    if (!desc || !player) return 0;
    if (!decoder) {
        decoder = player->createDecoder(soundformat::codec(desc->format));
        if (!decoder) return 0;
    }
    perBuffer[0] = perBuffer[1] = 0;
    lastHeard.store(0, std::memory_order_relaxed);
    if (isNetStreamMode()) {
        // The owner set the decoder up on its own data.
        lastHeardTime = player->soundTimeMs();
        return 1;
    }
    if (isStreamMode()) {
        lastHeardTime = player->soundTimeMs();
        decoder->setup(desc, 1, desc->setupParameter);
        return 1;
    }
    if (syncFlags & kSyncStop) {
        stopFlag.store(true, std::memory_order_release);
        mix->sweep();
        mix->stopSound(desc);
        return 0;
    }
    if ((syncFlags & kSyncNoMultiple) && mix->isSoundPlaying(desc)) {
        stopFlag.store(true, std::memory_order_release);
        mix->sweep();
        return 0;
    }
    position = inPoint >> shift();
    end = std::min(outPoint >> shift(), desc->sampleCount);
    envelopePosition = 0;
    if (position < end) {
        decoder->setup(desc, 1, 0);
        if (soundformat::codec(desc->format) == soundformat::kGenerated && scriptObject)
            scriptObject->requestData();
        if (position > 0) decoder->decode(nullptr, position, 0);
        return 1;
    }
    stopFlag.store(true, std::memory_order_release);
    mix->sweep();
    return 0;
}

void MixerChannel::stop() {
    if (!mixer) return;
    stopFlag.store(true, std::memory_order_release);
    mixer->sweep();
}

void MixerChannel::restartAtInPoint() {
    position = inPoint >> shift();
    decoder->setup(desc, 1, 0);
    if (position > 0) decoder->decode(nullptr, position, 0);
}

void MixerChannel::fillSilence(uint8_t* out, int frames) const {
    if (!out || frames <= 0) return;
    std::memset(out, soundformat::is16Bit(desc->format) ? 0 : 128,
                static_cast<size_t>(frames) * soundformat::bytesPerFrame(desc->format));
}

void MixerChannel::render(uint8_t* out) {
    if (!desc || !decoder || !mixer) return;
    int need = mixer->bufferLength() >> shift();
    if (isNetStreamMode())
        renderNetStream(out, need);
    else if (isStreamMode())
        renderStream(out, need);
    else if (scriptObject)
        renderScript(out, need);
    else
        renderEvent(out, need);
    finishBuffer(out, need);
}

void MixerChannel::renderEvent(uint8_t* out, int need) {
    const int bpf = soundformat::bytesPerFrame(desc->format);
    while (need > 0) {
        int n = std::min(need, end - position);
        if (n < 0) break;
        if (n == 0) {
            if (--loops < 1) {
                if (soundCharacter && soundCharacter->wantsCompletion) completionWanted = true;
                fillSilence(out, need);
                stopFlag.store(true, std::memory_order_release);
                break;
            }
            restartAtInPoint();
            continue;
        }
        decoder->decode(out, n, 0);
        if (out) out += n * bpf;
        position += n;
        if (legacyObject && reportPosition) reportPosition(legacyObject, position << shift());
        need -= n;
    }
}

void MixerChannel::renderScript(uint8_t* out, int need) {
    const int bpf = soundformat::bytesPerFrame(desc->format);
    const int idx = bufferIndex & 1;
    perBuffer[idx] = 0;
    while (need > 0) {
        int n = std::min(need, end - position);
        if (n < 0) break;
        int got = 0;
        if (n >= 1 && !(desc->starved && !desc->complete)) {
            got = decoder->decode(out, n, 0);
            if (got == 0 && (decoder->status() == 3 || decoder->status() == 4)) break;
        }
        perBuffer[idx] += got << shift();
        if (got >= n && n > 0) {
            if (out) out += n * bpf;
            position += n;
            need -= n;
            continue;
        }
        if (desc->complete) {
            if (out) out += got * bpf;
            need -= got;
            if (--loops >= 1) {
                if (contentVersion >= contentversion::kSoundLoopRestart) {
                    perBuffer[0] = perBuffer[1] = 0;
                    played.store(0, std::memory_order_relaxed);
                    lastHeard.store(0, std::memory_order_relaxed);
                }
                restartAtInPoint();
                continue;
            }
            fillSilence(out, need);
            if (soundformat::codec(desc->format) == soundformat::kGenerated &&
                !scriptObject->generatorEnded())
                break;
            completionWanted = true;
            stopFlag.store(true, std::memory_order_release);
            break;
        }
        // Still loading: silence for what is missing; the position stays
        // where the data ran out so that playing resumes there.
        desc->starved = true;
        fillSilence(out ? out + got * bpf : nullptr, n - got);
        if (out) out += n * bpf;
        position += got;
        need -= n;
    }
}

void MixerChannel::renderStream(uint8_t* out, int need) {
    const int bpf = soundformat::bytesPerFrame(desc->format);
    const int idx = bufferIndex & 1;
    int budget = desc->samplesPerBlock ? desc->latency / desc->samplesPerBlock + 8 : desc->latency + 1;
    perBuffer[idx] = 0;
    while (need > 0) {
        int want = std::min(need, blockFramesLeft);
        if (want >= 1) {
            int got;
            if (silenceBlock || !decoder) {
                fillSilence(out, want);
                got = want;
            } else {
                got = decoder->decode(out, want, 0);
            }
            if (got == 0 && (noMoreBlocks || budget <= 0)) break;
            if (desc->samplesPerBlock == 0 && got > 0 && got < want && !noMoreBlocks) decoder->restart(desc);
            if (got > 0) {
                if (!noMoreBlocks) perBuffer[idx] += got << shift();
                if (out) out += got * bpf;
                blockFramesLeft -= got;
                need -= got;
                budget = 32;
                continue;
            }
        }
        if (budget <= 0) break;
        int fetched = blockFetch(this);
        noMoreBlocks = fetched == 0;
        // Every attempt uses budget, so a stream whose blocks never come
        // still ends the pass.
        --budget;
        if (fetched == 1) starved = 0;
        if (blockFramesLeft > 0) {
            silenceBlock = false;
        } else if (seekPending) {
            seekPending = false;
            silenceBlock = true;
            if (seek < 0) {
                blockFramesLeft = -seek;
                seek = 0;
            }
        } else {
            blockFramesLeft = desc->samplesPerBlock;
            silenceBlock = true;
            if (blockFramesLeft == 0) break;
        }
        if (fetched == 1 && legacyObject && reportPosition)
            reportPosition(legacyObject, (position += desc->samplesPerBlock) << shift());
    }
    fillSilence(out, need);
    if (streamTimeline && streamTimeline->soundRecordStopped()) {
        stopFlag.store(true, std::memory_order_release);
        completionWanted = true;
    }
}

namespace {
// Frames of faster play's scratch: a mixer buffer of the widest rate with
// the extra frames of the fastest step.
constexpr int kTimeScaleFrames = 8192;
} // namespace

void MixerChannel::prepareTimeScale() {
    if (timeScaleReady_.load(std::memory_order_acquire)) return;
    timeScaleScratch_.assign(size_t(kTimeScaleFrames) * 4, 0);
    timeScaleReady_.store(true, std::memory_order_release);
}

int MixerChannel::pullFaster(uint8_t* out, int need, int step) {
    // One frame more is pulled for every `step` played and the frame after
    // each run of `step` is left out.
    const int bpf = soundformat::bytesPerFrame(desc->format);
    const int pull = std::min(need + (need + step - 1) / step, kTimeScaleFrames);
    uint8_t* in = timeScaleScratch_.data();
    const int got = decoder->decode(in, pull, 0);
    int written = 0;
    for (int i = 0; i < got && written < need; ++i) {
        if (i % (step + 1) == step) continue;
        if (out) std::memcpy(out + written * bpf, in + i * bpf, size_t(bpf));
        ++written;
    }
    fillSilence(out ? out + written * bpf : nullptr, need - written);
    return got;
}

void MixerChannel::renderNetStream(uint8_t* out, int need) {
    const int idx = bufferIndex & 1;
    perBuffer[idx] = 0;
    if (silent.load(std::memory_order_acquire)) {
        fillSilence(out, need);
    } else {
        const int step = catchUp ? catchUp(owner) : 0;
        int got;
        if (step > 0 && hasTimeScale()) {
            got = pullFaster(out, need, step);
        } else {
            got = decoder->decode(out, need, 0);
            const int bpf = soundformat::bytesPerFrame(desc->format);
            fillSilence(out ? out + got * bpf : nullptr, need - got);
        }
        // The position counts what was pulled, at 44.1 kHz.
        perBuffer[idx] = got << shift();
        samplesLeft.fetch_sub(got, std::memory_order_relaxed);
    }
    if (samplesLeft.load(std::memory_order_relaxed) <= 0 || callbackRequested.exchange(false))
        ranDry.store(runDry(this) != 1, std::memory_order_release);
}

void MixerChannel::finishBuffer(uint8_t* start, int frames) {
    if (!start) {
        envelopePosition += mixer->bufferLength();
        return;
    }
    // `start` is where render() began; the mode functions advanced copies.
    uint8_t* data = start;
    if (player && player->soundMuted()) fillSilence(data, frames);
    if (isStreamMode() && fadeIn) {
        fadeIn = false;
        SoundEnvelope fade;
        fade.count = 2;
        fade.points[0] = {0, 0, 0};
        fade.points[1] = {std::min(mixer->bufferLength(), 11025), 32768, 32768};
        applyEnvelope(desc->format, data, mixer->bufferLength(), 0, fade);
    }
    const int device = mixer->deviceFormatWord();
    if ((desc->format & 0xF) != (device & 0xF)) convertToDevice(data, frames);
    if (envelope.count > 0) applyEnvelope(device, data, mixer->bufferLength(), envelopePosition, envelope);
    envelopePosition += mixer->bufferLength();
    const int deviceFrames = mixer->deviceFramesPerBuffer();
    if (soundformat::is16Bit(device)) {
        auto* s = reinterpret_cast<int16_t*>(data);
        applySoundXform(s, deviceFrames, device, effectiveTransform);
        if (measurePeaks) {
            int ch = soundformat::channels(device);
            int lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
            for (int i = 0; i < deviceFrames; ++i)
                for (int c = 0; c < ch; ++c) {
                    lo[c] = std::min<int>(lo[c], s[i * ch + c]);
                    hi[c] = std::max<int>(hi[c], s[i * ch + c]);
                }
            int left = deviceFrames > 0 ? hi[0] - lo[0] : -65535;
            int right = deviceFrames > 0 ? (ch == 2 ? hi[1] - lo[1] : left) : -65535;
            leftPeak.store(left, std::memory_order_relaxed);
            rightPeak.store(right, std::memory_order_relaxed);
        }
    }
}

void MixerChannel::convertToDevice(uint8_t* data, int frames) {
    const int fmt = desc->format;
    const int device = mixer->deviceFormatWord();
    const int bpf = soundformat::bytesPerFrame(fmt);
    int ch = soundformat::channels(fmt);
    bool wide = soundformat::is16Bit(fmt);
    if (frames <= 0) return;
    uint8_t saved[4];
    std::memcpy(saved, data + (frames - 1) * bpf, bpf);
    if (!historyValid) {
        std::memcpy(lastFrame, data, bpf);
        historyValid = true;
    }
    int rate = rateCode(fmt);
    const int deviceRate = rateCode(device);
    while (rate < deviceRate) {
        if (wide) {
            int16_t history[2];
            std::memcpy(history, lastFrame, bpf);
            doubleRate(reinterpret_cast<int16_t*>(data), frames, ch, history);
        } else {
            doubleRate(data, frames, ch, lastFrame);
        }
        frames *= 2;
        ++rate;
    }
    while (rate > deviceRate) {
        if (wide)
            halveRate(reinterpret_cast<int16_t*>(data), frames, ch);
        else
            halveRate(data, frames, ch);
        frames /= 2;
        --rate;
    }
    int samples = frames * ch;
    if (wide && !soundformat::is16Bit(device)) {
        auto* s = reinterpret_cast<int16_t*>(data);
        for (int i = 0; i < samples; ++i) data[i] = static_cast<uint8_t>(((s[i] >> 8) & 0xFF) + 128);
        wide = false;
    } else if (!wide && soundformat::is16Bit(device)) {
        auto* d = reinterpret_cast<int16_t*>(data);
        for (int i = samples - 1; i >= 0; --i) d[i] = static_cast<int16_t>((data[i] - 128) * 256);
        wide = true;
    }
    int deviceCh = soundformat::channels(device);
    if (ch == 1 && deviceCh == 2) {
        if (wide) {
            auto* d = reinterpret_cast<int16_t*>(data);
            for (int i = frames - 1; i >= 0; --i) d[2 * i] = d[2 * i + 1] = d[i];
        } else {
            for (int i = frames - 1; i >= 0; --i) data[2 * i] = data[2 * i + 1] = data[i];
        }
    } else if (ch == 2 && deviceCh == 1) {
        if (wide) {
            auto* d = reinterpret_cast<int16_t*>(data);
            for (int i = 0; i < frames; ++i) d[i] = static_cast<int16_t>((d[2 * i] + d[2 * i + 1]) / 2);
        } else {
            for (int i = 0; i < frames; ++i)
                data[i] = static_cast<uint8_t>((data[2 * i] + data[2 * i + 1]) / 2);
        }
    }
    std::memcpy(lastFrame, saved, bpf);
}

uint32_t MixerChannel::beginPositionWrite() {
    // The position changes as one (devicePosition): its writers hold the
    // mixer's list lock.
    const uint32_t seq = positionSeq_.load(std::memory_order_relaxed);
    positionSeq_.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    return seq;
}

void MixerChannel::endPositionWrite(uint32_t seq) {
    positionSeq_.store(seq + 2, std::memory_order_release);
}

void MixerChannel::countBuffersLetGo() {
    const uint32_t seq = beginPositionWrite();
    played.fetch_add(perBuffer[0] + perBuffer[1], std::memory_order_relaxed);
    perBuffer[0] = perBuffer[1] = 0;
    inFlight.store(0, std::memory_order_relaxed);
    endPositionWrite(seq);
}

void MixerChannel::bufferDone(int index, int32_t timeMs) {
    const int i = index & 1;
    const uint32_t seq = beginPositionWrite();
    if (isNetStreamMode()) {
        const int32_t now = player ? player->soundTimeMs() : timeMs;
        lastOutputMs.store(now == 0 ? 1 : now, std::memory_order_relaxed);
        // The other of the two buffers was filled before this one came
        // back: the device plays it now.
        inFlight.store(perBuffer[i ^ 1], std::memory_order_relaxed);
    }
    played.fetch_add(perBuffer[i], std::memory_order_relaxed);
    lastHeard.store(perBuffer[i], std::memory_order_relaxed);
    endPositionWrite(seq);
    if (noMoreBlocks) {
        if (perBuffer[i])
            lastHeardTime = timeMs;
        else
            starved = 1;
    } else if (perBuffer[i]) {
        lastHeardTime = timeMs;
    }
    perBuffer[i] = 0;
}

MixerChannel::DevicePosition MixerChannel::devicePosition() const {
    for (;;) {
        const uint32_t before = positionSeq_.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const DevicePosition p{
            played.load(std::memory_order_relaxed), lastOutputMs.load(std::memory_order_relaxed),
            lastHeard.load(std::memory_order_relaxed), inFlight.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (positionSeq_.load(std::memory_order_relaxed) == before) return p;
    }
}

int MixerChannel::streamPosition() const {
    if (!mixer || !desc) return 0;
    int k = desc->samplesPerBlock;
    // Without a block size (net-stream audio) there are no timeline frames.
    if (k <= 0) return 0;
    int s = shift();
    int elapsed = std::max(0, (player ? player->soundTimeMs() : 0) - lastHeardTime);
    int extra = noMoreBlocks ? 0 : (elapsed < 64 ? elapsed * 44 : 2772);
    return ((extra >> s) + (played.load(std::memory_order_relaxed) >> s) + k / 2) / k;
}

} // namespace player
