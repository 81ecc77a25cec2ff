#include "api/media/PlayerSoundHost.h"

#include "api/media/LegacySoundNatives.h"
#include "api/media/PlayerSoundLoad.h"
#include "api/media/SoundChannelObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

// The legacy Sound row, filled before any player exists.
[[maybe_unused]] const bool kLegacySoundRowFilled = legacySoundNativesRegistered();

} // namespace

PlayerSoundHost::PlayerSoundHost(CorePlayer* player, SoundMix* mix) : player_(player), mix_(mix) {
    setSoundHost(player_, this);
    player_->frameTick().setSoundCompletionRunner(this);
    // Timeline sounds play through the same mixer, as this player's.
    player_->sounds().setTimelineSound(mix_, this);
}

PlayerSoundHost::~PlayerSoundHost() {
    // The mixer must not call back into a host that is gone.
    stopSounds();
    if (player_ && soundHostOf(player_) == this) setSoundHost(player_, nullptr);
}

void PlayerSoundHost::abandonLoads() {
    const std::vector<PlayerSoundLoad*> loads = *loads_;
    for (PlayerSoundLoad* load : loads) load->abandon();
}

void PlayerSoundHost::stopSounds() {
    abandonLoads();
    if (player_ && player_->frameTick().soundCompletionRunner() == this)
        player_->frameTick().setSoundCompletionRunner(nullptr);
    if (player_ && player_->sounds().mixerPlayer() == this)
        player_->sounds().setTimelineSound(nullptr, nullptr);
    stopChannels();
}

void PlayerSoundHost::stopChannels() {
    if (mix_) mix_->stopPlayer(this);
    for (MixerChannel* c : takeCompleted()) c->release();
}

std::vector<MixerChannel*> PlayerSoundHost::takeCompleted() {
    std::vector<MixerChannel*> done;
    if (!mix_) return done;
    CriticalSectionGuard guard(mix_->lock());
    done.swap(completed_);
    return done;
}

int32_t PlayerSoundHost::rootContentVersion() {
    ScriptPlayer* root = player_->rootPlayer();
    return root ? root->contentVersion() : 0;
}

int32_t PlayerSoundHost::classifySoundUrl(const std::string& url, SecurityContext* caller) {
    return player_->urlChecks().classifyUrl(url, caller, PlayerUrlChecks::kUrlKindLoad);
}

std::unique_ptr<SoundStreamLoader> PlayerSoundHost::startSoundLoad(qvmplus::SoundObject* sound,
                                                                   const std::string& url,
                                                                   ScriptLoadRequest* request,
                                                                   bool checkPolicyFile) {
    if (!player_ || !sound) return nullptr;
    auto load = std::make_unique<PlayerSoundLoad>(player_, sound, sound->requestingContext(), loads_);
    if (!load->start(url, request, checkPolicyFile)) return nullptr;
    return load;
}

SecurityContext* PlayerSoundHost::contextForSoundUrl(const std::string& url) {
    if (!player_ || url.empty()) return nullptr;
    return player_->settings().contextForUrlOrCreate(UrlResolution(url), player_->application().apiLevel());
}

bool PlayerSoundHost::closing() {
    return player_->closing();
}

int32_t PlayerSoundHost::soundBufferTime() {
    return int32_t(player_->legacy().soundBufferTime());
}

void PlayerSoundHost::setSoundBufferTime(int32_t value) {
    player_->sounds().setBufferTime(value);
}

SecurityContext* PlayerSoundHost::stageOwnerContext() {
    ScriptPlayer* root = player_->rootPlayer();
    return root ? root->securityContext() : nullptr;
}

int32_t PlayerSoundHost::soundTimeMs() const {
    return int32_t(player_->clockMs());
}

bool PlayerSoundHost::soundAccessAllowed(const void* from, const void* owner) const {
    // The mixer keeps the contexts opaque; they are the player's.
    return SecurityContext::canAccess(static_cast<SecurityContext*>(const_cast<void*>(from)),
                                      static_cast<SecurityContext*>(const_cast<void*>(owner)), 1);
}

const void* PlayerSoundHost::ownSoundContext(const void* content) const {
    const auto* file = static_cast<const ScriptPlayer*>(content);
    SecurityContext* context = file ? file->securityContext() : nullptr;
    if (!context || !player_) return nullptr;
    // A level that has not read its header yet runs in its caller's context.
    for (const ScriptPlayer* other : player_->contentHost().loadedMovies())
        if (other != file && other->securityContext() == context) return nullptr;
    return context;
}

void PlayerSoundHost::serviceChannels() {
    if (!mix_) return;
    mix_->serviceChannels(this);
    mix_->closeIfIdle();
    reportSoundCount();
}

void PlayerSoundHost::soundActive() {
    std::lock_guard<std::mutex> g(countLock_);
    countChanges_.push_back(1);
}

void PlayerSoundHost::soundStopped() {
    std::lock_guard<std::mutex> g(countLock_);
    countChanges_.push_back(0);
}

bool PlayerSoundHost::soundPaused() const {
    return player_ && player_->sounds().paused();
}

void PlayerSoundHost::reportSoundCount() {
    std::vector<int32_t> changes;
    {
        std::lock_guard<std::mutex> g(countLock_);
        changes.swap(countChanges_);
    }
    if (!player_) return;
    for (int32_t direction : changes) player_->lifecycle().soundCountChanged(direction);
}

void PlayerSoundHost::runSoundCompletions(CorePlayer&) {
    reportSoundCount();
    // A listener may start sounds that end at once: those wait for the next
    // run.
    for (MixerChannel* c : takeCompleted()) qvmplus::SoundChannelObject::completeMixerChannel(c);
}

} // namespace player
