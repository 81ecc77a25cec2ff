// The player's life cycle: pause, resume and throttling when the application
// leaves the foreground, its view goes off screen or the system asks it to
// stop; the frame timer; the frame-rate cap while video plays; the platform's
// life-cycle events with their listeners (PlayerLifecycle.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/PlayerPart.h"

namespace player {

class StreamDecoderList;

class PlayerLifecycle final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The platform's life-cycle events, by the numbers the platform sends.
    enum class PlatformEvent : int32_t {
        kThrottleRequest = 3,
        kThrottleRelease = 4,
        kBackgrounded = 5,
        kForegrounded = 6,
        kWillResignActive = 7,
        kDidBecomeActive = 8,
        kScreenResolution = 9,
        kForcedPause = 10,
        kForcedResume = 11,
        kPause = 12,
        kResume = 13,
    };
    // What follows the player's life-cycle: one operation for each platform
    // event but the throttle requests and the screen's resolution, each
    // with the player.
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void onBackgrounded(CorePlayer* player) { (void)player; }
        virtual void onForegrounded(CorePlayer* player) { (void)player; }
        virtual void onWillResignActive(CorePlayer* player) { (void)player; }
        virtual void onDidBecomeActive(CorePlayer* player) { (void)player; }
        virtual void onForcedPause(CorePlayer* player) { (void)player; }
        virtual void onForcedResume(CorePlayer* player) { (void)player; }
        virtual void onPause(CorePlayer* player) { (void)player; }
        virtual void onResume(CorePlayer* player) { (void)player; }
    };
    void addEventListener(EventListener* listener);
    void removeEventListener(EventListener* listener);

    // Hidden-state bits: off screen, in the background, a forced pause.
    static constexpr uint32_t kHiddenOffscreen = 1;
    static constexpr uint32_t kHiddenBackground = 2;
    static constexpr uint32_t kHiddenForcedPause = 4;
    bool isOffscreen() const { return (hiddenState_ & kHiddenOffscreen) != 0; }
    void setOffscreen(bool on) { setHiddenBit(kHiddenOffscreen, on); }
    bool isInBackground() const { return (hiddenState_ & kHiddenBackground) != 0; }
    // Going to the background and back also suspends and resumes the
    // polled services.
    void setInBackground(bool on);
    bool isForcedPause() const { return (hiddenState_ & kHiddenForcedPause) != 0; }
    void setForcedPause(bool on) { setHiddenBit(kHiddenForcedPause, on); }
    bool isHidden() const { return hiddenState_ != 0; }
    // The root content's file name for the life-cycle trace lines
    // ("Unknown" without a URL).
    std::string rootUrlTail() const;
    // The process activity level from every player of the globals, handed
    // to the platform's power hook.
    void updateGlobalsPowerState();

    // Pause announces "pause", settles a pending memory release, pauses the
    // sounds and the frame timer and suspends the player's threads (again
    // when paused already); resume undoes it, only when paused.
    void pause();
    void resume();
    bool isPaused() const;
    // The frame timer at 4 frames per second, and back.
    void throttle();
    void unthrottle();
    bool isThrottled() const;
    bool throttleRequested() const;
    // Starts the frame timer with value (at least 1) unless one runs; true
    // when one runs.
    bool startTimer(int32_t value);
    int32_t timerValue() const { return timerValue_; }
    // Stops playback: the timer, the timelines' stream sounds, the sounds;
    // the frame statistics are cleared in every case.
    void stopPlaying();
    bool isPlaying() const { return playing_ != 0; }
    void setPlaying(bool on) { playing_ = on ? 1 : 0; }
    // A platform life-cycle event; a number outside the events is ignored.
    void handlePlatformEvent(PlatformEvent event, const void* data);
    // A hardware video starts (1) or stops (0): while one plays, content
    // above 20 frames per second is capped at 20.
    void videoStarted(int32_t direction);
    // A sound starts (1) or stops (0).
    void soundCountChanged(int32_t direction);
    int32_t videoCount() const { return videoCount_; }
    // A stream says whether it plays (a decoder, not paused). While one
    // does, or the application asks to keep awake, the device is kept
    // awake: the platform's idle timer follows keepsDeviceAwake().
    void setVideoPlaying(bool playing);
    int32_t playingStreams() const { return playingStreams_; }
    // The player's streams, each told when the player asks them to rebuild
    // their decoders; a stream adds itself and takes itself off.
    std::shared_ptr<StreamDecoderList> streamDecoders();
    // Main thread: every stream rebuilds a decoder that may hold resources
    // of the view's display context (before that context goes).
    void refreshStreamDecoders();
    // Tells the content's net streams whether the player is in sight (a
    // hidden stream decodes nothing); embedded video asks the player's
    // hidden state itself when it decodes.
    void setContentVisible(bool visible);
    // The application's keep-awake mode (systemIdleMode).
    void setSystemKeepAwake(bool on) { systemKeepAwake_ = on; }
    bool keepsDeviceAwake() const { return systemKeepAwake_ || playingStreams_ > 0; }
    int32_t soundCount() const { return soundCount_; }
    int32_t frameRateCap() const { return frameRateCap_; }
    double frameStartTime(int32_t which) const { return frameStartTimes_[which & 1]; }
    // The memory release the next pause or stop settles.
    void requestMemoryRelease();
    // The player's network streams are resumed (active) or paused: every
    // stream of every connection, each read no more until resumed.
    void setStreamsActive(bool active);

private:
    void setHiddenBit(uint32_t bit, bool on) {
        hiddenState_ = on ? (hiddenState_ | bit) : (hiddenState_ & ~bit);
    }
    void settleMemoryRelease();
    double rootFrameRate() const;

    uint32_t hiddenState_ = 0;
    uint8_t playing_ = 0;
    uint8_t frameRateCap_ = 0;
    int32_t timerValue_ = 0;
    int32_t videoCount_ = 0;
    int32_t playingStreams_ = 0;
    int32_t soundCount_ = 0;
    // Between setStreamsActive(false) and setStreamsActive(true).
    bool streamsPaused_ = false;
    bool systemKeepAwake_ = false;
    std::shared_ptr<StreamDecoderList> streamDecoders_;
    double frameStartTimes_[2] = {0, 0};
    std::vector<EventListener*> eventListeners_;
};

// The lifecycle of player, for code that needs nothing else of it.
PlayerLifecycle& lifecycleOf(CorePlayer& player);

} // namespace player
