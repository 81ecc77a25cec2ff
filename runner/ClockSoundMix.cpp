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
    unwritten_.clear();
    written_ = rendered_;
    return wav_.open(path, kRate, 2, 16);
}

void ClockSoundMix::submitBuffer(SoundBufferRecord* record) {
    if (!wav_.isOpen()) return;
    const uint8_t* data = static_cast<const uint8_t*>(record->data);
    unwritten_.insert(unwritten_.end(), data,
                      data + size_t(record->byteSize / kClockFrameBytes) * kClockFrameBytes);
}

void ClockSoundMix::renderBuffer() {
    if (deviceIsOpen()) {
        // Each buffer counts as played once the next one is filled, as a
        // device's two buffers take turns.
        fillBuffer(index_, 0);
        setBufferPlayTime(index_, 1);
        index_ ^= 1;
    } else if (wav_.isOpen()) {
        unwritten_.insert(unwritten_.end(), size_t(kClockBufferFrames) * kClockFrameBytes, uint8_t(0));
    }
    rendered_ += kClockBufferFrames;
    sweep();
}

void ClockSoundMix::writeUntil(uint64_t due) {
    if (!wav_.isOpen() || due <= written_) return;
    const size_t frames = size_t(std::min<uint64_t>(due - written_, unwritten_.size() / kClockFrameBytes));
    wav_.write(unwritten_.data(), frames * kClockFrameBytes);
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + std::ptrdiff_t(frames * kClockFrameBytes));
    written_ += frames;
}

void ClockSoundMix::renderUntil(double ms) {
    const uint64_t due = framesAt(ms);
    // The buffer that plays at ms is filled already, as a device's is: a
    // sound started now is heard from the next one, never before its time.
    while (rendered_ <= due) renderBuffer();
    writeUntil(due);
    // Content that ends the process leaves a file whose header counts what
    // was written.
    if (wav_.isOpen()) wav_.sync();
}

bool ClockSoundMix::finish(double ms) {
    renderUntil(ms);
    return !wav_.isOpen() || wav_.close();
}

} // namespace player
