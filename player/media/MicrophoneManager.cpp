#include "player/media/MicrophoneManager.h"

#include "player/media/IOSMicrophone.h"
#include "player/media/SoundMix.h"
#include "player/media/SpeakerManager.h"

namespace player {

bool MicrophoneManager::speakersBusy() {
    SoundMix* mixer = mixer_ ? mixer_() : nullptr;
    if (mixer && mixer->deviceIsOpen()) return true;
    return speakers_ && !speakers_->allIdle();
}

PlatformMicrophone* IOSMicrophoneManager::createInput(CoreMicrophone* device) {
    return new IOSMicrophone(device);
}

} // namespace player
