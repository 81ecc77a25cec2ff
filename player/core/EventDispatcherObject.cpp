// The listener registry of a dispatcher and its natives.
#include "player/core/EventDispatcherObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "gc/RCObject-inline.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/DynamicTypeCast.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/MethodClosure.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// ---- Records

EventListenerRecord EventListenerRecord::make(FunctionObject* listener, bool weak,
                                              player::SecurityContext* context, player::ScriptPlayer* file) {
    EventListenerRecord r;
    r.context = context;
    r.file = file;
    if (MethodClosure* closure = listener->asMethodClosure()) {
        if (weak) closure = closure->weaken();
        r.word = reinterpret_cast<uintptr_t>(closure) | kClosure;
    } else if (weak) {
        r.word = reinterpret_cast<uintptr_t>(HXgc::GC::weakRefFor(listener)) | kWeak;
    } else {
        r.word = reinterpret_cast<uintptr_t>(listener) | kStrong;
    }
    return r;
}

FunctionObject* EventListenerRecord::listenerFunction() const {
    switch (tag()) {
    case kStrong:
        return static_cast<FunctionObject*>(pointer());
    case kClosure: {
        auto* closure = static_cast<MethodClosure*>(pointer());
        return closure->isAlive() ? closure : nullptr;
    }
    case kWeak:
        return static_cast<FunctionObject*>(static_cast<HXgc::GCWeakRef*>(pointer())->referent());
    default:
        return nullptr;
    }
}

namespace {

// What a record word names for comparison: the function object, or the
// closure for closures (compared by method and receiver).
void* listenerIdentity(uintptr_t word) {
    void* p = reinterpret_cast<void*>(word & ~EventListenerRecord::kTagMask);
    if ((word & EventListenerRecord::kTagMask) == EventListenerRecord::kWeak)
        return static_cast<HXgc::GCWeakRef*>(p)->referent();
    return p;
}

} // namespace

bool EventListenerRecord::sameListener(uintptr_t a, uintptr_t b) {
    const bool closureA = (a & kTagMask) == kClosure, closureB = (b & kTagMask) == kClosure;
    if (closureA != closureB) return false;
    if (closureA)
        return MethodClosure::equals(static_cast<MethodClosure*>(listenerIdentity(a)),
                                     static_cast<MethodClosure*>(listenerIdentity(b)));
    void* x = listenerIdentity(a);
    return x && x == listenerIdentity(b);
}

uintptr_t EventListenerRecord::hashOf(uintptr_t word) {
    if ((word & kTagMask) == kClosure) return static_cast<MethodClosure*>(listenerIdentity(word))->hashCode();
    return reinterpret_cast<uintptr_t>(listenerIdentity(word)) >> 3;
}

bool EventListenerRecord::matches(FunctionObject* listener) const {
    if (MethodClosure* closure = listener->asMethodClosure())
        return tag() == kClosure && MethodClosure::equals(static_cast<MethodClosure*>(pointer()), closure);
    return tag() != kClosure && listenerIdentity(word) == listener;
}

void EventListenerRecord::retain() const {
    if (tag() != kWeak && pointer()) HXgc::RCObject::incrementRef(pointer());
}

void EventListenerRecord::release() const {
    if (tag() != kWeak && pointer()) HXgc::RCObject::decrementRef(pointer());
}

void EventListenerRecord::trace(HXgc::GC* gc) const {
    gc->tracePointer(pointer());
}

// ---- Lists

ListenerList::~ListenerList() {
    for (const EventListenerRecord& r : records_) r.release();
}

int32_t ListenerList::find(FunctionObject* listener) const {
    for (size_t i = 0; i < records_.size(); i++)
        if (records_[i].matches(listener)) return int32_t(i);
    return -1;
}

bool ListenerList::contains(const EventListenerRecord& record) const {
    if (index_) {
        uintptr_t value;
        return index_->lookup(record.word, &value);
    }
    for (const EventListenerRecord& r : records_)
        if (EventListenerRecord::sameListener(r.word, record.word)) return true;
    return false;
}

void ListenerList::append(const EventListenerRecord& record) {
    if (records_.empty()) forgetFirstCall();
    records_.push_back(record);
    if (index_)
        index_->insert(record.word, record.word);
    else if (records_.size() >= kIndexThreshold)
        buildIndex();
}

void ListenerList::prepareFirstCall(uintptr_t word) {
    if (records_.empty() || records_[0].word != word || records_[0].tag() != EventListenerRecord::kClosure)
        return;
    auto* closure = static_cast<MethodClosure*>(records_[0].pointer());
    // A weak closure's method and receiver may go.
    if (dynamic_cast<WeakMethodClosure*>(closure) || !closure->isAlive()) return;
    if (prepareTypedCall(firstCall_, closure->getCallEnv(), 1)) firstReceiver_ = closure->receiverAtom();
}

void ListenerList::buildIndex() {
    index_ = std::make_unique<ListenerIndex>();
    for (const EventListenerRecord& r : records_)
        if (r.listenerFunction()) index_->insert(r.word, r.word);
}

void ListenerList::removeAt(size_t i) {
    const EventListenerRecord r = records_[i];
    forgetFirstCall();
    records_.erase(records_.begin() + ptrdiff_t(i));
    if (index_) index_->remove(r.word);
    r.release();
}

size_t ListenerList::removeOfContent(player::ScriptPlayer* file) {
    size_t removed = 0;
    for (size_t i = records_.size(); i-- > 0;)
        if (records_[i].file == file) {
            removeAt(i);
            removed++;
        }
    return removed;
}

void ListenerList::purgeCollected(uint32_t generation) {
    purgeGeneration_ = generation;
    for (size_t i = records_.size(); i-- > 0;) {
        if (records_[i].listenerFunction()) continue;
        const EventListenerRecord r = records_[i];
        forgetFirstCall();
        records_.erase(records_.begin() + ptrdiff_t(i));
        // A dead weak word hashes as nothing; the index is rebuilt instead.
        r.release();
    }
    if (index_) buildIndex();
}

void ListenerList::trace(HXgc::GC* gc) const {
    for (const EventListenerRecord& r : records_) r.trace(gc);
}

// ---- Maps

PriorityBucket* ListenerMap::find(int32_t priority, bool create) {
    size_t i = 0;
    for (; i < buckets_.size(); i++) {
        if (buckets_[i]->priority == priority) return buckets_[i].get();
        if (buckets_[i]->priority > priority) break;
    }
    if (!create) return nullptr;
    auto bucket = std::make_unique<PriorityBucket>();
    bucket->priority = priority;
    return buckets_.insert(buckets_.begin() + ptrdiff_t(i), std::move(bucket))->get();
}

size_t ListenerMap::memorySize() const {
    size_t size = buckets_.capacity() * sizeof(void*);
    for (const auto& b : buckets_) {
        size += sizeof(PriorityBucket) + b->types.size() * (sizeof(void*) * 3);
        for (const auto& [type, list] : b->types)
            size += sizeof(ListenerList) + list->records().capacity() * sizeof(EventListenerRecord);
    }
    return size;
}

void ListenerMap::trace(HXgc::GC* gc) const {
    for (const auto& b : buckets_)
        for (const auto& [type, list] : b->types) {
            gc->tracePointer(type);
            list->trace(gc);
        }
}

// ---- The dispatcher

EventDispatcherObject::EventDispatcherObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate) {
    creationContext_ = core()->currentCodeContext();
    playerCore_ = playerCoreOf(this);
}

EventDispatcherObject::~EventDispatcherObject() {
    depth_ = 0;
    depthError_ = false;
    soleList_ = nullptr;
    table_.reset();
    creationContext_ = nullptr;
    stackTrace_ = nullptr;
    targetOverride_.clear();
}

EventDispatcherObject* EventDispatcherObject::of(ScriptObject* object) {
    return castByDynamicType<EventDispatcherObject>(object);
}

ScriptObject* EventDispatcherObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(EventDispatcherObject)))
        EventDispatcherObject(cls->ivtable(), cls->prototype());
}

bool EventDispatcherObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        targetOverride_.trace(gc);
        stackTrace_.trace(gc);
        node_.trace(gc);
        if (table_) {
            if (table_->capture) table_->capture->trace(gc);
            if (table_->bubble) table_->bubble->trace(gc);
        }
        traceSnapshots(snapshots_, gc);
    }
    return more;
}

uint64_t EventDispatcherObject::memorySize() {
    uint64_t size = ScriptObject::memorySize();
    if (table_) {
        if (table_->capture) size += table_->capture->memorySize();
        if (table_->bubble) size += table_->bubble->memorySize();
    }
    return size;
}

EventDispatcherObject* EventDispatcherObject::effectiveDispatcher() {
    return targetOverride_ ? dynamic_cast<EventDispatcherObject*>(targetOverride_.get()) : this;
}

void EventDispatcherObject::ctor(ScriptObject* target) {
    if (target) targetOverride_ = target;
    loaderInfoTarget_ = -1;
}

player::SecurityContext* EventDispatcherObject::securityContextOf() const {
    auto* context = dynamic_cast<player::PlayerCodeContext*>(creationContext_);
    return context ? context->securityContext : nullptr;
}

int32_t EventDispatcherObject::touchListenerCount() const {
    return table_ ? table_->counts[ListenerTable::kTouch] : 0;
}

int32_t EventDispatcherObject::gestureListenerCount() const {
    return table_ ? table_->counts[ListenerTable::kGesture] : 0;
}

void EventDispatcherObject::captureStackTrace() {
    if (core()->debuggerAttached) stackTrace_ = core()->captureStackTrace();
}

ListenerList* EventDispatcherObject::getListenerList(String* type, bool capture, int32_t priority,
                                                     bool create) {
    if (!table_) {
        if (!create) return nullptr;
        table_ = std::make_unique<ListenerTable>();
    }
    std::unique_ptr<ListenerMap>& map = capture ? table_->capture : table_->bubble;
    if (!map) {
        if (!create) return nullptr;
        map = std::make_unique<ListenerMap>();
    }
    PriorityBucket* bucket = map->find(priority, create);
    if (!bucket) return nullptr;
    const uint32_t generation = eventDispatchGeneration(playerCore_);
    ListenerList* list = bucket->listFor(type);
    if (!list) {
        if (!create) return nullptr;
        HXgc::memberBarrier(&table_, type);
        list = bucket->types.emplace(type, std::make_unique<ListenerList>(generation, type, capture))
                   .first->second.get();
        soleList_ = table_->listCount++ == 0 ? list : nullptr;
    }
    list->purge(generation);
    return list;
}

ListenerList* EventDispatcherObject::findListener(String* type, bool capture, FunctionObject* listener,
                                                  const int32_t* skipPriority, size_t* position) {
    if (!table_) return nullptr;
    ListenerMap* map = capture ? table_->capture.get() : table_->bubble.get();
    if (!map) return nullptr;
    const uint32_t generation = eventDispatchGeneration(playerCore_);
    for (size_t b = 0; b < map->bucketCount(); b++) {
        PriorityBucket& bucket = map->bucket(b);
        if (skipPriority && bucket.priority == *skipPriority) continue;
        ListenerList* list = bucket.listFor(type);
        if (!list) continue;
        list->purge(generation);
        const int32_t i = list->find(listener);
        if (i >= 0) {
            *position = size_t(i);
            return list;
        }
    }
    return nullptr;
}

void EventDispatcherObject::addEventListener(String* type, ScriptObject* listener, bool useCapture,
                                             int32_t priority, bool useWeakReference) {
    Toplevel* toplevel = this->toplevel();
    if (!type) toplevel->raiseNullArgumentError("type");
    if (!listener) toplevel->raiseNullArgumentError("listener");
    auto* function = dynamic_cast<FunctionObject*>(listener);
    if (!function)
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kEventIncorrectTypeError,
                                    core()->internStaticLatin1("1"), core()->internStaticLatin1("Function"));
    String* interned = core()->internStringObject(type);

    size_t position;
    if (findListener(interned, useCapture, function, &priority, &position)) return;
    if (eventTypeIs(this, interned, player::kEventNameFrameLabel) &&
        !isPlayerClassInstance(effectiveTarget(), "vantel.display:FrameLabel"))
        toplevel->raiseOfClassIndex(Toplevel::kClassTypeError, kFrameLabelListenerError);

    ListenerList* list = getListenerList(interned, useCapture, priority, true);
    player::PlayerCodeContext* caller = callerCodeContext(core());
    const EventListenerRecord record =
        EventListenerRecord::make(function, useWeakReference, caller ? caller->securityContext : nullptr,
                                  caller ? caller->player : nullptr);
    if (list->contains(record)) return;
    record.retain();
    HXgc::memberBarrier(&table_, record.pointer());
    list->append(record);
    noteAdded(interned);
    listenerAdded(type);
}

void EventDispatcherObject::removeEventListener(String* type, ScriptObject* listener, bool useCapture) {
    Toplevel* toplevel = this->toplevel();
    if (!type) toplevel->raiseNullArgumentError("type");
    if (!listener) toplevel->raiseNullArgumentError("listener");
    auto* function = dynamic_cast<FunctionObject*>(listener);
    if (!function) return;
    String* interned = core()->internStringObject(type);
    size_t position;
    ListenerList* list = findListener(interned, useCapture, function, nullptr, &position);
    if (!list) return;
    list->removeAt(position);
    noteRemoved(interned);
    listenerRemoved(type);
}

bool EventDispatcherObject::hasEventListener(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("type");
    return hasListenerFor(core()->internStringObject(type), true);
}

bool EventDispatcherObject::willTrigger(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("type");
    return anyListenerOnPath(core()->internStringObject(type), true);
}

namespace {

// Whether a class named name is among object's class and its bases: what
// an instance of a class of that name must have, and a test that needs no
// class lookup, so most objects are ruled out before one.
bool mayBeInstanceOfClassNamed(ScriptObject* object, const char* name) {
    const int32_t n = int32_t(std::strlen(name));
    for (Traits* t = object ? object->traits() : nullptr; t; t = t->base())
        if (String* s = t->name.get(); s && s->length() == n && s->matchesLatin1(name, n)) return true;
    return false;
}

} // namespace

bool EventDispatcherObject::hasListenerFor(String* type, bool checkAccess) {
    if (!table_) return false;
    const uint32_t generation = eventDispatchGeneration(playerCore_);
    if (ListenerList* sole = soleList_) {
        if (sole->type() != type) return false;
        sole->purge(generation);
        if (sole->empty()) return false;
        // The first listener's call, and without one the records, are
        // read when the event, built next, goes out.
        __builtin_prefetch(&sole->firstCall());
        if (!sole->firstCall().env) __builtin_prefetch(sole->records().data());
        // Most targets are known to be no LoaderInfo: no call.
        return sole->capture() || !checkAccess || loaderInfoTarget_ == 0 ||
               bubbleListenerHeard(*sole, checkAccess);
    }
    auto listFor = [&](PriorityBucket& bucket) -> ListenerList* {
        ListenerList* list = bucket.listFor(type);
        if (!list) return nullptr;
        list->purge(generation);
        return list->empty() ? nullptr : list;
    };
    if (ListenerMap* map = table_->capture.get())
        for (size_t b = 0; b < map->bucketCount(); b++)
            if (listFor(map->bucket(b))) return true;
    ListenerMap* map = table_->bubble.get();
    if (!map) return false;
    for (size_t b = 0; b < map->bucketCount(); b++)
        if (ListenerList* list = listFor(map->bucket(b)); list && bubbleListenerHeard(*list, checkAccess))
            return true;
    return false;
}

bool EventDispatcherObject::bubbleListenerHeard(const ListenerList& list, bool checkAccess) {
    // Whether the target is a LoaderInfo, looked up once a listener is
    // found and then kept: the target's class does not change.
    if (!checkAccess) return true;
    if (loaderInfoTarget_ < 0)
        loaderInfoTarget_ = mayBeInstanceOfClassNamed(effectiveTarget(), "LoaderInfo") &&
                            isPlayerClassInstance(effectiveTarget(), "vantel.display:LoaderInfo");
    if (!loaderInfoTarget_) return true;
    // A LoaderInfo answers only for listeners its caller may reach.
    player::PlayerCodeContext* caller = callerCodeContext(core());
    for (const EventListenerRecord& r : list.records())
        if (caller && player::SecurityContext::canAccess(caller->securityContext, r.context, 1)) return true;
    return false;
}

void EventDispatcherObject::noteAdded(String* type) {
    PlayerQvmCore* core = playerCore_;
    if (eventTypeIs(this, type, player::kEventNameUncaughtError) && core) core->uncaughtErrorListeners++;
    // Only localTrusted code hears load completions.
    if (core && eventTypeIs(this, type, player::kEventNameAllComplete)) {
        player::PlayerCodeContext* caller = callerCodeContext(this->core());
        if (caller && caller->securityContext &&
            caller->securityContext->sandboxType() == player::kSandboxLocalTrusted)
            core->addAllCompleteListener(effectiveTarget());
    }
    if (isTouchEventType(this, type)) {
        table_->counts[ListenerTable::kTouch]++;
        if (core) core->touchListeners++;
    }
    if (isGestureEventType(this, type)) {
        table_->counts[ListenerTable::kGesture]++;
        if (core) core->gestureListeners++;
    }
    const int32_t counter = broadcastCounterOf(this, type);
    if (counter >= 0 && table_->counts[counter]++ == 0) joinFrameBroadcast(counter, true);
    if (counter == ListenerTable::kRender && isDisplayObject()) {
        player::PlayerCodeContext* caller = callerCodeContext(this->core());
        player::SecurityContext* context = caller ? caller->securityContext : nullptr;
        if (player::DisplayList* list = displayListOf()) {
            list->registerRenderListener(effectiveTarget(), context);
        } else {
            std::vector<player::SecurityContext*>& pending = table_->pendingRender;
            if (std::find(pending.begin(), pending.end(), context) == pending.end())
                pending.push_back(context);
        }
    }
}

void EventDispatcherObject::noteRemoved(String* type) {
    PlayerQvmCore* core = playerCore_;
    if (eventTypeIs(this, type, player::kEventNameUncaughtError) && core && core->uncaughtErrorListeners > 0)
        core->uncaughtErrorListeners--;
    auto decrement = [&](int32_t counter) {
        if (table_->counts[counter] > 0) table_->counts[counter]--;
    };
    if (isTouchEventType(this, type) && table_->counts[ListenerTable::kTouch] > 0) {
        decrement(ListenerTable::kTouch);
        if (core && core->touchListeners > 0) core->touchListeners--;
    }
    if (isGestureEventType(this, type) && table_->counts[ListenerTable::kGesture] > 0) {
        decrement(ListenerTable::kGesture);
        if (core && core->gestureListeners > 0) core->gestureListeners--;
    }
    const int32_t counter = broadcastCounterOf(this, type);
    if (counter >= 0) {
        const bool last = table_->counts[counter] == 1;
        decrement(counter);
        if (last) joinFrameBroadcast(counter, false);
    }
    if (counter == ListenerTable::kRender && isDisplayObject()) {
        player::PlayerCodeContext* caller = callerCodeContext(this->core());
        player::SecurityContext* context = caller ? caller->securityContext : nullptr;
        if (player::DisplayList* list = displayListOf()) {
            list->unregisterRenderListener(effectiveTarget(), context);
        } else {
            std::vector<player::SecurityContext*>& pending = table_->pendingRender;
            pending.erase(std::remove(pending.begin(), pending.end(), context), pending.end());
        }
    }
}

player::DisplayList* EventDispatcherObject::displayListOf() {
    return node_ ? node_->displayList() : nullptr;
}

namespace {
int frameBroadcastKindOf(int32_t counter) {
    switch (counter) {
    case ListenerTable::kEnterFrame:
        return player::FrameBroadcastList::kEnterFrame;
    case ListenerTable::kFrameConstructed:
        return player::FrameBroadcastList::kFrameConstructed;
    case ListenerTable::kExitFrame:
        return player::FrameBroadcastList::kExitFrame;
    case ListenerTable::kFrameLabel:
        return player::FrameBroadcastList::kFrameLabel;
    default:
        return -1;
    }
}
} // namespace

void EventDispatcherObject::joinFrameBroadcast(int32_t counter, bool join) {
    if (counter == ListenerTable::kActivate || counter == ListenerTable::kDeactivate ||
        counter == ListenerTable::kThrottle) {
        // Any dispatcher hears the application's activation and the
        // player's throttling.
        if (PlayerQvmCore* core = playerCore_)
            core->joinActivation(effectiveTarget(),
                                 counter == ListenerTable::kActivate     ? PlayerQvmCore::kActivateRegistry
                                 : counter == ListenerTable::kDeactivate ? PlayerQvmCore::kDeactivateRegistry
                                                                         : PlayerQvmCore::kThrottleRegistry,
                                 join);
        return;
    }
    // The frame broadcasts: a display object's display list, a frame
    // label's clip's, or the player's main display list while there is none.
    const int kind = frameBroadcastKindOf(counter);
    if (kind < 0) return;
    player::DisplayList* list = nullptr;
    if (kind == player::FrameBroadcastList::kFrameLabel) {
        int32_t frame = 0;
        EventDispatcherObject* label = of(effectiveTarget());
        if (player::SObject* clip = label ? label->frameLabelClip(frame) : nullptr)
            list = clip->displayList();
    } else if (isDisplayObject()) {
        list = displayListOf();
    } else {
        return;
    }
    if (!list)
        if (PlayerQvmCore* core = playerCore_)
            if (core->player()) list = core->player()->stageDisplayList();
    if (!list) return;
    if (join)
        list->frameBroadcasts[kind].add(effectiveTarget());
    else
        list->frameBroadcasts[kind].remove(effectiveTarget());
}

void EventDispatcherObject::rejoinFrameBroadcasts() {
    if (!table_) return;
    for (int32_t counter :
         {ListenerTable::kEnterFrame, ListenerTable::kFrameConstructed, ListenerTable::kExitFrame})
        if (table_->counts[counter] > 0) joinFrameBroadcast(counter, true);
}

void EventDispatcherObject::applyPendingRenderRegistrations(player::SObject* node) {
    for (player::SObject* child = node ? node->firstChild : nullptr; child; child = child->nextSibling) {
        void* object = child->getScriptObject();
        if (auto* dispatcher = object ? EventDispatcherObject::ofNodeObject(object) : nullptr)
            dispatcher->applyPendingRenderRegistrations(child);
    }
    if (!table_ || table_->pendingRender.empty()) return;
    player::DisplayList* list = displayListOf();
    if (!list) return;
    for (player::SecurityContext* context : table_->pendingRender)
        list->registerRenderListener(effectiveTarget(), context);
    table_->pendingRender.clear();
}

void EventDispatcherObject::dropAllListeners() {
    // The broadcasts and the render registration of the calling code go.
    if (table_)
        for (int32_t counter :
             {ListenerTable::kEnterFrame, ListenerTable::kFrameConstructed, ListenerTable::kExitFrame,
              ListenerTable::kFrameLabel, ListenerTable::kActivate, ListenerTable::kDeactivate,
              ListenerTable::kThrottle})
            if (table_->counts[counter] > 0) joinFrameBroadcast(counter, false);
    if (table_)
        if (PlayerQvmCore* core = playerCore_) {
            core->touchListeners = std::max(0, core->touchListeners - table_->counts[ListenerTable::kTouch]);
            core->gestureListeners =
                std::max(0, core->gestureListeners - table_->counts[ListenerTable::kGesture]);
        }
    if (table_ && table_->counts[ListenerTable::kRender] > 0)
        if (player::DisplayList* list = displayListOf()) {
            player::PlayerCodeContext* caller = callerCodeContext(core());
            list->unregisterRenderListener(effectiveTarget(), caller ? caller->securityContext : nullptr);
        }
    soleList_ = nullptr;
    table_.reset();
    stackTrace_ = nullptr;
}

void EventDispatcherObject::removeListenersOfContent(player::ScriptPlayer* file) {
    if (!table_) return;
    const uint32_t generation = eventDispatchGeneration(playerCore_);
    for (ListenerMap* map : {table_->capture.get(), table_->bubble.get()}) {
        if (!map) continue;
        for (size_t b = 0; b < map->bucketCount(); b++)
            for (auto& [type, list] : map->bucket(b).types) {
                list->purge(generation);
                list->removeOfContent(file);
            }
    }
}

} // namespace qvmplus
