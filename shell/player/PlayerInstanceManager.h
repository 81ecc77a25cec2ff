// The shell's policy for a player's life cycle: what the player core does
// when its application goes off screen or comes back, moves to the
// background or returns, is paused or resumed by force, or gets a pause or
// resume request. One per platform globals; every player of the globals
// lists it among its life-cycle listeners. Each notification writes a
// life-cycle trace line naming the root content's file ("Unknown" without
// one) and, while telemetry is active, its metric; all but a return on
// screen (and a repeated going off screen) re-evaluate the process activity
// level.
#pragma once

#include "player/core/PlayerLifecycle.h"

namespace player {
class CTGlobals;
class CorePlayer;
} // namespace player

namespace ctshell {

class PlayerInstanceManager : public player::PlayerLifecycle::EventListener {
public:
    explicit PlayerInstanceManager(player::CTGlobals* globals) : globals_(globals) {}
    player::CTGlobals* globals() const { return globals_; }

    // The eight notifications, in the order of the core's platform events
    // 5 to 13 (9 is the screen's resolution, which the core keeps).
    void backgrounded(player::CorePlayer* player);
    void foregrounded(player::CorePlayer* player);
    void wentOffscreen(player::CorePlayer* player);
    void cameOnscreen(player::CorePlayer* player);
    void forcedPause(player::CorePlayer* player);
    void forcedResume(player::CorePlayer* player);
    void pauseEvent(player::CorePlayer* player);
    void resumeEvent(player::CorePlayer* player);

    void onBackgrounded(player::CorePlayer* player) override { backgrounded(player); }
    void onForegrounded(player::CorePlayer* player) override { foregrounded(player); }
    void onWillResignActive(player::CorePlayer* player) override { wentOffscreen(player); }
    void onDidBecomeActive(player::CorePlayer* player) override { cameOnscreen(player); }
    void onForcedPause(player::CorePlayer* player) override { forcedPause(player); }
    void onForcedResume(player::CorePlayer* player) override { forcedResume(player); }
    void onPause(player::CorePlayer* player) override { pauseEvent(player); }
    void onResume(player::CorePlayer* player) override { resumeEvent(player); }

private:
    // A change of the background or forced-pause state: its metric and
    // trace line, then the pause or resume rule.
    void setInBackground(player::CorePlayer* player, bool background);
    void setForcedPause(player::CorePlayer* player, bool paused);
    // Paused in the background or by force.
    void applyPauseRule(player::CorePlayer* player);
    void applyResumeRule(player::CorePlayer* player);

    player::CTGlobals* globals_;
};

} // namespace ctshell
