#include "player/media/MicrophoneManager.h"

#include "player/media/IOSMicrophone.h"
#include "player/media/SoundMix.h"
#include "player/media/SpeakerManager.h"

namespace player {

bool MicrophoneManager::speakersBusy() {
    if (mixer_ && mixer_->deviceIsOpen()) return true;
    return speakers_ && !speakers_->allIdle();
}

PlatformMicrophone* IOSMicrophoneManager::createInput(CoreMicrophone* device) {
    return new IOSMicrophone(device);
}

} // namespace player
