#include "shell/player/PlayerInstanceManager.h"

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
    if (player->isOffscreen()) return;
    player->recordMetric(".visible", 0);
    traceLog(kTraceLifeEvents, "Player offscreen [%s]\r\n", player->rootUrlTail().c_str());
    player->setOffscreen(true);
    if (player->soundCount() == 0 || player->throttleRequested()) player->throttle();
    player->setContentVisible(false);
    player->updateGlobalsPowerState();
}

void PlayerInstanceManager::cameOnscreen(CorePlayer* player) {
    if (!player->isOffscreen()) return;
    player->recordMetric(".visible", 1);
    traceLog(kTraceLifeEvents, "Player back onscreen [%s]\r\n", player->rootUrlTail().c_str());
    player->setOffscreen(false);
    player->unthrottle();
    player->setContentVisible(true);
}

void PlayerInstanceManager::backgrounded(CorePlayer* player) {
    setInBackground(player, true);
}

void PlayerInstanceManager::foregrounded(CorePlayer* player) {
    setInBackground(player, false);
}

void PlayerInstanceManager::setInBackground(CorePlayer* player, bool background) {
    if (player->isInBackground() != background) {
        player->recordMetric(".foreground", background ? 0 : 1);
        traceLog(kTraceLifeEvents,
                 background ? "Player in background [%s]\r\n" : "Player in foreground [%s]\r\n",
                 player->rootUrlTail().c_str());
        player->setInBackground(background);
        background ? applyPauseRule(player) : applyResumeRule(player);
    }
    player->updateGlobalsPowerState();
}

void PlayerInstanceManager::forcedPause(CorePlayer* player) {
    // A full-screen stage is left first.
    if (player::View* view = CorePlayer::viewOf(player->mainDisplayList()); view && view->isFullScreen())
        view->setFullScreen(false, false);
    setForcedPause(player, true);
}

void PlayerInstanceManager::forcedResume(CorePlayer* player) {
    setForcedPause(player, false);
}

void PlayerInstanceManager::setForcedPause(CorePlayer* player, bool paused) {
    if (player->isForcedPause() != paused) {
        traceLog(kTraceLifeEvents,
                 paused ? "Player forced to pause [%s]\r\n" : "Player forced to resume [%s]\r\n",
                 player->rootUrlTail().c_str());
        player->setForcedPause(paused);
        paused ? applyPauseRule(player) : applyResumeRule(player);
    }
    player->updateGlobalsPowerState();
}

void PlayerInstanceManager::pauseEvent(CorePlayer* player) {
    if (!player->isPaused()) {
        traceLog(kTraceLifeEvents, "Player kEventPlayerPause event [%s]\r\n", player->rootUrlTail().c_str());
        player->setContentVisible(false);
        player->pause();
    }
    player->updateGlobalsPowerState();
}

void PlayerInstanceManager::resumeEvent(CorePlayer* player) {
    if (player->isPaused()) {
        traceLog(kTraceLifeEvents, "Player kEventPlayerResume event [%s] non selective \r\n",
                 player->rootUrlTail().c_str());
        applyResumeRule(player);
    }
    player->updateGlobalsPowerState();
}

// Only a move to the background and a forced pause apply it, each after
// setting its own mark, so an off-screen player is never paused here on its
// own: going off screen throttles it.
void PlayerInstanceManager::applyPauseRule(CorePlayer* player) {
    if ((player->isForcedPause() || player->isInBackground()) && !player->isPaused()) {
        player->setContentVisible(false);
        player->pause();
    }
}

void PlayerInstanceManager::applyResumeRule(CorePlayer* player) {
    if (!player->isForcedPause() && !player->isInBackground() && player->isPaused()) {
        player->setContentVisible(true);
        player->resume();
    }
}

} // namespace ctshell
