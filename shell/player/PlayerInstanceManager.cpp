#include "shell/player/PlayerInstanceManager.h"

#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/foundation/PlayerTrace.h"

namespace ctshell {

using player::CorePlayer;
using player::kTraceLifeEvents;
using player::traceLog;

// The content's net streams are told whether the player is visible (embedded
// video reads the player's hidden state as it decodes). The drawing caches
// of the display nodes stay: the display floor rebuilds a node's edges only
// when the node is invalidated, so freeing them here would leave nodes
// undrawn.

void PlayerInstanceManager::wentOffscreen(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (life.isOffscreen()) return;
    player->tracing().recordMetric(".visible", 0);
    traceLog(kTraceLifeEvents, "Player offscreen [%s]\r\n", life.rootUrlTail().c_str());
    life.setOffscreen(true);
    if (life.soundCount() == 0 || life.throttleRequested()) life.throttle();
    life.setContentVisible(false);
    life.updateGlobalsPowerState();
}

void PlayerInstanceManager::cameOnscreen(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (!life.isOffscreen()) return;
    player->tracing().recordMetric(".visible", 1);
    traceLog(kTraceLifeEvents, "Player back onscreen [%s]\r\n", life.rootUrlTail().c_str());
    life.setOffscreen(false);
    life.unthrottle();
    life.setContentVisible(true);
}

void PlayerInstanceManager::backgrounded(CorePlayer* player) {
    setInBackground(player, true);
}

void PlayerInstanceManager::foregrounded(CorePlayer* player) {
    setInBackground(player, false);
}

void PlayerInstanceManager::setInBackground(CorePlayer* player, bool background) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (life.isInBackground() != background) {
        player->tracing().recordMetric(".foreground", background ? 0 : 1);
        traceLog(kTraceLifeEvents,
                 background ? "Player in background [%s]\r\n" : "Player in foreground [%s]\r\n",
                 life.rootUrlTail().c_str());
        life.setInBackground(background);
        background ? applyPauseRule(player) : applyResumeRule(player);
    }
    life.updateGlobalsPowerState();
}

void PlayerInstanceManager::forcedPause(CorePlayer* player) {
    // A full-screen stage is left first.
    if (player::View* view = player::PlayerViews::viewOf(player->stageDisplayList());
        view && view->isFullScreen())
        view->setFullScreen(false, false);
    setForcedPause(player, true);
}

void PlayerInstanceManager::forcedResume(CorePlayer* player) {
    setForcedPause(player, false);
}

void PlayerInstanceManager::setForcedPause(CorePlayer* player, bool paused) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (life.isForcedPause() != paused) {
        traceLog(kTraceLifeEvents,
                 paused ? "Player forced to pause [%s]\r\n" : "Player forced to resume [%s]\r\n",
                 life.rootUrlTail().c_str());
        life.setForcedPause(paused);
        paused ? applyPauseRule(player) : applyResumeRule(player);
    }
    life.updateGlobalsPowerState();
}

void PlayerInstanceManager::pauseEvent(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (!life.isPaused()) {
        traceLog(kTraceLifeEvents, "Player kEventPlayerPause event [%s]\r\n", life.rootUrlTail().c_str());
        life.setContentVisible(false);
        life.pause();
    }
    life.updateGlobalsPowerState();
}

void PlayerInstanceManager::resumeEvent(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (life.isPaused()) {
        traceLog(kTraceLifeEvents, "Player kEventPlayerResume event [%s] non selective \r\n",
                 life.rootUrlTail().c_str());
        applyResumeRule(player);
    }
    life.updateGlobalsPowerState();
}

// Only a move to the background and a forced pause apply it, each after
// setting its own mark, so an off-screen player is never paused here on its
// own: going off screen throttles it.
void PlayerInstanceManager::applyPauseRule(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if ((life.isForcedPause() || life.isInBackground()) && !life.isPaused()) {
        life.setContentVisible(false);
        life.pause();
    }
}

void PlayerInstanceManager::applyResumeRule(CorePlayer* player) {
    player::PlayerLifecycle& life = player->lifecycle();
    if (!life.isForcedPause() && !life.isInBackground() && life.isPaused()) {
        life.setContentVisible(true);
        life.resume();
    }
}

} // namespace ctshell
