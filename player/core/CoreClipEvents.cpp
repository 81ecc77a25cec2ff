// The player's side of legacy clip events: the registry of placed clips'
// timelines, the lists their blocks are queued on, the broadcast of mouse
// and key events to every clip, and the class a placed clip takes.
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/CorePlayer.h"
#include "player/display/ActionList.h"
#include "player/legacy/DisplayScriptObject.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"

#include <unordered_map>

namespace player {

void PlayerContentHost::timelineMade(ScriptThread* timeline) {
    if (timeline && !player_.timelineRegistry_.contains(timeline)) player_.timelineRegistry_.add(timeline);
}

struct CorePlayer::InitObjects : HXgc::GCRoot {
    explicit InitObjects(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
    ~InitObjects() override {
        for (auto& [timeline, object] : pending) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    }
    bool gcTrace(HXgc::GC* gc, size_t) override {
        for (auto& [timeline, object] : pending) gc->tracePointer(object);
        return false;
    }
    // Takes the object the timeline waits with (null when none).
    ScriptObject* take(ScriptThread* timeline) {
        auto it = pending.find(timeline);
        if (it == pending.end()) return nullptr;
        ScriptObject* object = it->second;
        pending.erase(it);
        return object;
    }
    std::unordered_map<ScriptThread*, ScriptObject*> pending;
};

void CorePlayer::InitObjectsDeleter::operator()(InitObjects* objects) const {
    delete objects;
}

void PlayerContentHost::keepInitObject(ScriptThread* timeline, void* initObject) {
    auto* object = static_cast<ScriptObject*>(initObject);
    if (!timeline || !object || !player_.legacy().canScriptAccess(object)) return;
    if (!player_.initObjects_)
        player_.initObjects_.reset(new CorePlayer::InitObjects(player_.legacy().collector()));
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    if (ScriptObject* earlier = player_.initObjects_->take(timeline))
        ScriptAtom::release(ScriptAtom::fromObjectPointer(earlier));
    player_.initObjects_->pending[timeline] = object;
}

void CorePlayer::applyInitialValues(ScriptThread* timeline) {
    ScriptObject* values = initObjects_ ? initObjects_->take(timeline) : nullptr;
    if (!values) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(values));
    ScriptAtom::release(ScriptAtom::fromObjectPointer(values));
    LegacyDisplayView* view = legacy().displayView();
    auto* target = view ? dynamic_cast<DisplayScriptObject*>(view->objectOf(timeline)) : nullptr;
    if (target) applyInitObject(target, values);
}

void PlayerContentHost::forgetThread(ScriptThread* timeline) {
    if (player_.initObjects_)
        if (ScriptObject* values = player_.initObjects_->take(timeline))
            ScriptAtom::release(ScriptAtom::fromObjectPointer(values));
    if (player_.legacyView_) player_.legacyView_->forget(timeline);
    // A timeline that goes leaves nothing pointing at it.
    if (player_.actionQueues_)
        player_.actionQueues_->forgetTimeline(timeline, &player_.timelineRegistry_);
    else
        player_.timelineRegistry_.remove(timeline);
}

uint32_t PlayerContentHost::legacyEventMask(void* legacyObject) {
    return legacyObject ? static_cast<ScriptObject*>(legacyObject)->eventHandlerMask() : 0;
}

void PlayerContentHost::forgetForNewContent(ScriptThread* timeline) {
    const bool registered = player_.timelineRegistry_.contains(timeline);
    forgetThread(timeline);
    if (registered) timelineMade(timeline);
}

void PlayerContentHost::initPlacedClip(ScriptThread* timeline) {
    if (player_.shutDown_ == 0) player_.legacy().initPlacedObject(timeline);
}

void PlayerContentHost::queueAction(ActionQueue queue, const uint8_t* code, int32_t fileOffset,
                                    ScriptThread* timeline, int32_t event, int32_t length,
                                    SecurityContext* context) {
    if (!player_.actionQueues_) return;
    ActionList* list = queue == kInitActions       ? player_.actionQueues_->initActionList
                       : queue == kDeferredActions ? player_.actionQueues_->deferredActionList
                                                   : player_.actionQueues_->actionList;
    if (!list) return;
    if (!context && timeline && timeline->owner()) context = timeline->owner()->securityContext();
    list->queueAction(&player_.displayHost(), code, fileOffset, timeline, event, context, nullptr, length);
}

bool CorePlayer::broadcastClipEvent(uint32_t eventType, bool runNow, int32_t keyCode) {
    bool handled = false;
    {
        NewScriptThreadListIterator timelines(timelineRegistry_);
        while (DisplayTimeline* timeline = timelines.next())
            handled = timeline->deliverClipEvent(eventType, keyCode) || handled;
    }
    if (handled && runNow) {
        legacy().runPendingActions();
        frameTick_.doPlay(0);
        finishUpdateAfterEvent();
    }
    return handled;
}

} // namespace player
