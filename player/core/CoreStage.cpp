// The player's stage display list, its action queues and the action step.
#include <algorithm>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/MouseInput.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/StageContentList.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace player {

namespace {
// The character record of the stage's root node.
constexpr uint16_t kStageCharacterId = 0xFFF5;
} // namespace

void CorePlayer::createStage() {
    actionQueues_ = std::make_unique<ActionQueues>(legacy().collector());
    // The list is a managed object; the player holds it through this root
    // and frees it at shutdown.
    stageRoot_ = std::make_unique<HXgc::GCRoot>(legacy().collector(), &stage_, uint32_t(sizeof(stage_)));
    auto* character = new CharacterRecord();
    character->id = kStageCharacterId;
    character->kind = kTimelineRootChar;
    DisplayList* list = DisplayList::create(legacy().collector(), &displayHost_, character);
    if (!list) {
        delete character;
        return;
    }
    list->actionList = actionQueues_->actionList;
    list->deferredActionList = actionQueues_->deferredActionList;
    madeLists_.setStageDisplayList(list);
    stageContent_ = std::make_unique<StageContentList>(list);
    if (rootMovie_) rootMovie_->setDisplayList(stageContent_.get());
}

// The stage object and the object of the root node (the same one, when
// script made the stage) may outlive the list and the root freed below: a
// script reference or the stack holds them. They forget both first, and the
// list gives back its count on its stage.
void CorePlayer::forgetStageObjects(DisplayList* list, SObject* root) {
    auto* stage = qvmplus::EventDispatcherObject::ofNodeObject(list->stageObject);
    if (stage) stage->forgetDisplayNode();
    list->setStageObject(nullptr);
    auto* object = root ? dynamic_cast<qvmplus::EventDispatcherObject*>(
                              static_cast<qvmplus::ScriptObject*>(root->getScriptObject()))
                        : nullptr;
    if (object && object != stage && object->displayNode() == root) object->forgetDisplayNode();
}

void CorePlayer::freeDisplayList(DisplayList* list) {
    // The view still showing the list (a window left open at the player's
    // end) lets go of it and of what it made for it, while the player is
    // here: the view is the collector's and may be finalized long after.
    if (auto* view = dynamic_cast<View*>(list->view)) view->detach();
    // The nodes go with the list, while the player they call is here.
    SObject* root = list->root();
    removeStageChildren(list);
    forgetStageObjects(list, root);
    list->~DisplayList();
    legacy().collector()->free(list);
    if (root) {
        root->~SObject();
        legacy().collector()->free(root);
    }
}

PlayerDisplayLists::PrivateDisplayList::PrivateDisplayList() = default;
PlayerDisplayLists::PrivateDisplayList::~PrivateDisplayList() = default;

std::unique_ptr<PlayerDisplayLists::PrivateDisplayList> PlayerDisplayLists::createPrivateDisplayList() {
    auto made = std::make_unique<PrivateDisplayList>();
    made->root = std::make_unique<HXgc::GCRoot>(player_.legacy().collector(), &made->list,
                                                uint32_t(sizeof(made->list)));
    auto* character = new CharacterRecord();
    character->id = kStageCharacterId;
    character->kind = kTimelineRootChar;
    made->list = DisplayList::create(player_.legacy().collector(), &player_.displayHost_, character);
    if (!made->list) {
        delete character;
        return nullptr;
    }
    if (player_.actionQueues_) {
        made->list->actionList = player_.actionQueues_->actionList;
        made->list->deferredActionList = player_.actionQueues_->deferredActionList;
    }
    made->content = std::make_unique<StageContentList>(made->list);
    return made;
}

void PlayerDisplayLists::destroyPrivateDisplayList(std::unique_ptr<PrivateDisplayList> made) {
    if (!made) return;
    made->content.reset();
    if (DisplayList* list = made->list) {
        made->list = nullptr;
        player_.freeDisplayList(list);
    }
    made->root.reset();
}

DisplayList* PlayerDisplayLists::createWindowDisplayList() {
    if (!player_.stage_) return nullptr;
    std::unique_ptr<PrivateDisplayList> made = createPrivateDisplayList();
    if (!made) return nullptr;
    DisplayList* list = made->list;
    player_.displayLists_.add(list);
    windowLists_.push_back(std::move(made));
    return list;
}

void PlayerDisplayLists::destroyWindowDisplayLists() {
    while (!windowLists_.empty()) destroyWindowDisplayList(windowLists_.back()->list);
}

void PlayerDisplayLists::removeDisplayList(DisplayList* list) {
    if (!list) return;
    player_.displayLists_.remove(list);
    if (MouseTargets* targets = player_.mouseInput_.targetsIfMade())
        if (targets->lastInputList.get() == list) targets->lastInputList = nullptr;
    if (player_.currentWindow_) {
        View* view = player_.currentWindow_->view.get();
        if (view && (view->displayList() == list || view == list->view)) player_.currentWindow_ = nullptr;
    }
    // Nothing of the list keeps the focus; its tree is unbound when it is
    // freed.
    list->keyFocus = nullptr;
    list->textFocus = nullptr;
    list->savedTabFocus = nullptr;
    list->focusRectNode = nullptr;
}

void PlayerDisplayLists::destroyWindowDisplayList(DisplayList* list) {
    for (auto it = windowLists_.begin(); it != windowLists_.end(); ++it) {
        if ((*it)->list != list) continue;
        std::unique_ptr<PrivateDisplayList> made = std::move(*it);
        windowLists_.erase(it);
        removeDisplayList(list);
        destroyPrivateDisplayList(std::move(made));
        return;
    }
}

void CorePlayer::destroyStage() {
    // The later windows' lists first, while the stage's queues are there.
    madeLists_.destroyWindowDisplayLists();
    // The root movie forgets the list before it goes: its reset reaches it.
    if (rootMovie_) rootMovie_->setDisplayList(nullptr);
    stageContent_.reset();
    if (DisplayList* list = stage_) {
        madeLists_.setStageDisplayList(nullptr);
        freeDisplayList(list);
    }
    stageRoot_.reset();
    actionQueues_.reset();
    // Removed nodes still ask the player when they are finalized: they are
    // collected now, while it is here.
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (heap && heap->status() != HXgc::kMemAbort) legacy().collector()->collect(true, true);
}

void CorePlayer::takeNativeViewsOffStages() {
    if (!vmCore_) return;
    // One host at a time, found again each time: a host leaving runs
    // script, which may change any stage's children. A host still on its
    // stage stays reachable from it until it is asked.
    std::vector<const void*> asked;
    for (;;) {
        qvmplus::EventDispatcherObject* next = nullptr;
        CoreListIterator lists;
        lists.init(&displayLists_, true);
        while (!next) {
            DisplayList* list = lists.next();
            if (!list) break;
            SObject* stage = list->root();
            for (SObject* child = stage ? stage->firstChild : nullptr; child && !next;
                 child = child->nextSibling) {
                auto* host = qvmplus::EventDispatcherObject::ofNodeObject(child->getScriptObject());
                if (host && host->isNativeViewHost() &&
                    std::find(asked.begin(), asked.end(), host) == asked.end())
                    next = host;
            }
        }
        if (!next) return;
        asked.push_back(next);
        next->leaveStageForShutdown();
    }
}

void PlayerDisplayHost::purgeFromActionQueues(DisplayTimeline* timeline) {
    if (player_.actionQueues_)
        player_.actionQueues_->forgetTimeline(timeline, &player_.timelineRegistry_);
    else
        player_.timelineRegistry_.remove(timeline);
}

void CorePlayer::deleteTimeline(DisplayTimeline* timeline) {
    displayHost_.purgeFromActionQueues(timeline);
}

void PlayerDisplayHost::releaseMovieTimeline(DisplayTimeline* timeline) {
    if (!timeline) return;
    purgeFromActionQueues(timeline);
    if (auto* thread = dynamic_cast<ScriptThread*>(timeline))
        player_.frameTick().state().frameTimelines.remove(thread);
}

void PlayerLegacy::runPendingActions() {
    if (!player_.actionQueues_) return;
    // This step lets go of every clip kept for its unload handlers so far.
    unloadPending_ = 0;
    {
        // The queued actions run as one script under the time limit.
        ScriptDeadlineScope deadline(dynamic_cast<PlayerQvmCore*>(player_.vmCore_));
        player_.actionQueues_->actionStep(player_.displayHost_.actionsHook());
    }
    CoreListIterator lists;
    lists.init(&player_.displayLists_, true);
    while (DisplayList* list = lists.next()) list->destroyUnloadedClips();
}

// ---- What the display list asks about removals and render records

void PlayerLegacy::runPendingUnloads() {
    if (unloadPending_) runPendingActions();
}

bool PlayerDisplayHost::frameScriptsQueued() const {
    const auto* core = dynamic_cast<const PlayerQvmCore*>(player_.vmCore_);
    return core && core->holdsQueuedNodes();
}

int32_t PlayerDisplayHost::scriptObjectReferences(void* object) const {
    if (!object || !HXgc::GC::isCountedObject(object)) return 1;
    return int32_t(HXgc::RCObject::compositeOf(object) & HXgc::RCObject::kCountMask);
}

int32_t CorePlayer::renderMode() const {
    // The descriptor's initial window settles it when the first view is
    // made (its depth-and-stencil request needs the platform then); before
    // that the mode the player was made with stands.
    return int32_t(views_.storedRenderMode());
}

} // namespace player
