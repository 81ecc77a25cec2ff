// The mixer a run's sounds play through, made by the platform globals'
// factory: on the real clock with an output device (a window, the shell's
// window, qlplay --real-clock) the platform mixer over the audio stand-in's
// SDL output, heard on the speakers; otherwise, and when SDL has no device
// that opens, the clock's mixer, which keeps the frames' time (the virtual
// clock's runs stay the same from run to run). Without a device the run
// plays on without sound and says so once.
#pragma once

#include <cstdio>
#include <string>

namespace player {

class CTGlobals;
class ClockSoundMix;
class PlatformSoundMix;
class SoundMix;

class RunnerSoundMix {
public:
    // Installs the factory on globals and makes the mixer. wantsDevice: the
    // run follows the real clock and its sound is for the speakers; what is
    // said about a missing device goes to err, prefixed by who.
    RunnerSoundMix(CTGlobals* globals, bool wantsDevice, FILE* err, const char* who);
    ~RunnerSoundMix();
    RunnerSoundMix(const RunnerSoundMix&) = delete;
    RunnerSoundMix& operator=(const RunnerSoundMix&) = delete;

    SoundMix* mix() const { return mix_; }
    // One of the two is set.
    ClockSoundMix* clockMix() const { return clock_; }
    PlatformSoundMix* deviceMix() const { return device_; }

    // --wav: the clock's mix, or what the device is given.
    bool openWav(const std::string& path);
    // Brings the clock's mix up to the frames' time in ms (the device's
    // plays by itself).
    void renderUntil(double ms);
    // The rest due by ms, and the WAV file closed; false when it could not
    // be written whole.
    bool finish(double ms);

private:
    SoundMix* mix_ = nullptr;
    ClockSoundMix* clock_ = nullptr;
    PlatformSoundMix* device_ = nullptr;
    bool sdlSink_ = false;
};

} // namespace player
