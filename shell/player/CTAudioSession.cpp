#include "shell/player/CTAudioSession.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "host/audiotoolbox/AudioSession.h"

namespace ctshell {

using namespace hostaudio;

namespace {

// The session's callbacks carry no module: the one that initialised it.
std::atomic<CTAudioSession*> sessionOwner{nullptr};

void interruptionCallback(void*, uint32_t state) {
    if (CTAudioSession* owner = sessionOwner.load(std::memory_order_acquire)) owner->interrupted(state);
}

void routeChangeCallback(void* clientData, uint32_t property, uint32_t dataSize, const void* data) {
    if (property != kAudioSessionProperty_AudioRouteChange || !clientData || !data ||
        dataSize != sizeof(AudioSessionRouteChange))
        return;
    static_cast<CTAudioSession*>(clientData)
        ->routeChanged(static_cast<const AudioSessionRouteChange*>(data)->reason);
}

OSStatus setValue(uint32_t property, uint32_t value) {
    return AudioSessionSetProperty(property, sizeof value, &value);
}

} // namespace

CTAudioSession::~CTAudioSession() {
    CTAudioSession* self = this;
    sessionOwner.compare_exchange_strong(self, nullptr);
    if (&player::AudioSessionService::current() == this) player::AudioSessionService::install(nullptr);
}

CTAudioSession& CTAudioSession::shared() {
    static CTAudioSession* module = [] {
        auto* made = new CTAudioSession;
        player::AudioSessionService::install(made);
        return made;
    }();
    return *module;
}

void CTAudioSession::initAudioSession() {
    if (audioSessionInitialised_) return;
    sessionOwner.store(this, std::memory_order_release);
    const OSStatus status = AudioSessionInitialize(nullptr, nullptr, interruptionCallback, nullptr);
    if (status != kAudioNoError && status != kAudioSessionErrAlreadyInitialized) return;
    audioSessionInitialised_ = true;
    headphonesPlugged_ = isHeadphoneRoute();
    setAudioCategory(kAudioSessionCategory_MediaPlayback);
}

bool CTAudioSession::isHeadphoneRoute() {
    static const char* const kHeadphoneRoutes[] = {
        "Headset", "HeadsetBT", "Headphone", "HeadphonesBT", "HeadphonesAndMicrophone", "HeadsetInOut"};
    std::string route;
    if (AudioSessionCopyRoute(&route) != kAudioNoError || route.empty()) return false;
    return std::any_of(std::begin(kHeadphoneRoutes), std::end(kHeadphoneRoutes),
                       [&](const char* name) { return route == name; });
}

int32_t CTAudioSession::setAudioCategory(uint32_t category) {
    if (activeMicrophones() < 1) {
        if (OSStatus status = setValue(kAudioSessionProperty_AudioCategory, category)) return status;
        if (category == kAudioSessionCategory_MediaPlayback ||
            category == kAudioSessionCategory_PlayAndRecord) {
            if (OSStatus status = setValue(kAudioSessionProperty_OverrideCategoryMixWithOthers, 1))
                return status;
        }
        if (category == kAudioSessionCategory_PlayAndRecord) {
            if (OSStatus status = setValue(kAudioSessionProperty_OverrideCategoryEnableBluetoothInput, 1))
                return status;
        }
    }
    updateSpeakerRoute();
    return 0;
}

int32_t CTAudioSession::updateSpeakerRoute() {
    uint32_t current = 0, size = sizeof current;
    const OSStatus read = AudioSessionGetProperty(kAudioSessionProperty_OverrideAudioRoute, &size, &current);
    uint32_t wanted;
    switch (audioPlaybackMode_) {
    case kModeMedia:
    case kModeAmbient:
        if (activeMicrophones() < 1) return 0;
        wanted = headphonesPlugged_ ? kAudioSessionOverrideAudioRoute_None
                                    : kAudioSessionOverrideAudioRoute_Speaker;
        break;
    case kModeVoice:
        wanted = useSpeakerForVoice_ ? kAudioSessionOverrideAudioRoute_Speaker
                                     : kAudioSessionOverrideAudioRoute_None;
        break;
    default:
        return read;
    }
    if (read != kAudioNoError || wanted != current)
        return setValue(kAudioSessionProperty_OverrideAudioRoute, wanted);
    return 0;
}

int32_t CTAudioSession::listenForRouteChanges() {
    if (routeListenerAdded_) return 1;
    const OSStatus status =
        AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, routeChangeCallback, this);
    if (status != kAudioNoError) return status;
    routeListenerAdded_ = true;
    return 1;
}

void CTAudioSession::routeChanged(uint32_t reason) {
    if (reason == kAudioSessionRouteChangeReason_NewDeviceAvailable)
        headphonesPlugged_ = true;
    else if (reason == kAudioSessionRouteChangeReason_OldDeviceUnavailable)
        headphonesPlugged_ = false;
    else
        return;
    updateSpeakerRoute();
}

void CTAudioSession::addInterruptionListener(InterruptionListener listener, void* clientData) {
    interruptionListeners_.push_back(std::make_shared<Listener>(listener, clientData));
}

void CTAudioSession::removeInterruptionListener(InterruptionListener listener, void* clientData) {
    auto it = std::find_if(interruptionListeners_.begin(), interruptionListeners_.end(), [&](const auto& l) {
        return l->mListener == listener && l->mClientData == clientData;
    });
    if (it != interruptionListeners_.end()) interruptionListeners_.erase(it);
}

void CTAudioSession::interrupted(uint32_t state) {
    // A listener may remove itself (or another) while it hears the state.
    const std::vector<std::shared_ptr<Listener>> listeners = interruptionListeners_;
    for (const auto& l : listeners) {
        if (std::find(interruptionListeners_.begin(), interruptionListeners_.end(), l) ==
            interruptionListeners_.end())
            continue;
        if (l->mListener) l->mListener(l->mClientData, state);
    }
}

} // namespace ctshell
