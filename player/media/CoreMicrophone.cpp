#include "player/media/CoreMicrophone.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bytes/AsciiCase.h"
#include "host/codeckits/NellymoserKit.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/ThreadWaits.h"
#include "player/media/G711Codec.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/PlatformMicrophone.h"
#include "player/media/StreamMessage.h"

namespace player {

namespace {

constexpr int kCodecMask = 0xF0;

// 0..3 for 5,512, 11,025, 22,050 and 44,100 Hz.
int rateClassOf(int code) {
    return (code >> 2) & 3;
}

float gainFactorOf(double gain) {
    return float(std::pow(10.0, gain / 50.0 - 1.0));
}

// The 32-bit wrapping hash the comfort noise is drawn from.
int32_t comfortHash(uint32_t x) {
    auto shiftRight = [](uint32_t v, int n) { return uint32_t(int32_t(v) >> n); };
    uint32_t x1 = (x ^ (x << 13)) - shiftRight(x, 21);
    uint32_t y = (x1 * (x1 * x1 * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    uint32_t x2 = y + x1;
    uint32_t h = (x2 ^ (x2 << 13)) - shiftRight(x2, 21);
    return int16_t(h & 0xFFFF);
}

} // namespace

int CoreMicrophone::sampleRateOf(int code, int rateKHz) {
    switch (code & kCodecMask) {
    case 0x40:
        return 16000;
    case 0x50:
    case 0x70:
    case 0x80:
        return 8000;
    case 0xB0:
        return rateKHz <= 8 ? 8000 : 16000;
    default: {
        static const int rates[4] = {5512, 11025, 22050, 44100};
        return rates[rateClassOf(code)];
    }
    }
}

void CoreMicrophone::Format::init(int formatCode, int framesPerPacket, int rateKHz) {
    code = formatCode;
    switch (formatCode & kCodecMask) {
    case 0x40:
        samples = 768;
        break;
    case 0x50:
        samples = 256;
        break;
    case 0x60:
        samples = 256 << rateClassOf(formatCode);
        break;
    case 0x70:
    case 0x80:
        samples = framesPerPacket * 80;
        break;
    case 0xB0:
        samples = framesPerPacket * (rateKHz <= 8 ? 160 : 320);
        break;
    default:
        samples = 1024;
        break;
    }
    bytes = samples * 2;
}

CoreMicrophone::CoreMicrophone(int index, int initialGain, bool initialEchoSuppression,
                               MicrophoneManager* manager)
    : manager_(manager), index_(index) {
    name_ = manager_ ? manager_->name(index) : std::string();
    fillComfortNoise(uint32_t(getTimerMs()));
    if (initialGain < 1) {
        gain_ = 0;
        gainFactor_ = 0;
    } else {
        gain_ = std::min(initialGain, 100);
        gainFactor_ = gainFactorOf(gain_.load());
    }
    useEchoSuppression_ = initialEchoSuppression;
    setRate(11);
    lastGoodFormat_ = pendingFormat_;
    setRate(8);
    format_.init(0x52, framesPerPacket_, rate_.load());
    speexBits_ = new SpeexBits;
    speex_bits_init(speexBits_);
}

CoreMicrophone::~CoreMicrophone() {
    haltCapture();
    {
        CriticalSectionGuard hold(nellymoserLock_);
        hostcodeckits::nellymoserDestroyEncoder(nellymoser_);
        nellymoser_ = nullptr;
    }
    if (input_) {
        input_->close();
        input_->release();
        input_ = nullptr;
    }
    destroySpeex();
    speex_bits_destroy(speexBits_);
    delete speexBits_;
}

void CoreMicrophone::fillComfortNoise(uint32_t clock) {
    // Successive clock values, so that the noise is not one constant.
    for (int i = 0; i < kComfortNoiseSamples; ++i)
        comfortNoise_[i] = int16_t(comfortHash(clock + uint32_t(i)) % 3);
}

// ---- Settings

void CoreMicrophone::setRate(int kHz) {
    int r, code;
    if (kHz <= 5) {
        r = 5;
        code = 0x62;
    } else if (kHz <= 8) {
        r = 8;
        code = 0x52;
    } else if (kHz <= 11) {
        r = 11;
        code = 0x66;
    } else if (kHz <= 16) {
        r = 16;
        code = 0x42;
    } else if (kHz <= 22) {
        r = 22;
        code = 0x6A;
    } else {
        r = 44;
        code = 0x6E;
    }
    {
        CriticalSectionGuard hold(nellymoserLock_);
        hostcodeckits::nellymoserDestroyEncoder(nellymoser_);
        nellymoser_ = nullptr;
    }
    CriticalSectionGuard hold(settingsLock_);
    if (codec_ == "speex") {
        r = 16;
        code = 0xB0 | (code & 0x0F);
    } else if (codec_ == "pcma" || codec_ == "pcmu") {
        r = 8;
        code = codec_ == "pcma" ? 0x72 : 0x82;
    }
    rate_ = r;
    pendingFormat_ = code;
}

bool CoreMicrophone::setCodec(const std::string& name) {
    const std::string lower = bytes::asciiLowered(name);
    if (lower != "speex" && lower != "nellymoser" && lower != "pcma" && lower != "pcmu") return true;
    bool changed;
    {
        CriticalSectionGuard hold(settingsLock_);
        changed = lower != codec_;
        if (changed) codec_ = lower;
    }
    if (changed) setRate(rate_.load());
    return false;
}

std::string CoreMicrophone::codec() {
    CriticalSectionGuard hold(settingsLock_);
    return codec_;
}

void CoreMicrophone::setFramesPerPacket(int n) {
    CriticalSectionGuard hold(settingsLock_);
    int code;
    if (codec_ == "speex")
        code = 0xB2;
    else if (codec_ == "pcma")
        code = 0x72;
    else if (codec_ == "pcmu")
        code = 0x82;
    else
        return;
    framesPerPacket_ = std::clamp(n, 1, 8);
    pendingFormat_ = code;
}

int CoreMicrophone::framesPerPacket() {
    CriticalSectionGuard hold(settingsLock_);
    return framesPerPacket_;
}

void CoreMicrophone::setEncodeQuality(int quality) {
    CriticalSectionGuard hold(settingsLock_);
    if (codec_ == "speex") encodeQuality_ = std::clamp(quality, 0, 10);
}

int CoreMicrophone::encodeQuality() {
    CriticalSectionGuard hold(settingsLock_);
    return encodeQuality_;
}

void CoreMicrophone::setNoiseSuppressionLevel(int dB) {
    CriticalSectionGuard hold(settingsLock_);
    if (codec_ == "speex") noiseSuppressionLevel_ = std::min(dB, 0);
}

int CoreMicrophone::noiseSuppressionLevel() {
    CriticalSectionGuard hold(settingsLock_);
    return noiseSuppressionLevel_;
}

void CoreMicrophone::setEnableVAD(bool on) {
    CriticalSectionGuard hold(settingsLock_);
    if (codec_ == "speex") enableVAD_ = on ? 1 : 0;
}

bool CoreMicrophone::enableVAD() {
    CriticalSectionGuard hold(settingsLock_);
    return enableVAD_ != 0;
}

void CoreMicrophone::setGain(double value) {
    if (!(value >= 0.001)) {
        gain_ = 0;
        gainFactor_ = 0;
        return;
    }
    gain_ = std::min(value, 100.0);
    gainFactor_ = gainFactorOf(gain_.load());
}

void CoreMicrophone::setSilenceLevel(double level, int timeoutMs) {
    silenceLevel_ = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 100.0);
    silenceTimeout_ = timeoutMs == -1 ? 2000 : std::max(timeoutMs, 0);
}

void CoreMicrophone::setUseEchoSuppression(bool on, bool explicitly) {
    if (explicitly) {
        useEchoSuppression_ = on;
        echoFollowsSetting_ = false;
    } else if (echoFollowsSetting_) {
        useEchoSuppression_ = on;
    }
}

int CoreMicrophone::activityLevel() {
    float measure = activityMeasure_.load();
    if (measure < 0) return -1;
    const int maxLevel = maxLevel_.load();
    if (maxLevel <= 0) return 0;
    return std::min(100, int(measure * 100 / float(maxLevel)));
}

int CoreMicrophone::pendingFormat() {
    CriticalSectionGuard hold(settingsLock_);
    return pendingFormat_;
}

int CoreMicrophone::lastGoodFormat() {
    CriticalSectionGuard hold(settingsLock_);
    return lastGoodFormat_;
}

CoreMicrophone::Format CoreMicrophone::format() {
    CriticalSectionGuard hold(settingsLock_);
    return format_;
}

// ---- Consumers

void CoreMicrophone::addConsumer(MicrophoneConsumer* consumer) {
    CriticalSectionGuard hold(consumerLock_);
    consumer->deviceNext = consumers_;
    consumers_ = consumer;
}

void CoreMicrophone::removeConsumer(MicrophoneConsumer* consumer) {
    CriticalSectionGuard hold(consumerLock_);
    for (MicrophoneConsumer** p = &consumers_; *p; p = &(*p)->deviceNext)
        if (*p == consumer) {
            *p = consumer->deviceNext;
            consumer->deviceNext = nullptr;
            return;
        }
}

bool CoreMicrophone::hasConsumers() {
    CriticalSectionGuard hold(consumerLock_);
    return consumers_ != nullptr;
}

bool CoreMicrophone::isCapturing() const {
    return thread_.isRunning();
}

void CoreMicrophone::updateCapture(bool removing) {
    CriticalSectionGuard control(captureControl_);
    int sum = 0;
    bool listeners = false;
    {
        CriticalSectionGuard hold(consumerLock_);
        for (MicrophoneConsumer* c = consumers_; c; c = c->deviceNext) {
            sum += c->consumerCount();
            if (c->hasSampleDataListener()) {
                ++sum;
                listeners = true;
            }
        }
    }
    if (listeners != collectSampleData_.load()) {
        collectSampleData_ = listeners;
        CriticalSectionGuard hold(sampleDataLock_);
        sampleData_.clear();
        sampleDataTotal_ = 0;
    }
    const bool run = removing ? sum > 1 : sum > 0;
    if (run && !thread_.isRunning()) {
        inputOpen_ = false;
        if (!thread_.start(&CoreMicrophone::captureMain, this, TSafeThread::kModeHighPriority,
                           "microphone capture", nullptr))
            traceLog(kTraceLifeEvents, "Microphone %d: the capture thread did not start\n", index_);
    } else if (!run && thread_.isRunning()) {
        // Outside the consumer lock: a delivery in progress takes it.
        haltCapture();
    }
}

void CoreMicrophone::haltCapture() {
    if (thread_.stop(kStopWaitMs) != 0) return;
    // The body ignores the stop (its input hangs in the platform): cancelled
    // at its next cancellation point and waited for, so that the input and
    // the encoders it uses do not go away under it. The input it left open
    // is closed here.
    traceLog(kTraceLifeEvents, "Microphone %d: capture cancelled after ignoring a stop\n", index_);
    thread_.cancel();
    while (thread_.isRunning()) sleepMs(1);
    closeInput();
    activityMeasure_ = -1.0f;
}

void CoreMicrophone::settle(int limitMs) {
    for (int waited = 0; waited < limitMs * 4 && thread_.isRunning(); ++waited) {
        if (inputOpen_.load() && unreadBlocks_.load() <= 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

bool CoreMicrophone::collectsSampleData() {
    return collectSampleData_.load();
}

int CoreMicrophone::takeSampleData(std::vector<int16_t>* out) {
    CriticalSectionGuard hold(sampleDataLock_);
    out->swap(sampleData_);
    sampleData_.clear();
    return sampleDataTotal_ - int(out->size());
}

int CoreMicrophone::sampleDataTotal() {
    CriticalSectionGuard hold(sampleDataLock_);
    return sampleDataTotal_;
}

void CoreMicrophone::storeSampleData(const int16_t* samples, int n, bool silentNow) {
    if (!collectSampleData_.load()) return;
    CriticalSectionGuard hold(sampleDataLock_);
    sampleDataTotal_ += n;
    if (silentNow) return;
    const int bytes = n * 2;
    if (sampleDataCapacity_ == 0) sampleDataCapacity_ = 4 * bytes;
    const int used = int(sampleData_.size()) * 2;
    while (used + bytes > sampleDataCapacity_) {
        // Past the limit the new samples are dropped.
        if (sampleDataCapacity_ > kSampleDataLimit) return;
        sampleDataCapacity_ *= 2;
    }
    sampleData_.insert(sampleData_.end(), samples, samples + n);
}

// ---- The input

bool CoreMicrophone::openInputWithFormat() {
    if (!input_ && manager_) input_ = manager_->createInput(this);
    if (!input_) return false;
    int bytes;
    {
        CriticalSectionGuard hold(settingsLock_);
        bytes = format_.bytes;
    }
    samples_.assign(size_t(bytes / 2), 0);
    if (input_->open(bytes)) {
        maxLevel_ = input_->maxLevel();
        return true;
    }
    closeInput();
    return false;
}

bool CoreMicrophone::openInput() {
    int pending;
    {
        CriticalSectionGuard hold(settingsLock_);
        pending = pendingFormat_;
        if (pending != -1) format_.init(pending, framesPerPacket_, rate_.load());
    }
    bool ok = openInputWithFormat();
    if (!ok) {
        // The last format the input took, once more.
        {
            CriticalSectionGuard hold(settingsLock_);
            format_.init(lastGoodFormat_, framesPerPacket_, rate_.load());
        }
        ok = openInputWithFormat();
    } else if (pending != -1) {
        CriticalSectionGuard hold(settingsLock_);
        lastGoodFormat_ = pending;
    }
    CriticalSectionGuard hold(settingsLock_);
    if (ok) {
        const int code = format_.code;
        int r;
        switch (code & kCodecMask) {
        case 0x40:
            r = 16;
            break;
        case 0x50:
        case 0x70:
        case 0x80:
            r = 8;
            break;
        case 0xB0:
            r = rate_.load() <= 8 ? 8 : 16;
            break;
        default: {
            static const int rates[4] = {5, 11, 22, 44};
            r = rates[rateClassOf(code)];
        }
        }
        rate_ = r;
    }
    pendingFormat_ = -1;
    return ok;
}

void CoreMicrophone::closeInput() {
    if (input_) {
        input_->close();
        input_->release();
        input_ = nullptr;
    }
    clockBase_ = clockSamples_ = 0;
    unreadBlocks_ = 0;
    samples_.clear();
    CriticalSectionGuard hold(sampleDataLock_);
    sampleData_.clear();
    sampleDataCapacity_ = 0;
    sampleDataTotal_ = 0;
}

// ---- Capture

int32_t CoreMicrophone::captureMain(void* self) {
    static_cast<CoreMicrophone*>(self)->captureLoop();
    return 0;
}

void CoreMicrophone::captureLoop() {
    const bool opened = openInput();
    inputOpen_ = true;
    if (!opened) return;
    silent_ = true;
    silenceStart_ = 0;
    for (;;) {
        bool got = false;
        if (!input_ || !input_->read(samples_.data(), &got)) break;
        if (!got) continue;
        bool reopen;
        {
            CriticalSectionGuard hold(settingsLock_);
            reopen = pendingFormat_ != -1;
        }
        if (reopen) {
            inputOpen_ = false;
            closeInput();
            const bool reopened = openInput();
            inputOpen_ = true;
            if (!reopened) break;
            continue;
        }
        processBuffer(samples_.data(), int(samples_.size()));
        unreadBlocks_.fetch_sub(1);
    }
    closeInput();
    activityMeasure_ = -1.0f;
}

void CoreMicrophone::processBuffer(int16_t* samples, int n) {
    if (n <= 0) return;
    float g = 1.0f;
    if (useEchoSuppression_.load() && manager_ && manager_->speakersBusy()) g = 0.5f;
    const float factor = gainFactor_.load();
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        float scaled = float(samples[i]) * factor * g;
        int v = int(std::clamp(scaled, -32768.0f, 32767.0f));
        samples[i] = int16_t(v);
        sum += float(std::abs(v));
    }
    const float mean = sum / float(n);
    activityMeasure_ = mean / g;

    const uint32_t now = uint32_t(getTimerMs());
    int sampleRate;
    {
        CriticalSectionGuard hold(settingsLock_);
        sampleRate = sampleRateOf(format_.code, rate_.load());
    }
    packetTime_ = std::max(packetTime_, now);
    const uint32_t expected = clockBase_ + uint32_t(uint64_t(clockSamples_) * 1000 / uint32_t(sampleRate));
    if (clockBase_ != 0 && expected > packetTime_) {
        packetTime_ = expected;
    } else {
        clockBase_ = packetTime_;
        clockSamples_ = 0;
    }
    clockSamples_ += uint32_t(n);

    const int maxLevel = input_ ? maxLevel_.load() : 0;
    const float threshold = float(silenceLevel_.load() * maxLevel / 100.0);
    if (mean >= threshold) {
        silenceStart_ = 0;
        if (silent_.exchange(false)) {
            CriticalSectionGuard hold(consumerLock_);
            for (MicrophoneConsumer* c = consumers_; c; c = c->deviceNext) c->flagActivity();
        }
    } else if (!silent_.load()) {
        if (silenceStart_ == 0) silenceStart_ = now;
        if (uint32_t(now - silenceStart_) >= uint32_t(silenceTimeout_.load())) {
            silent_ = true;
            {
                CriticalSectionGuard hold(consumerLock_);
                for (MicrophoneConsumer* c = consumers_; c; c = c->deviceNext) c->flagActivity();
            }
            deliver(new StreamMessage(0), packetTime_);
        }
    }
    storeSampleData(samples, n, silent_.load());
    if (silent_.load()) {
        clockBase_ = 0;
        return;
    }
    if (samples != samples_.data()) {
        samples_.assign(samples, samples + n);
    }
    encodeAndDeliver();
}

void CoreMicrophone::makeSpeexEncoder(int rateKHz) {
    speexEncoder_ = speex_encoder_init(speex_lib_get_mode(rateKHz == 8 ? SPEEX_MODEID_NB : SPEEX_MODEID_WB));
    if (!speexEncoder_) return;
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &encodeQuality_);
    int frameSize = 0, samplingRate = 0;
    speex_encoder_ctl(speexEncoder_, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &samplingRate);
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &enableVAD_);
    speexPreprocess_ = speex_preprocess_state_init(frameSize, samplingRate);
    if (speexPreprocess_) {
        int on = 1;
        speex_preprocess_ctl(speexPreprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(speexPreprocess_, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        speex_preprocess_ctl(speexPreprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseSuppressionLevel_);
    }
}

void CoreMicrophone::destroySpeex() {
    if (speexEncoder_) speex_encoder_destroy(speexEncoder_);
    speexEncoder_ = nullptr;
    if (speexPreprocess_) speex_preprocess_state_destroy(speexPreprocess_);
    speexPreprocess_ = nullptr;
}

void CoreMicrophone::encodeAndDeliver() {
    Format f;
    bool pending;
    int fpp;
    {
        CriticalSectionGuard hold(settingsLock_);
        f = format_;
        pending = pendingFormat_ != -1;
        fpp = framesPerPacket_;
    }
    const int codec = f.code & kCodecMask;
    const int n = std::min(f.samples, int(samples_.size()));
    StreamMessage* m = nullptr;
    if (codec == 0x40 || codec == 0x50 || codec == 0x60) {
        const int blocks = n / hostcodeckits::kNellymoserBlockSamples;
        m = new StreamMessage(uint32_t(1 + blocks * hostcodeckits::kNellymoserPacketBytes));
        m->resizePayload(uint32_t(1 + blocks * hostcodeckits::kNellymoserPacketBytes));
        m->payload()[0] = uint8_t(f.code);
        CriticalSectionGuard hold(nellymoserLock_);
        if (!nellymoser_) nellymoser_ = hostcodeckits::nellymoserCreateEncoder();
        for (int b = 0; b < blocks; ++b)
            hostcodeckits::nellymoserEncodePacket(
                nellymoser_, samples_.data() + b * hostcodeckits::kNellymoserBlockSamples,
                m->payload() + 1 + b * hostcodeckits::kNellymoserPacketBytes);
    } else if (codec == 0x70 || codec == 0x80) {
        // A format change on the way drops the packet.
        if (pending) return;
        const int count = std::min(n, fpp * 80);
        m = new StreamMessage(uint32_t(1 + count));
        m->resizePayload(uint32_t(1 + count));
        m->payload()[0] = uint8_t(f.code);
        for (int i = 0; i < count; ++i)
            m->payload()[1 + i] =
                codec == 0x70 ? linearToAlaw(samples_[size_t(i)]) : linearToUlaw(samples_[size_t(i)]);
    } else if (codec == 0xB0) {
        if (pending) return;
        bool denoise;
        {
            CriticalSectionGuard hold(settingsLock_);
            const int r = rate_.load();
            if (speexEncoder_) {
                int samplingRate = 0;
                speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &samplingRate);
                if (samplingRate != r * 1000) destroySpeex();
            }
            if (!speexEncoder_) makeSpeexEncoder(r);
            if (!speexEncoder_) return;
            speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &encodeQuality_);
            speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &enableVAD_);
            if (speexPreprocess_)
                speex_preprocess_ctl(speexPreprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS,
                                     &noiseSuppressionLevel_);
            denoise = noiseSuppressionLevel_ < 0 && speexPreprocess_;
        }
        speex_bits_reset(speexBits_);
        int frameSize = 0;
        speex_encoder_ctl(speexEncoder_, SPEEX_GET_FRAME_SIZE, &frameSize);
        int16_t* frame = samples_.data();
        for (int k = 0; k < fpp && frameSize > 0 && (k + 1) * frameSize <= int(samples_.size()); ++k) {
            if (denoise) speex_preprocess_run(speexPreprocess_, frame);
            double energy = 0;
            for (int i = 0; i < frameSize; ++i) energy += double(frame[i]) * frame[i];
            // Near silence is encoded from the comfort noise.
            if (energy / frameSize < 3)
                for (int i = 0; i < frameSize; ++i) frame[i] = comfortNoise_[i % kComfortNoiseSamples];
            speex_encode_int(speexEncoder_, frame, speexBits_);
            frame += frameSize;
        }
        const int bytes = speex_bits_nbytes(speexBits_);
        m = new StreamMessage(uint32_t(1 + bytes));
        m->resizePayload(uint32_t(1 + bytes));
        m->payload()[0] = uint8_t(f.code);
        speex_bits_write(speexBits_, reinterpret_cast<char*>(m->payload() + 1), bytes);
    } else {
        // Raw PCM and ADPCM make no packet.
        return;
    }
    deliver(m, packetTime_);
}

void CoreMicrophone::deliver(StreamMessage* message, uint32_t time) {
    CriticalSectionGuard hold(consumerLock_);
    std::vector<MicrophoneConsumer*> takers;
    for (MicrophoneConsumer* c = consumers_; c; c = c->deviceNext)
        if (c->forcesDelivery() || c->consumerCount() > 0) takers.push_back(c);
    if (takers.empty()) {
        StreamMessage::destroy(message);
        return;
    }
    // Every taker but the last gets a clone; the last the message itself.
    for (size_t i = 0; i + 1 < takers.size(); ++i)
        if (StreamMessage* copy = message->clone()) takers[i]->receivePacket(copy, time);
    takers.back()->receivePacket(message, time);
}

} // namespace player
