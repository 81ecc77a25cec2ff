// The player's side of legacy clip events: the registry of placed clips'
// timelines, the lists their blocks are queued on, the broadcast of mouse
// and key events to every clip, and the class a placed clip takes.
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/CorePlayer.h"
#include "player/display/ActionList.h"

namespace player {

void CorePlayer::timelineMade(ScriptThread* timeline) {
    if (timeline && !timelineRegistry_.contains(timeline)) timelineRegistry_.add(timeline);
}

void CorePlayer::forgetThread(ScriptThread* timeline) {
    if (legacyView_) legacyView_->forget(timeline);
    // A timeline that goes leaves nothing pointing at it.
    if (actionQueues_)
        actionQueues_->forgetTimeline(timeline, &timelineRegistry_);
    else
        timelineRegistry_.remove(timeline);
}

void CorePlayer::initPlacedClip(ScriptThread* timeline) {
    if (shutDown_ == 0) initPlacedObject(timeline);
}

void CorePlayer::queueAction(ActionQueue queue, const uint8_t* code, int32_t fileOffset,
                             ScriptThread* timeline, int32_t event, int32_t length,
                             SecurityContext* context) {
    if (!actionQueues_) return;
    ActionList* list = queue == kInitActions       ? actionQueues_->initActionList
                       : queue == kDeferredActions ? actionQueues_->deferredActionList
                                                   : actionQueues_->actionList;
    if (!list) return;
    if (!context && timeline && timeline->owner()) context = timeline->owner()->securityContext();
    list->queueAction(this, code, fileOffset, timeline, event, context, nullptr, length);
}

bool CorePlayer::broadcastClipEvent(uint32_t eventType, bool runNow, int32_t keyCode) {
    bool handled = false;
    {
        NewScriptThreadListIterator timelines(timelineRegistry_);
        while (DisplayTimeline* timeline = timelines.next())
            handled = timeline->deliverClipEvent(eventType, keyCode) || handled;
    }
    if (handled && runNow) {
        runPendingActions();
        doPlay(0);
        setUpdateAfterEventRequest(false);
    }
    return handled;
}

} // namespace player
