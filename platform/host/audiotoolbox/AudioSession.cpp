#include "platform/host/audiotoolbox/AudioSession.h"

#include <mutex>

#include "platform/host/audiotoolbox/AudioInternal.h"
#include "platform/host/audiotoolbox/AudioOutput.h"

namespace hostaudio {

namespace {

std::mutex sessionLock;
bool initialised = false;
bool active = false;
AudioSessionInterruptionListener listener = nullptr;
void* listenerData = nullptr;

void tellListener(uint32_t state) {
    AudioSessionInterruptionListener call;
    void* data;
    {
        std::lock_guard<std::mutex> hold(sessionLock);
        call = listener;
        data = listenerData;
    }
    if (call) call(data, state);
}

} // namespace

OSStatus AudioSessionInitialize(void*, void*, AudioSessionInterruptionListener interruption,
                                void* clientData) {
    std::lock_guard<std::mutex> hold(sessionLock);
    if (initialised) return kAudioSessionErrAlreadyInitialized;
    initialised = true;
    listener = interruption;
    listenerData = clientData;
    return kAudioNoError;
}

OSStatus AudioSessionSetActive(bool on) {
    std::lock_guard<std::mutex> hold(sessionLock);
    active = on;
    return kAudioNoError;
}

bool AudioSessionIsActive() {
    std::lock_guard<std::mutex> hold(sessionLock);
    return active;
}

void beginInterruption() {
    pauseStartedQueues();
    pauseStartedInputQueues();
    {
        std::lock_guard<std::mutex> hold(sessionLock);
        active = false;
    }
    tellListener(kAudioSessionBeginInterruption);
}

void endInterruption() {
    tellListener(kAudioSessionEndInterruption);
}

} // namespace hostaudio
