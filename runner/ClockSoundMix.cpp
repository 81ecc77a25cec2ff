#include "runner/ClockSoundMix.h"

#include <algorithm>

#include "player/media/AudioSessionService.h"

namespace player {

namespace {
constexpr int kClockBufferFrames = 1024;
constexpr int kClockFrameBytes = 4; // 16-bit stereo
} // namespace

ClockSoundMix::ClockSoundMix() {
    init(&lock_);
}

ClockSoundMix::~ClockSoundMix() {
    shutdown();
    wav_.close();
}

void ClockSoundMix::deviceFormat(int* format, int* count, int* bytes) {
    *format = 0xF; // 44.1 kHz, 16-bit, stereo
    *count = 2;
    *bytes = kClockBufferFrames * kClockFrameBytes;
}

void ClockSoundMix::setSpeakerphoneForVoice(bool on) {
    SoundMix::setSpeakerphoneForVoice(on);
    if (usesSession_) AudioSessionService::current().applySpeakerForVoice(on);
}

void ClockSoundMix::applyAudioPlaybackMode() {
    if (usesSession_)
        AudioSessionService::current().applyPlaybackMode(audioPlaybackMode(), speakerphoneForVoice());
}

bool ClockSoundMix::deviceOpen(int) {
    if (usesSession_) {
        AudioSessionService::current().initAudioSession();
        applyAudioPlaybackMode();
    }
    return open_ = true;
}

bool ClockSoundMix::openWav(const std::string& path) {
    return wav_.open(path, kRate, 2, 16);
}

void ClockSoundMix::submitBuffer(SoundBufferRecord* record) {
    if (wav_.isOpen())
        wav_.write(record->data,
                   size_t(std::min<uint64_t>(keep_, uint64_t(record->byteSize / kClockFrameBytes))) *
                       kClockFrameBytes);
}

void ClockSoundMix::renderBuffer(uint64_t keep) {
    keep_ = keep;
    if (deviceIsOpen()) {
        // Each buffer counts as played once the next one is filled, as a
        // device's two buffers take turns.
        fillBuffer(index_, 0);
        setBufferPlayTime(index_, 1);
        index_ ^= 1;
    } else if (wav_.isOpen()) {
        wav_.write(nullptr, size_t(keep) * kClockFrameBytes);
    }
    rendered_ += keep;
    sweep();
}

void ClockSoundMix::renderUntil(double ms) {
    const uint64_t due = framesAt(ms);
    while (rendered_ + kClockBufferFrames <= due) renderBuffer(kClockBufferFrames);
    // Content that ends the process leaves a file whose header counts what
    // was written.
    if (wav_.isOpen()) wav_.sync();
}

bool ClockSoundMix::finish(double ms) {
    renderUntil(ms);
    const uint64_t due = framesAt(ms);
    if (due > rendered_) renderBuffer(due - rendered_);
    return !wav_.isOpen() || wav_.close();
}

} // namespace player
