// The player's queues of legacy action blocks and events, and the registry
// through which it walks its timelines. Legacy bytecode does not run in
// this player: records are queued for bookkeeping (who queued what for
// which timeline) and the frame's action step empties every queue.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "gc/GCRoot.h"

namespace HXgc {
class GC;
}

namespace player {

class DisplayHost;
class DisplayTimeline;
class NewScriptThreadList;
class SecurityContext;

class QueuedAction : public HXgc::GCFinalizedObject {
public:
    static constexpr int32_t kPlainBlock = -1;
    static constexpr int32_t kNoLength = 0x7FFFFFFF;

    ~QueuedAction() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The timeline the code runs for; timelines are not collected here and
    // are cleared from the queues when they go.
    DisplayTimeline* target = nullptr;
    SecurityContext* securityContext = nullptr;
    QueuedAction* next = nullptr;
    void* object = nullptr;
    int32_t fileOffset = 0;
    int32_t fileOffsetCopy = 0;
    const uint8_t* code = nullptr;
    int32_t flags = 0;
    int32_t codeOffset = 0;
    int32_t event = kPlainBlock;
    int32_t length = kNoLength;
    uint8_t sandboxed = 0;

private:
    friend class ActionList;
    QueuedAction() = default;
};

class ActionList : public HXgc::GCFinalizedObject {
public:
    // An empty list on gc; null when allocation fails.
    static ActionList* create(HXgc::GC* gc);
    ~ActionList() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Appends a record unless the list is locked, the event belongs to
    // content of version 5 or lower, or no security context is found.
    // The record, or null when nothing was queued.
    QueuedAction* queueAction(DisplayHost* player, const uint8_t* code, int32_t fileOffset,
                              DisplayTimeline* target, int32_t event, SecurityContext* context,
                              void* object = nullptr, int32_t length = QueuedAction::kNoLength,
                              int32_t flags = 0);
    // Neutralises the timeline's records (they keep their place); mode 1
    // spares the records of the timeline's own clip actions.
    void forgetTimeline(DisplayTimeline* timeline, int32_t mode);
    // Moves the timeline's records to the end of to, in order; keepHead
    // leaves the head record (it may be running) where it is.
    void moveTimelineActions(DisplayTimeline* timeline, ActionList* to, bool keepHead);
    // other's records go in front of this list's; other ends empty.
    void prependAll(ActionList* other);
    // Empties the list; the records are left to the collector.
    void clear();
    bool empty() const { return head == nullptr; }
    int32_t count() const;

    QueuedAction* head = nullptr;
    QueuedAction* tail = nullptr;
    uint8_t locked = 0;

private:
    ActionList() = default;
    void append(QueuedAction* record);
};

// The four action queues of a player, rooted while it lives.
struct ActionQueues {
    explicit ActionQueues(HXgc::GC* gc);
    ActionQueues(const ActionQueues&) = delete;
    ActionQueues& operator=(const ActionQueues&) = delete;
    // Neutralises a dying timeline's records in every list, in the order
    // main, deferred, init, construct, and takes it out of the registry.
    void forgetTimeline(DisplayTimeline* timeline, NewScriptThreadList* registry = nullptr);
    // The frame's action step: deferred records go in front of the main
    // ones and, since no legacy code runs, every list is emptied when the
    // actions-manager hook reports nothing.
    void actionStep(uint32_t actionsHook);

    ActionList* initActionList = nullptr;
    ActionList* constructActionList = nullptr;
    ActionList* actionList = nullptr;
    ActionList* deferredActionList = nullptr;

private:
    std::optional<HXgc::GCRoot> root_;
};

class NewScriptThreadListIterator;

// The player's timelines in creation order. Removal empties a slot; the
// list compacts itself when the last iteration over it ends.
class NewScriptThreadList {
public:
    void add(DisplayTimeline* timeline);
    void remove(DisplayTimeline* timeline);
    bool contains(const DisplayTimeline* timeline) const;
    int32_t liveCount() const { return live_; }
    int32_t length() const { return int32_t(entries_.size()); }

private:
    friend class NewScriptThreadListIterator;
    void compact();

    std::vector<DisplayTimeline*> entries_;
    NewScriptThreadListIterator* iterators_ = nullptr;
    int32_t live_ = 0;
};

// Visits the live timelines newest first; timelines removed during the
// walk are skipped and ones added during it are not visited.
class NewScriptThreadListIterator {
public:
    explicit NewScriptThreadListIterator(NewScriptThreadList& registry);
    ~NewScriptThreadListIterator();
    NewScriptThreadListIterator(const NewScriptThreadListIterator&) = delete;
    NewScriptThreadListIterator& operator=(const NewScriptThreadListIterator&) = delete;
    // The next live timeline, or null.
    DisplayTimeline* next();

private:
    NewScriptThreadList& registry_;
    int32_t nextIndex_;
    NewScriptThreadListIterator* chained_;
};

} // namespace player
