// The frame events of the display lists and the queued-actions pass: the
// script objects of newly shown nodes built in display-tree order, then the
// frame broadcasts around the due frame scripts.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/ScriptAtom.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/RCList.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr int32_t kNotADisplayObjectError = 2022;
constexpr int32_t kEventNameAdded = playerConstant("added");
constexpr int32_t kEventNameAddedToStage = playerConstant("addedToStage");
// The tags of the empty sprite of script-made sprites: one frame.
constexpr uint8_t kEmptySpriteTags[] = {0x40, 0x00, 0x00, 0x00};
// A node collected for ordering while a node list is sorted.
constexpr uint32_t kOrderingMark = 0x10000;

// The content file and timeline a node's script runs in: those of the
// nearest node up the tree that has a timeline.
ScriptThread* timelineAbove(SObject* node) {
    for (SObject* n = node; n; n = n->parent)
        if (auto* timeline = dynamic_cast<ScriptThread*>(n->timeline)) return timeline;
    return nullptr;
}

// The default class of a node without a linked class, by character kind.
const char* defaultClassOfKind(int32_t kind) {
    switch (kind) {
    case 0:
        return "vantel.display:Shape";
    case 2:
        return "vantel.display:SimpleButton";
    case 4:
        return "vantel.text:StaticText";
    case 6:
    case 97:
    case 98:
        return "vantel.display:MovieClip";
    case 7:
        return "vantel.display:MorphShape";
    case 9:
        return "vantel.text:TextField";
    case 10:
        return "vantel.media:Video";
    case 12:
        return "vantel.display:Bitmap";
    default:
        return nullptr;
    }
}

// The script object of a node as the dispatcher it is, or null.
qvmplus::EventDispatcherObject* dispatcherOfNode(SObject* node) {
    return dynamic_cast<qvmplus::EventDispatcherObject*>(
        static_cast<qvmplus::ScriptObject*>(node->getScriptObject()));
}

bool isInstanceOf(qvmplus::ScriptObject* object, qvmplus::ClassClosure* cls) {
    return object && cls && object->traits()->isSubtypeOf(cls->itraits());
}

// A simple event of the type through the object's whole dispatch.
void dispatchSimpleEventTo(PlayerQvmCore* core, qvmplus::EventDispatcherObject* object, qvmplus::String* type,
                           bool bubbles) {
    qvmplus::ClassClosure* eventClass = core->playerClass(object->toplevel(), "vantel.events:Event");
    if (!eventClass) return;
    qvmplus::Atom argv[4] = {qvmplus::nullObjectAtom, type->atom(),
                             bubbles ? qvmplus::trueAtom : qvmplus::falseAtom, qvmplus::falseAtom};
    if (auto* event = dynamic_cast<qvmplus::EventObject*>(
            qvmplus::QvmCore::atomToScriptObject(eventClass->construct(3, argv))))
        object->dispatchEventFunction(event);
}

// Depth-first pre-order from node: every node with the ordering mark loses
// it and joins the list.
void collectMarkedNodes(qvmplus::GCList<SObject>& list, SObject* node) {
    if (!node) return;
    if (node->flags & kOrderingMark) {
        node->flags &= ~kOrderingMark;
        list.add(node);
    }
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        collectMarkedNodes(list, child);
}

} // namespace

const PlayerQvmCore::DisplayClassIds& PlayerQvmCore::displayClassIds() {
    DisplayClassIds& ids = displayClassIds_;
    if (!ids.known && library_) {
        ids.displayObject = library_->classId("vantel.display:DisplayObject");
        ids.movieClip = library_->classId("vantel.display:MovieClip");
        ids.event = library_->classId("vantel.events:Event");
        ids.known = true;
    }
    return ids;
}

// ---- The current target

PlayerQvmCore::CurrentTargetScope::CurrentTargetScope(PlayerQvmCore* core, qvmplus::ScriptObject* object)
    : core_(core) {
    if (core_ && core_->currentTargets_) core_->currentTargets_->add(object);
}

PlayerQvmCore::CurrentTargetScope::~CurrentTargetScope() {
    if (core_ && core_->currentTargets_ && !core_->currentTargets_->isEmpty())
        core_->currentTargets_->removeLast();
}

qvmplus::ScriptObject* PlayerQvmCore::currentTarget() const {
    if (!currentTargets_ || currentTargets_->isEmpty()) return nullptr;
    return currentTargets_->get(currentTargets_->length() - 1);
}

// ---- Frame broadcasts

bool PlayerQvmCore::dispatchToTarget(qvmplus::ScriptObject* object, qvmplus::String* type,
                                     qvmplus::ScriptObject* target) {
    qvmplus::ClassClosure* eventClass =
        object ? playerClassAt(object->toplevel(), displayClassIds().event) : nullptr;
    qvmplus::Atom argv[4] = {qvmplus::nullObjectAtom, type ? type->atom() : qvmplus::nullObjectAtom,
                             qvmplus::falseAtom, qvmplus::falseAtom};
    return deliverAtTarget(object, type, eventClass, 3, argv, target);
}

bool PlayerQvmCore::dispatchThrottleToTarget(qvmplus::ScriptObject* object, qvmplus::String* state,
                                             double frameRate) {
    qvmplus::String* type = constant(kEventNameThrottle);
    qvmplus::ClassClosure* eventClass =
        object ? playerClass(object->toplevel(), "vantel.events:ThrottleEvent") : nullptr;
    qvmplus::Atom argv[6] = {qvmplus::nullObjectAtom,
                             type->atom(),
                             qvmplus::falseAtom,
                             qvmplus::falseAtom,
                             state ? state->atom() : qvmplus::nullObjectAtom,
                             doubleToAtom(frameRate)};
    return deliverAtTarget(object, type, eventClass, 5, argv, nullptr);
}

bool PlayerQvmCore::deliverAtTarget(qvmplus::ScriptObject* object, qvmplus::String* type,
                                    qvmplus::ClassClosure* eventClass, int32_t argc, qvmplus::Atom* argv,
                                    qvmplus::ScriptObject* target) {
    auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
    if (!dispatcher || !type || !qvmplus::EventDispatcherObject::canDispatchEvents(this)) return false;
    if (!dispatcher->hasListenerFor(type, false)) return false;
    if (!eventClass) return false;
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        auto* event = dynamic_cast<qvmplus::EventObject*>(
            qvmplus::QvmCore::atomToScriptObject(eventClass->construct(argc, argv)));
        if (event) {
            event->setTarget(target ? target : object);
            event->setCurrentTarget(object);
            event->setPhase(qvmplus::EventObject::kAtTarget);
            dispatcher->invokeListeners(event, this, object == firstStage());
        }
        frame.leave();
        return event != nullptr;
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        reportUncaughtErrorFor(thrown.exception, object);
        return false;
    }
}

void PlayerQvmCore::frameEvent(DisplayList* list, int kind, int32_t eventName, const char* marker,
                               const char* span) {
    if (!list) return;
    CurrentTargetScope target(this, static_cast<qvmplus::ScriptObject*>(list->stageObject));
    SamplerMarkerScope markerScope(this, marker);
    TelemetrySpan spanScope(span && player_ ? player_->tracing().telemetry() : nullptr, span ? span : "");
    // The copy keeps every object of this occurrence alive until it is
    // delivered; a root list holds them for the collector. The list is made
    // before the weak entries are read: a collection in its allocation must
    // find nothing the broadcast list handed out and nothing holds yet.
    FrameBroadcastList& broadcasts = list->frameBroadcasts[kind];
    if (broadcasts.size() == 0) return;
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(broadcasts.size()));
    std::vector<void*> live;
    broadcasts.copyLive(live);
    for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
    // One limit for the whole broadcast.
    ScriptDeadlineScope deadline(this);
    for (uint32_t i = 0; i < held.length(); i++) dispatchToTarget(held.get(i), constant(eventName));
}

void PlayerQvmCore::enterFrameEvent(DisplayList* list) {
    frameEvent(list, FrameBroadcastList::kEnterFrame, kEventNameEnterFrame, "[enterFrameEvent]",
               ".player.enterframe");
}

void PlayerQvmCore::frameConstructedEvent(DisplayList* list) {
    frameEvent(list, FrameBroadcastList::kFrameConstructed, kEventNameFrameConstructed,
               "[frameConstructedEvent]", nullptr);
}

void PlayerQvmCore::frameLabelEvent(DisplayList* list) {
    if (!list) return;
    FrameBroadcastList& broadcasts = list->frameBroadcasts[FrameBroadcastList::kFrameLabel];
    if (broadcasts.size() == 0) return;
    CurrentTargetScope target(this, static_cast<qvmplus::ScriptObject*>(list->stageObject));
    SamplerMarkerScope markerScope(this, "[frameLabelEvent]");
    TelemetrySpan spanScope(player_ ? player_->tracing().telemetry() : nullptr, ".player.framelabel");
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(broadcasts.size()));
    std::vector<void*> live;
    broadcasts.copyLive(live);
    for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
    ScriptDeadlineScope deadline(this);
    for (uint32_t i = 0; i < held.length(); i++) {
        auto* label = qvmplus::EventDispatcherObject::of(held.get(i));
        int32_t frame = 0;
        SObject* clip = label ? label->frameLabelClip(frame) : nullptr;
        auto* line = clip ? dynamic_cast<ScriptThread*>(clip->timeline) : nullptr;
        // The label's own clip, at the label's frame.
        if (!line || line->rootNode() != clip || line->currentFrame != frame) continue;
        dispatchToTarget(label, constant(kEventNameFrameLabel));
    }
}

void PlayerQvmCore::exitFrameEvent(DisplayList* list) {
    frameEvent(list, FrameBroadcastList::kExitFrame, kEventNameExitFrame, "[exitFrameEvent]",
               ".player.exitframe");
}

// ---- Load completion

bool PlayerQvmCore::allCompleteEnabled() {
    if (debuggerAttached) return true;
    auto* flags = dynamic_cast<PlayerCompatibilityFlags*>(currentCompatibilityFlags());
    return flags && flags->isRecordBitSet(PlayerCompatibilityFlags::kAllCompleteEvents);
}

void PlayerQvmCore::addAllCompleteListener(qvmplus::ScriptObject* object) {
    if (!object || !allCompleteEnabled()) return;
    if (!allComplete_) allComplete_ = std::make_unique<WeakObjects>(gc());
    allComplete_->objects.add(object);
}

void PlayerQvmCore::allCompleteEvent(qvmplus::ScriptObject* loaderInfo) {
    if (!allComplete_ || !allCompleteEnabled()) return;
    SamplerMarkerScope marker(this, "[all-complete]");
    // The live objects, held for the dispatches.
    std::vector<void*> live;
    allComplete_->objects.copyLive(live);
    if (live.empty()) return;
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(live.size()));
    for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
    for (uint32_t i = 0; i < held.length(); i++)
        dispatchToTarget(held.get(i), constant(kEventNameAllComplete), loaderInfo);
}

// ---- Network monitors

void PlayerQvmCore::addNetMonitor(qvmplus::EventDispatcherObject* monitor) {
    if (!monitor || destroying_) return;
    if (!netMonitors_) netMonitors_ = std::make_unique<WeakObjects>(gc());
    netMonitors_->objects.add(monitor);
}

void PlayerQvmCore::netStreamCreated(qvmplus::EventDispatcherObject* stream) {
    if (!netMonitors_ || !stream || destroying_) return;
    std::vector<void*> live;
    netMonitors_->objects.copyLive(live);
    if (live.empty()) return;
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(live.size()));
    for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
    SecurityContext* streamContext = stream->displaySecurityContext();
    qvmplus::String* type = internStaticLatin1("netStreamCreate");
    for (uint32_t i = 0; i < held.length(); i++) {
        auto* monitor = static_cast<qvmplus::EventDispatcherObject*>(held.get(i));
        if (!SecurityContext::canAccess(monitor->displaySecurityContext(), streamContext, 0)) continue;
        qvmplus::dispatchNetMonitorEvent(monitor, type, false, false, stream);
    }
}

// ---- Listeners of unloaded content

void PlayerQvmCore::removeListenersOfContent(ScriptPlayer* file) {
    if (!file || !player_ || destroying_) return;
    // The dispatchers are held for the walk: removing listeners runs no
    // script, but the copies of the weak lists must stay alive.
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), 8);
    std::vector<void*> live;
    auto hold = [&](void* object) {
        auto* o = static_cast<qvmplus::ScriptObject*>(object);
        if (!o) return;
        for (uint32_t i = 0; i < held.length(); i++)
            if (held.get(i) == o) return;
        held.add(o);
    };
    CoreListIterator lists;
    lists.init(&player_->displayLists(), true);
    while (DisplayList* list = lists.next()) {
        hold(list->stageObject);
        for (FrameBroadcastList& broadcasts : list->frameBroadcasts) {
            live.clear();
            broadcasts.copyLive(live);
            for (void* object : live) hold(object);
        }
    }
    if (activation_)
        for (FrameBroadcastList& broadcasts : activation_->lists) {
            live.clear();
            broadcasts.copyLive(live);
            for (void* object : live) hold(object);
        }
    hold(nativeApplication());
    for (uint32_t i = 0; i < held.length(); i++)
        if (auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(held.get(i)))
            dispatcher->removeListenersOfContent(file);
}

// ---- Activation

void PlayerQvmCore::joinActivation(qvmplus::ScriptObject* object, int registry, bool join) {
    if (!object || registry < 0 || registry >= kRegistryCount) return;
    if (!activation_) {
        if (!join) return;
        activation_ = std::make_unique<ActivationRegistry>(gc());
    }
    FrameBroadcastList& list = activation_->lists[registry];
    if (join)
        list.add(object);
    else
        list.remove(object);
}

void PlayerQvmCore::activateEvent(bool active) {
    if (!activation_) return;
    SamplerMarkerScope markerScope(this, "[activateEvent]");
    std::vector<void*> live;
    activation_->lists[active ? kActivateRegistry : kDeactivateRegistry].copyLive(live);
    if (live.empty()) return;
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(live.size()));
    for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
    qvmplus::String* type = constant(active ? kEventNameActivate : kEventNameDeactivate);
    for (uint32_t i = 0; i < held.length(); i++) dispatchToTarget(held.get(i), type);
}

void PlayerQvmCore::throttleEvent(const char* state, double frameRate) {
    SamplerMarkerScope markerScope(this, "[thottleEvent]");
    std::vector<void*> live;
    if (activation_) activation_->lists[kThrottleRegistry].copyLive(live);
    const bool resume = state && std::strcmp(state, "resume") == 0;
    // A "resume" is told once after the states it ends.
    if (!resume) throttleDeliveryOpen_ = true;
    if (throttleDeliveryOpen_ && !live.empty()) {
        qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(live.size()));
        for (void* object : live) held.add(static_cast<qvmplus::ScriptObject*>(object));
        qvmplus::String* name = internFromUTF8(state ? state : "", -1);
        for (uint32_t i = 0; i < held.length(); i++) dispatchThrottleToTarget(held.get(i), name, frameRate);
    }
    if (resume) throttleDeliveryOpen_ = false;
}

void PlayerQvmCore::renderEvent(DisplayList* list) {
    if (!list || renderRunning_) return;
    renderRunning_ = true;
    struct RunningReset {
        bool& flag;
        ~RunningReset() { flag = false; }
    } reset{renderRunning_};
    CurrentTargetScope target(this, static_cast<qvmplus::ScriptObject*>(list->stageObject));
    SamplerMarkerScope markerScope(this, "[renderEvent]");
    TelemetrySpan spanScope(player_ ? player_->tracing().telemetry() : nullptr, ".player.render");
    std::vector<RenderListenerRegistry::Entry> records;
    list->copyRenderRegistrations(records);
    if (list->renderRequests.empty()) return;
    // Taken first: a listener that invalidates again asks for the next pass.
    const std::vector<SecurityContext*> requests = std::move(list->renderRequests);
    list->renderRequests.clear();
    qvmplus::HeldObjects<qvmplus::ScriptObject> held(gc(), uint32_t(records.size()));
    for (const RenderListenerRegistry::Entry& record : records) {
        auto* object = static_cast<qvmplus::ScriptObject*>(record.referent());
        auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
        if (!dispatcher || !dispatcher->isTargetOnStage()) continue;
        for (SecurityContext* request : requests) {
            if (!SecurityContext::canAccess(record.context, request, 1) ||
                !SecurityContext::canAccess(request, record.context, 1))
                continue;
            held.add(object);
            break;
        }
    }
    for (uint32_t i = 0; i < held.length(); i++) dispatchToTarget(held.get(i), constant(kEventNameRender));
}

// ---- The queues

void PlayerQvmCore::queueNodeForConstruction(SObject* node) {
    if (!node || (node->flags & kConstructQueued) || !pendingConstruction_) return;
    pendingConstruction_->add(node);
    node->flags |= kConstructQueued;
}

size_t PlayerQvmCore::pendingConstructionCount() const {
    size_t n = 0;
    if (pendingConstruction_)
        for (uint32_t i = 0; i < pendingConstruction_->length(); i++)
            if (pendingConstruction_->get(i)) n++;
    return n;
}

bool PlayerQvmCore::holdsQueuedNodes() const {
    for (const auto* list : {&pendingConstruction_, &pendingFrameScripts_})
        if (*list)
            for (uint32_t i = 0; i < (*list)->length(); i++)
                if ((*list)->get(i)) return true;
    return false;
}

void PlayerQvmCore::clearQueuedSubtree(SObject* node) {
    if (!node) return;
    for (auto* list : {&pendingConstruction_, &pendingFrameScripts_})
        if (*list)
            for (uint32_t i = 0; i < (*list)->length(); i++) {
                SObject* queued = (*list)->get(i);
                if (!queued || !node->isAncestorOrSelf(queued)) continue;
                queued->flags &= ~kConstructQueued;
                (*list)->set(i, nullptr);
            }
}

void PlayerQvmCore::dropQueuedNodes() {
    for (auto* list : {&pendingConstruction_, &pendingFrameScripts_})
        if (*list) {
            for (uint32_t i = 0; i < (*list)->length(); i++)
                if (SObject* node = (*list)->get(i)) node->flags &= ~kConstructQueued;
            (*list)->clear();
        }
}

void PlayerQvmCore::queueTimelineForFrameScripts(SObject* node) {
    if (node && pendingFrameScripts_) pendingFrameScripts_->add(node);
}

void PlayerQvmCore::queuePlacedNode(SObject* node) {
    // A parent whose children were built at its construction has the
    // children placed since built in the next pass; before that, its
    // construction builds them.
    SObject* parent = node ? node->parent : nullptr;
    auto* object = parent ? dispatcherOfNode(parent) : nullptr;
    if (object && object->timelineChildrenConstructed()) queueNodeForConstruction(node);
}

// ---- The pass

bool PlayerQvmCore::executeQueuedActions() {
    SamplerMarkerScope marker(this, "[execute-queued]");
    if (debuggerAttached && player_ && player_->lifecycle().isPaused()) return false;
    TelemetrySpan span(player_ ? player_->tracing().telemetry() : nullptr, ".ql.actions");
    ScriptDeadlineScope deadline(this);
    if (verifyErrorSeen_ || !pendingConstruction_) return false;

    qvmplus::ScopedList<qvmplus::GCList<SObject>> roots(gc(), 4);
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kCleanup);
    const bool underScript = frame.previous() != nullptr;
    try {
        processNodeList(*pendingConstruction_, 0, roots);
        if (player_) {
            CoreListIterator lists;
            lists.init(&player_->displayLists(), true);
            while (DisplayList* list = lists.next()) {
                frameConstructedEvent(list);
                frameLabelEvent(list);
            }
        }
        processNodeList(*pendingFrameScripts_, 1, roots);
        if (player_) {
            CoreListIterator lists;
            lists.init(&player_->displayLists(), true);
            while (DisplayList* list = lists.next()) exitFrameEvent(list);
        }
        // The content files whose roots this pass built are ready: their
        // loader infos send "init" (a loader's content is shown first).
        while (!roots.isEmpty()) {
            SObject* root = roots.removeFirst();
            void* object = root ? root->getScriptObject() : nullptr;
            if (auto* dispatcher = qvmplus::EventDispatcherObject::ofNodeObject(object))
                dispatcher->rootContentReady();
        }
        frame.leave();
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        // A pass called from script hands the throw back to it.
        if (underScript) throw;
    }
    return true;
}

void PlayerQvmCore::processNodeList(qvmplus::GCList<SObject>& list, int mode,
                                    qvmplus::GCList<SObject>& roots) {
    if (list.isEmpty()) return;
    // Display-tree order: mark the nodes, collect each ordering root once
    // (in the order the roots are first met), then walk each root's tree.
    std::vector<SObject*> orderRoots;
    std::unordered_set<SObject*> seen;
    for (uint32_t i = 0; i < list.length(); i++) {
        SObject* node = list.get(i);
        if (!node) continue;
        if (mode == 1) {
            qvmplus::EventDispatcherObject* clip = dispatcherOfNode(node);
            if (!clip || !clip->hasFrameScriptForCurrentFrame()) continue;
        }
        node->flags |= kOrderingMark;
        SObject* root = node;
        while (root->parent && !(root->flags & kNoParent)) root = root->parent;
        if (seen.insert(root).second) orderRoots.push_back(root);
    }
    qvmplus::ScopedList<qvmplus::GCList<SObject>> held(gc(), uint32_t(orderRoots.size()));
    for (SObject* root : orderRoots) held.add(root);
    list.clear();
    for (uint32_t i = 0; i < held.length(); i++) collectMarkedNodes(list, held.get(i));

    for (uint32_t i = 0; i < list.length(); i++) {
        SObject* node = list.get(i);
        if (!node) continue;
        list.set(i, nullptr);
        if (mode == 0) {
            constructTimelineObject(node, roots);
            node->flags &= ~kConstructQueued;
            continue;
        }
        // The clip's script of the frame it stands on, then the goto that
        // script asked for; what they queued is built after each clip.
        if (qvmplus::EventDispatcherObject* clip = dispatcherOfNode(node)) {
            auto* timeline = dynamic_cast<ScriptThread*>(node->timeline);
            clip->runFrameScript(timeline && timeline->rootNode() == node ? timeline->currentFrame : -1);
            clip->applyPendingGoto();
        }
        for (uint32_t j = 0; j < pendingConstruction_->length(); j++) {
            SObject* pending = pendingConstruction_->get(j);
            if (!pending) continue;
            pendingConstruction_->set(j, nullptr);
            constructTimelineObject(pending, roots);
            pending->flags &= ~kConstructQueued;
        }
        pendingConstruction_->clear();
    }
    if (mode == 1) list.clear();
}

void PlayerQvmCore::constructTimelineObject(SObject* node, qvmplus::GCList<SObject>& roots) {
    if ((player_ && player_->quitting().contentError()) || node->getScriptObject()) return;
    qvmplus::ScriptObject* object = createDisplayObjectForNode(node, true);
    if (!object) return;
    ScriptThread* timeline = dynamic_cast<ScriptThread*>(node->timeline);
    if (timeline && timeline->isRootOfOwner() && timeline->rootNode() == node) roots.add(node);
    // A named node is a property of its parent's object under its name.
    if (node->flags & kGeneratedName) return;
    void* parentObject = node->parent ? node->parent->getScriptObject() : nullptr;
    if (!parentObject) return;
    const std::string name = ScriptAtom::stringUtf8Copy(ScriptAtom::fromWord(node->name));
    if (name.empty()) return;
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    auto* parent = static_cast<qvmplus::ScriptObject*>(parentObject);
    try {
        parent->toplevel()->setPublicProperty(
            parent->atom(), internStringObject(stringFromUTF8(name.c_str(), int32_t(name.size()))),
            object->atom());
        frame.leave();
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        ScriptPlayer* file = timeline ? timeline->owner() : nullptr;
        reportUncaughtError(thrown.exception, file ? file->securityContext() : nullptr, parent->toplevel());
    }
}

qvmplus::ScriptObject* PlayerQvmCore::createDisplayObjectForNode(SObject* node, bool dispatchAdded) {
    if (!node || !node->character) return nullptr;
    ScriptThread* timeline = timelineAbove(node);
    ScriptPlayer* file = timeline ? timeline->owner() : nullptr;
    if (!file) return nullptr;
    qvmplus::Toplevel* toplevel = toplevelForPlayer(file);
    if (!toplevel) return nullptr;
    qvmplus::ClassClosure* cls = nullptr;
    if (SymbolClassMap* map = file->symbolClassMap()) cls = map->classForCharacter(node->character);
    // A node's timeline is its own (a sprite's, a file's root) or the one
    // whose content it is.
    const bool fileRoot = timeline->rootNode() == node && timeline->isRootOfOwner();
    if (!cls && fileRoot) cls = static_cast<qvmplus::ClassClosure*>(file->rootClass());
    if (!cls)
        if (const char* name = defaultClassOfKind(node->character->kind)) cls = playerClass(toplevel, name);
    // A library without movie clips shows timelines as sprites (on their
    // first frame).
    if (!cls && (node->character->kind == kSpriteChar || node->character->kind == kMovieRootChar ||
                 node->character->kind == kTimelineRootChar))
        cls = playerClass(toplevel, "vantel.display:Sprite");
    if (!cls) return nullptr;

    DisplayList* list = node->displayList();
    CurrentTargetScope target(this, list ? static_cast<qvmplus::ScriptObject*>(list->stageObject) : nullptr);
    nodeForConstruction_ = node;
    qvmplus::ScriptObject* object = nullptr;
    // The object is made under the file's code context: its creator is the
    // file's security context.
    qvmplus::CodeContextFrame code(this, fileCodeContext(file));
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        object = cls->constructNoArgs();
        qvmplus::ClassClosure* displayObject = playerClassAt(toplevel, displayClassIds().displayObject);
        if (displayObject && !isInstanceOf(object, displayObject)) {
            qvmplus::String* name = stringFromUTF8(cls->itraits()->qualifiedClassName().c_str(), -1);
            raiseErrorWithArgs(toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassTypeError),
                               kNotADisplayObjectError, &name, 1);
        }
        if (interruptCode.load() == 2) raiseScriptTermination(toplevel);
        if (dispatchAdded && displayObject) {
            auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
            if (dispatcher) {
                dispatchSimpleEventTo(this, dispatcher, constant(kEventNameAdded), true);
                if (dispatcher->isTargetOnStage()) {
                    dispatcher->applyPendingRenderRegistrations(node);
                    dispatchSimpleEventTo(this, dispatcher, constant(kEventNameAddedToStage), false);
                }
            }
        }
        stopUnlessMovieClip(node, object, toplevel);
        frame.leave();
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        nodeForConstruction_ = nullptr;
        object = nullptr;
        reportUncaughtError(thrown.exception, file->securityContext(), toplevel);
    }
    if (nodeForConstruction_ == node) nodeForConstruction_ = nullptr;
    return object;
}

qvmplus::ScriptObject* PlayerQvmCore::createLegacyMovieObject(SObject* node) {
    ScriptPlayer* file = node && node->character ? node->character->owner : nullptr;
    ScriptThread* timeline = file ? timelineAbove(node) : nullptr;
    ScriptPlayer* scope = timeline ? timeline->owner() : nullptr;
    qvmplus::Toplevel* toplevel = scope ? toplevelForPlayer(scope) : nullptr;
    qvmplus::ClassClosure* cls = toplevel ? playerClass(toplevel, "vantel.display:QVM1Movie") : nullptr;
    if (!cls) return nullptr;
    qvmplus::CodeContextFrame code(this, fileCodeContext(file));
    // The wrapper's construction adopts the node; it is let go of whichever
    // way the construction ends.
    nodeForConstruction_ = node;
    qvmplus::ScriptObject* object = nullptr;
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        qvmplus::Atom argv[1] = {cls->atom()};
        object = atomToScriptObject(cls->construct(0, argv));
        frame.leave();
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        object = nullptr;
        reportUncaughtError(thrown.exception, file->securityContext(), toplevel);
    }
    nodeForConstruction_ = nullptr;
    return object;
}

void PlayerQvmCore::stopUnlessMovieClip(SObject* node, qvmplus::ScriptObject* object,
                                        qvmplus::Toplevel* toplevel) {
    // A sprite whose object is no movie clip stays on its first frame.
    const int32_t kind = node->character ? node->character->kind : -1;
    if (kind != kSpriteChar && kind != kMovieRootChar) return;
    qvmplus::ClassClosure* movieClip = playerClassAt(toplevel, displayClassIds().movieClip);
    if (isInstanceOf(object, movieClip)) return;
    if (auto* own = dynamic_cast<ScriptThread*>(node->timeline); own && own->rootNode() == node)
        own->stopPlaying();
}

// ---- Nodes for objects script constructs

SObject* PlayerQvmCore::createNodeForDisplayObject(qvmplus::ScriptObject* object, CharacterRecord* character,
                                                   SObject* parent, qvmplus::Toplevel* toplevel) {
    if (!object || !player_) return nullptr;
    if (!toplevel) toplevel = object->toplevel();
    auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    ScriptPlayer* file = context ? context->player : nullptr;
    if (!character) {
        // The file's empty one-frame sprite, shared by its script-made sprites.
        if (!file) return nullptr;
        character = file->findCharacter(kScriptSpriteCharacter);
        if (!character) {
            character = file->newCharacter(kScriptSpriteCharacter);
            if (!character) return nullptr;
            character->kind = kSpriteChar;
            character->data = kEmptySpriteTags;
            character->tagStreamLength = int32_t(sizeof kEmptySpriteTags);
            character->frameCount = 1;
            character->initDone = 1;
            character->shapeBounds.setEmpty();
            character->edgeBounds.setEmpty();
        }
    }
    DisplayList* list = player_->stageDisplayList();
    if (!list) return nullptr;

    PlacementRecord record;
    record.flags = PlacementRecord::kMadeByScript;
    record.matrix = MATRIX::identity(player_->displayHost().usesFloatMatrices());
    record.depth = 0;
    record.scriptObject = object;
    // A movie root is shown through a private copy made by the record's own
    // copy operation, so the node can change it without touching the
    // dictionary's record and nothing the record owns is freed twice.
    std::unique_ptr<CharacterRecord> copy;
    if (character->kind == kMovieRootChar) {
        copy.reset(new (std::nothrow) CharacterRecord());
        if (!copy || !copy->copyFrom(*character)) return nullptr;
        record.flags |= PlacementRecord::kCopyMovieRoot;
        character = copy.get();
    }
    record.character = character;
    SObject* node = list->placeObject(parent, record);
    if (!node) {
        // A placement refused after the node took the copy (its first frame
        // failed) leaves the copy to that node.
        bool adopted = copy && !parent;
        for (SObject* child = parent ? parent->firstChild : nullptr; child && copy;
             child = child->nextSibling)
            adopted = adopted || child->character == copy.get();
        if (adopted) copy.release();
        return nullptr;
    }
    copy.release();

    const int32_t kind = node->character ? node->character->kind : -1;
    if (kind == kSpriteChar || kind == kMovieRootChar) {
        auto* line = dynamic_cast<ScriptThread*>(node->timeline);
        if (line && line->rootNode() == node) {
            node->updateCachedTransformProperties();
            line->seekFrame(0, false);
            if (file && file->contentVersion() >= contentversion::kSkipAdvanceAfterReset)
                ScriptThread::markSkipNextAdvance(node);
            else
                line->flags |= ScriptThread::kSkipNextAdvance;
            stopUnlessMovieClip(node, object, toplevel);
        } else if (player_->timelineFactory()) {
            // The factory made no timeline for the sprite: broken content.
            player_->quitting().flagContentError();
        }
    }
    return node;
}

} // namespace player
