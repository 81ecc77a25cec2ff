// The frame tick: one tick of the platform's frame timer, the message pump's
// share of it, pacing, the due frames and the once-per-tick work, the
// timing averages and the performance line (CoreFrameTick.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/FrameTick.h"
#include "player/core/PlayerPart.h"

namespace player {

class PlayerFrameTick final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // One tick of the platform's frame timer (checkTime 1: frames wait for
    // their time).
    void doPlay(int32_t checkTime);
    // Whether frames may run in this tick; drains the message queue within
    // a third of the frame interval first.
    bool enterFrameCheck();
    // The message pump of entry points outside the tick.
    void pumpMessagesIfIdle(uint32_t budgetMs);
    // Services the managers and works out the frames due.
    bool serviceNetworkAndPace(int32_t checkTime);
    // Runs the due frames and the once-per-tick work.
    bool advanceFrames();
    void advanceFrameClock();
    void updateDisplaySkipping();
    void accountFrameTime();
    void adaptQuality();
    void dispatchThrottle();
    void runSoundCompletions();
    void startQueuedUrlStreams();
    void updateBoundTextFields();
    void notifyFrameListeners();
    // Anchors the frame clock when the root movie's first frame is ready
    // (once); false when frames are not enabled.
    bool reportMovieStart();
    std::string performanceLine() const;
    // Milliseconds per frame of the root movie.
    double frameInterval() const;
    FrameTickState& state() { return tick_; }
    const FrameTickState& state() const { return tick_; }
    void addFrameListener(FrameListener* listener);
    void removeFrameListener(FrameListener* listener);
    // The listeners, in the order they were added.
    const std::vector<FrameListener*>& frameListeners() const { return frameListeners_; }
    // The sound host that raises the finished sounds' events (null: none).
    void setSoundCompletionRunner(SoundCompletionRunner* runner) { soundCompletions_ = runner; }
    SoundCompletionRunner* soundCompletionRunner() const { return soundCompletions_; }

private:
    FrameTickState tick_;
    std::vector<FrameListener*> frameListeners_;
    SoundCompletionRunner* soundCompletions_ = nullptr;
};

// The frame tick of player, for code that needs nothing else of it.
PlayerFrameTick& frameTickOf(CorePlayer& player);

} // namespace player
