// Start-up choices and test hooks of the audio stand-in: which sink the
// output queues play into, the WAV file of the `wav` sink, and the hooks
// that stand in for what a device does on its own (interruptions, a queue
// that will not start, a volume that cannot be read).
#pragma once

#include <string>

#include "host/audiotoolbox/AudioQueue.h"

namespace hostaudio {

enum class OutputSink {
    // Buffers consumed at the format's rate on the host clock, unheard (the
    // headless default; on the virtual clock a run is reproducible).
    Null,
    // The same pacing, with what was played appended to a WAV file.
    Wav,
    // An SDL2 audio device (SDL_AUDIODRIVER picks its driver).
    Sdl,
};

struct OutputConfig {
    OutputSink sink = OutputSink::Null;
    // The WAV file of the Wav sink; made (truncated) when the first queue
    // starts playing into it.
    std::string wavPath;
};

// Whether the SDL sink has a device to play on: SDL's audio starts and a
// device of 16-bit stereo at 44,100 Hz opens (and is closed again). False
// with SDL's reason otherwise (no driver, or none that opens).
bool probeSdlOutput(std::string* reason);

// Chooses the sink for queues made from now on. A WAV file still open is
// finished first.
void configureOutput(const OutputConfig& config);
OutputConfig outputConfig();
// Finishes the WAV file: its header gets the final sizes and it is closed.
// True when a file was open and written completely. Also done at exit.
bool finishOutput();
// Frames written to the WAV file so far.
uint64_t wavFramesWritten();

// ---- Test hooks
// Begins an interruption: every started queue pauses and the session goes
// inactive; then the session's listener hears the beginning. A paused queue
// resumes with AudioQueueStart.
void beginInterruption();
// The session's listener hears the end of the interruption.
void endInterruption();
// The next AudioQueueStart fails with `status` and leaves the queue as it is.
void failNextStart(OSStatus status = kAudioErrCannotStart);
// The next AudioQueueNewOutput fails with `status`.
void failNextNewOutput(OSStatus status = kAudioErrDeviceUnavailable);
// The next volume read fails.
void failNextVolumeRead();
// The volume new queues start with (1 unless set), as the system left it.
void setInitialVolume(float volume);
// kAudioQueueProperty_IsRunning reads 0 while set, whatever the queue does.
void reportNotRunning(bool on);
// Clears every hook (between tests).
void resetTestHooks();

} // namespace hostaudio
