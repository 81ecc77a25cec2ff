// The process's audio session in the audio stand-in: initialised once with
// an interruption listener, made active or inactive, with the categories
// the sound output chooses from. Interruptions come from the test hooks of
// AudioOutput.h; a real desktop has none.
#pragma once

#include <cstdint>

#include "platform/host/audiotoolbox/AudioQueue.h"

namespace hostaudio {

// Interruption states handed to the listener.
constexpr uint32_t kAudioSessionEndInterruption = 0;
constexpr uint32_t kAudioSessionBeginInterruption = 1;

// The result of a second initialisation.
constexpr OSStatus kAudioSessionErrAlreadyInitialized = OSStatus(fourCharCode("init"));

// Session categories.
constexpr uint32_t kAudioSessionCategory_MediaPlayback = fourCharCode("medi");
constexpr uint32_t kAudioSessionCategory_AmbientSound = fourCharCode("ambi");
constexpr uint32_t kAudioSessionCategory_PlayAndRecord = fourCharCode("plar");

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

// The first call keeps the listener and answers 0; later calls answer
// kAudioSessionErrAlreadyInitialized and change nothing. The run loop
// arguments are accepted for the callers' sake: the listener is called on
// the thread that raises the interruption.
OSStatus AudioSessionInitialize(void* runLoop, void* runLoopMode, AudioSessionInterruptionListener listener,
                                void* clientData);
OSStatus AudioSessionSetActive(bool active);
bool AudioSessionIsActive();

} // namespace hostaudio
