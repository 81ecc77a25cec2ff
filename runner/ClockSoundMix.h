// The mixer of a headless player: its device plays nothing and keeps the
// player's virtual clock. Each render brings the output up to a time on
// that clock in 1,024-frame buffers of 16-bit stereo at 44,100 Hz; the
// frames rendered go to a WAV file when one is open. Under the device
// shell it also keeps the shell's audio session as the device's mixer does:
// initialised when the device opens, the category following the content's
// playback mode and the loudspeaker setting.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audiotoolbox/WavFile.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/SoundMix.h"

namespace player {

class ClockSoundMix : public SoundMix {
public:
    static constexpr uint32_t kRate = 44100;

    ClockSoundMix();
    ~ClockSoundMix() override;

    // Writes every frame rendered from now on to path; false when the file
    // cannot be made.
    bool openWav(const std::string& path);
    // Renders whole buffers while they begin at or before ms (the one that
    // plays at ms is filled, as a device's is), sweeps the channels that
    // ended, writes the frames up to ms to the WAV file and brings its
    // header up to date.
    void renderUntil(double ms);
    // Renders and writes the frames up to ms (the file ends there, within
    // a buffer) and closes the WAV file; false when it could not be written
    // whole.
    bool finish(double ms);
    // The playback mode and the loudspeaker setting go to the installed
    // audio session from now on.
    void useAudioSession() { usesSession_ = true; }

    void setSpeakerphoneForVoice(bool on) override;
    void applyAudioPlaybackMode() override;
    bool deviceOpen(int) override;
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override;
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* record) override;

private:
    // The sound frames that play in the first ms of the clock.
    static uint64_t framesAt(double ms) { return ms > 0 ? uint64_t(std::llround(ms * kRate / 1000)) : 0; }
    // One buffer, kept for the file until its time has come.
    void renderBuffer();
    // Writes the rendered frames before due to the file.
    void writeUntil(uint64_t due);

    PlatformCriticalSection lock_;
    hostaudio::WavFile wav_;
    bool open_ = false;
    bool usesSession_ = false;
    int index_ = 0;
    uint64_t rendered_ = 0;
    uint64_t written_ = 0;
    // Frames rendered ahead of the clock, not yet in the file.
    std::vector<uint8_t> unwritten_;
};

} // namespace player
