// The native halves of vantel.utils:Timer and vantel.events:TimerEvent. A
// running timer is one TimerRecord in the player's IntervalMgr; each firing
// calls the tick function the script half handed to _start.
//
// The record (owned by the IntervalMgr) and the timer (owned by the
// collector) meet only through a shared TimerLink: each one's destructor
// clears its own side of the link and never touches the other, so the
// order in which they die does not matter. The record does not keep the
// timer alive: a timer nothing refers to is collected and its record ends.
#pragma once

#include <memory>

#include "gc/GCMember.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/foundation/IntervalTimer.h"
#include "vm/classes/TypedMethodCall.h"

namespace qvmplus {

class TimerObject;
class TimerRecord;

struct TimerLink {
    TimerObject* timer = nullptr;
    TimerRecord* record = nullptr;
};

class TimerRecord : public player::IntervalTimer {
public:
    TimerRecord(double interval, player::IntervalHost* host, player::ScriptPlayer* target,
                const player::SecurityContext* context, std::shared_ptr<TimerLink> link);
    ~TimerRecord() override;

    // Calls the timer's tick function; a timer that is gone ends the record.
    void fire() override;
    // The content file goes: a "clearArrayEntry" method of the timer, when
    // script defines one, is called and its errors are dropped.
    void detach() override;

private:
    // The link's timer when the record was made. While the record is not
    // done that timer lives and its link names this record: a timer that
    // dies or stops finishes its running record first. Within the lines a
    // pass fetches ahead.
    TimerObject* timer_;
    std::shared_ptr<TimerLink> link_;
};

class TimerObject : public EventDispatcherObject {
public:
    TimerObject(VTable* ivtable, ScriptObject* delegate);
    ~TimerObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives of Timer

    // Nothing when the timer runs; otherwise a new record due delay ms from
    // now, calling closure.
    void _start(double delay, ScriptObject* closure);
    void _timerDispatch();
    void stop();
    bool get_running() const;

    // ---- What the record and tests use

    ScriptObject* tickFunction() const { return tick_.get(); }
    // The method and receiver of a tick that is a method closure held
    // strongly (the script half's own tick always is): the record calls them
    // without the closure and without an argument vector. Null otherwise.
    MethodEnv* tickMethod() const { return tickMethod_; }
    Atom tickReceiver() const { return tickReceiver_; }
    TypedMethodCall& tickCall() { return tickCall_; }
    TimerRecord* runningRecord() const { return link_ ? link_->record : nullptr; }
    player::SecurityContext* creatorContext() const { return context_; }
    // Builds a TimerEvent of type and dispatches it when someone listens on
    // the timer's path (errors of its listeners are reported); afterwards the
    // player's update-after-event request is cleared. True when the event
    // went out and a listener prevented its default.
    bool dispatchTimerEvent(String* type, bool bubbles, bool cancelable);
    // Timer objects alive in the process (collected ones leave the count).
    static int32_t liveCount();
    // TimerEvents the "timer" dispatch has built on the calling thread.
    static uint64_t eventsBuilt();

private:
    // Builds the TimerEvent and sends it over path, or to this object alone
    // when path is null; its errors are reported with the timer as target.
    void buildAndDispatch(player::PlayerQvmCore* core, PropagationPath* path, String* type, bool bubbles,
                          bool cancelable, bool* prevented);

    player::SecurityContext* context_ = nullptr;
    std::shared_ptr<TimerLink> link_;
    HXgc::GCRCMember<ScriptObject> tick_;
    // What tick_ holds (its closure keeps both alive).
    MethodEnv* tickMethod_ = nullptr;
    Atom tickReceiver_ = nullObjectAtom;
    // The typed entry of tickMethod_, filled by its first call.
    TypedMethodCall tickCall_;
    // The TimerEvent class of the timer's toplevel, found on the first
    // event (the library's lookup by name walks the whole manifest).
    CommonEventClass eventClass_;
};

class TimerClass : public ClassClosure {
public:
    explicit TimerClass(VTable* cvtable) : ClassClosure(cvtable, TimerObject::createFor) {}
};

class TimerEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls);
    void updateAfterEvent();
};

class TimerEventClass : public ClassClosure {
public:
    explicit TimerEventClass(VTable* cvtable) : ClassClosure(cvtable, TimerEventObject::createFor) {}
};

} // namespace qvmplus
