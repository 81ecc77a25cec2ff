#include "player/display/ActionList.h"

#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/DisplayHost.h"

namespace player {

namespace {
constexpr uint32_t kActionAllocFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
constexpr int32_t kLastVersionWithoutEvents = 5;
// Compaction once at least 30% of the entries are empty.
constexpr size_t kCompactTenths = 2;
} // namespace

QueuedAction::~QueuedAction() {
    code = nullptr;
    target = nullptr;
    event = kPlainBlock;
    securityContext = nullptr;
    next = nullptr;
    object = nullptr;
}

bool QueuedAction::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(next);
    gc->tracePointer(object);
    return false;
}

ActionList* ActionList::create(HXgc::GC* gc) {
    void* memory = gc->allocate(sizeof(ActionList), kActionAllocFlags);
    if (!memory) return nullptr;
    return new (memory) ActionList();
}

ActionList::~ActionList() {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    // Outside a sweep the records go with the list; in a sweep they are
    // dead as well and left to it.
    if (!gc->collecting) {
        for (QueuedAction* record = head; record;) {
            QueuedAction* next = record->next;
            record->~QueuedAction();
            gc->free(record);
            record = next;
        }
    }
    head = tail = nullptr;
}

bool ActionList::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(head);
    gc->tracePointer(tail);
    return false;
}

void ActionList::append(QueuedAction* record) {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (tail)
        gc->barrierStore(tail, &tail->next, record);
    else
        gc->barrierStore(this, &head, record);
    gc->barrierStore(this, &tail, record);
}

QueuedAction* ActionList::queueAction(DisplayHost* player, const uint8_t* code, int32_t fileOffset,
                                      DisplayTimeline* target, int32_t event, SecurityContext* context,
                                      void* object, int32_t length, int32_t flags) {
    if (locked) return nullptr;
    if (target && event != QueuedAction::kPlainBlock &&
        (!target->hasPlayer() || target->contentVersion() <= kLastVersionWithoutEvents))
        return nullptr;
    if (!context) {
        if (!target) return nullptr;
        context = target->rootSecurityContext();
        if (!context) return nullptr;
    }
    if (player) context = player->actionSecurityContext(context);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    void* memory = gc->allocate(sizeof(QueuedAction), kActionAllocFlags);
    if (!memory) return nullptr;
    auto* record = new (memory) QueuedAction();
    record->target = target;
    record->securityContext = context;
    gc->barrierStoreMixed(record, &record->object, object);
    record->fileOffset = fileOffset;
    record->fileOffsetCopy = fileOffset;
    record->code = code;
    record->flags = flags;
    record->event = event;
    record->length = length;
    record->sandboxed = player && player->isSandboxed(context) ? 1 : 0;
    append(record);
    return record;
}

void ActionList::forgetTimeline(DisplayTimeline* timeline, int32_t mode) {
    if (!timeline) return;
    for (QueuedAction* record = head; record; record = record->next) {
        if (record->target != timeline) continue;
        // Mode 1 keeps the timeline's own clip actions: only a record its
        // clip-action table does not hold is neutralised, and without a
        // table none is.
        if (mode == 1 && (!timeline->hasClipActions() ||
                          timeline->ownsClipAction(record->code ? record->code + record->codeOffset : nullptr,
                                                   record->event)))
            continue;
        record->code = nullptr;
        record->target = nullptr;
        record->event = QueuedAction::kPlainBlock;
    }
}

void ActionList::moveTimelineActions(DisplayTimeline* timeline, ActionList* to, bool keepHead) {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    QueuedAction* previous = nullptr;
    QueuedAction* record = head;
    if (keepHead && record) {
        previous = record;
        record = record->next;
    }
    while (record) {
        QueuedAction* next = record->next;
        if (record->target == timeline) {
            if (previous)
                gc->barrierStore(previous, &previous->next, next);
            else
                gc->barrierStore(this, &head, next);
            if (tail == record) gc->barrierStore(this, &tail, previous);
            record->next = nullptr;
            to->append(record);
        } else {
            previous = record;
        }
        record = next;
    }
}

void ActionList::prependAll(ActionList* other) {
    if (!other || !other->head) return;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    gc->barrierStore(other->tail, &other->tail->next, head);
    if (!tail) gc->barrierStore(this, &tail, other->tail);
    gc->barrierStore(this, &head, other->head);
    other->head = other->tail = nullptr;
}

void ActionList::clear() {
    head = tail = nullptr;
}

int32_t ActionList::count() const {
    int32_t n = 0;
    for (const QueuedAction* record = head; record; record = record->next) ++n;
    return n;
}

ActionQueues::ActionQueues(HXgc::GC* gc) {
    root_.emplace(gc, &initActionList, uint32_t(4 * sizeof(ActionList*)));
    initActionList = ActionList::create(gc);
    constructActionList = ActionList::create(gc);
    actionList = ActionList::create(gc);
    deferredActionList = ActionList::create(gc);
}

void ActionQueues::forgetTimeline(DisplayTimeline* timeline, NewScriptThreadList* registry) {
    for (ActionList* list : {actionList, deferredActionList, initActionList, constructActionList})
        if (list) list->forgetTimeline(timeline, 0);
    if (registry) registry->remove(timeline);
}

void ActionQueues::actionStep(uint32_t actionsHook) {
    if (actionList && deferredActionList) actionList->prependAll(deferredActionList);
    if (actionsHook != 0) return;
    for (ActionList* list : {actionList, deferredActionList, initActionList, constructActionList})
        if (list) list->clear();
}

void NewScriptThreadList::add(DisplayTimeline* timeline) {
    timeline->registryIndex = uint32_t(entries_.size());
    entries_.push_back(timeline);
    ++live_;
}

bool NewScriptThreadList::contains(const DisplayTimeline* timeline) const {
    return timeline->registryIndex < entries_.size() && entries_[timeline->registryIndex] == timeline;
}

void NewScriptThreadList::remove(DisplayTimeline* timeline) {
    const uint32_t index = timeline->registryIndex;
    if (index >= entries_.size() || entries_[index] != timeline) return;
    entries_[index] = nullptr;
    timeline->registryIndex = 0;
    --live_;
}

void NewScriptThreadList::compact() {
    if (entries_.empty()) return;
    const size_t emptyCount = entries_.size() - size_t(live_);
    if (10 * emptyCount / entries_.size() <= kCompactTenths) return;
    size_t out = 0;
    for (DisplayTimeline* timeline : entries_) {
        if (!timeline) continue;
        timeline->registryIndex = uint32_t(out);
        entries_[out++] = timeline;
    }
    entries_.resize(out);
}

NewScriptThreadListIterator::NewScriptThreadListIterator(NewScriptThreadList& registry)
    : registry_(registry), nextIndex_(registry.length() - 1), chained_(registry.iterators_) {
    registry.iterators_ = this;
}

NewScriptThreadListIterator::~NewScriptThreadListIterator() {
    NewScriptThreadListIterator** link = &registry_.iterators_;
    while (*link && *link != this) link = &(*link)->chained_;
    if (*link) *link = chained_;
    if (!registry_.iterators_) registry_.compact();
}

DisplayTimeline* NewScriptThreadListIterator::next() {
    while (nextIndex_ >= 0) {
        DisplayTimeline* timeline = registry_.entries_[size_t(nextIndex_--)];
        if (timeline) return timeline;
    }
    return nullptr;
}

} // namespace player
