// The sound host a player installs for its content: the mixer it is given,
// the player as that mixer sees it (on the player's clock), the dispatching
// event sink, the root content's version and stage owner, and the player's
// URL checks. Finished channels wait for the player's next service, which
// raises their "soundComplete" on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/media/SoundEventDispatch.h"
#include "api/media/SoundHost.h"
#include "player/core/FrameTick.h"
#include "player/media/MixerHost.h"

namespace player {

class PlayerSoundLoad;

class PlayerSoundHost : public SoundHost, public MixerPlayer, public SoundCompletionRunner {
public:
    // Installs itself as the player's host and as the runner of its sound
    // completions; mix may be null (no sound).
    PlayerSoundHost(CorePlayer* player, SoundMix* mix);
    // Removes itself from the player. The sound objects of the player's
    // content ask their host for the lock when they are finalized, so the
    // host goes only after the player's last collection.
    ~PlayerSoundHost() override;

    // The player shuts down: its channels stop and the completions still
    // waiting are dropped, none raised (while the player's VM is there, as
    // the channels' script objects are let go); the player's tick no longer
    // asks this host.
    void stopSounds();
    // The player's content was reset: every channel it plays stops and the
    // completions still waiting are dropped, none raised; the host stays
    // the player's for the content that comes next.
    void stopChannels();
    // The player was deleted (the host outlives it, for the sounds its last
    // collection finalizes): the host no longer reaches it.
    void forgetPlayer() {
        abandonLoads();
        player_ = nullptr;
    }
    PlayerSoundHost(const PlayerSoundHost&) = delete;
    PlayerSoundHost& operator=(const PlayerSoundHost&) = delete;

    // ---- SoundHost
    SoundMix* soundMix() override { return mix_; }
    MixerPlayer* mixerPlayer() override { return this; }
    int32_t rootContentVersion() override;
    SoundEventSink* soundEvents() override { return &sink_; }
    int32_t classifySoundUrl(const std::string& url, SecurityContext* caller) override;
    // A load of the player's streams (PlayerSoundLoad).
    std::unique_ptr<SoundStreamLoader> startSoundLoad(qvmplus::SoundObject* sound, const std::string& url,
                                                      ScriptLoadRequest* request,
                                                      bool checkPolicyFile) override;
    // The context of the place a sound comes from.
    SecurityContext* contextForSoundUrl(const std::string& url) override;
    bool closing() override;
    void setGlobalSoundTransform(const SoundXform& xform) override { global_ = xform; }
    // The player's own setting, which the legacy property shares.
    int32_t soundBufferTime() override;
    void setSoundBufferTime(int32_t value) override;
    SecurityContext* stageOwnerContext() override;

    // ---- MixerPlayer
    // A channel added or the device opened, a channel swept or the device
    // closed: the mixer tells under its lock, so the player's count of
    // sounds (which throttles a hidden player that no longer sounds, and
    // lifts the throttle when one starts) hears of it at the next service.
    void soundActive() override;
    void soundStopped() override;
    // The player's sounds are paused (its pause): the mix skips them.
    bool soundPaused() const override;
    SoundXform globalSoundTransform() const override { return global_; }
    // Called by the mixer's sweep, which holds the mixer's lock.
    void queueSoundComplete(MixerChannel* channel) override { completed_.push_back(channel); }
    int32_t soundTimeMs() const override;
    // Whether content of one security context may reach the sounds of
    // another: the same context, or one that may access the other (a
    // refusal is reported).
    bool soundAccessAllowed(const void* from, const void* owner) const override;
    // A content file's context, unless another loaded file runs in it.
    const void* ownSoundContext(const void* content) const override;

    // Main thread, inside the player, once per tick: the deferred starts
    // and transforms of the player's channels (before the mixer renders),
    // then the mixer's idle close.
    void serviceChannels();
    // ---- SoundCompletionRunner: the player's tick raises "soundComplete"
    // for every channel that finished since the last run, in the order
    // they ended.
    void runSoundCompletions(CorePlayer& player) override;

private:
    // The finished channels, taken under the mixer's lock.
    std::vector<MixerChannel*> takeCompleted();
    // Every URL load of the player's sounds stops and lets go of its Sound.
    void abandonLoads();
    // Hands the player the sound starts and stops since the last call, in
    // their order.
    void reportSoundCount();

    CorePlayer* player_;
    SoundMix* mix_;
    // The sounds' URL loads running in the player.
    std::shared_ptr<std::vector<PlayerSoundLoad*>> loads_ = std::make_shared<std::vector<PlayerSoundLoad*>>();
    DispatchingSoundEventSink sink_;
    SoundXform global_;
    std::vector<MixerChannel*> completed_;
    std::mutex countLock_;
    // 1 a sound became active, 0 one stopped.
    std::vector<int32_t> countChanges_;
};

} // namespace player
