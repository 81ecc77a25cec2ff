#include "player/core/TimerObject.h"

#include <algorithm>
#include <atomic>

#include "gc/RCObject-inline.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/TypedMethodCall-inline.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Diagnostics: live timers of the whole process, counted from any player's
// thread; the events built, per thread (a plain count on the hot path).
std::atomic<int32_t> gLiveTimers{0};
thread_local uint64_t tTimerEventsBuilt = 0;

} // namespace

// ---- TimerRecord

TimerRecord::TimerRecord(double interval, player::IntervalHost* host, player::ScriptPlayer* target,
                         const player::SecurityContext* context, std::shared_ptr<TimerLink> link)
    : IntervalTimer(interval, true, host, target, context), timer_(link->timer), link_(std::move(link)) {
    declareNoTargetCheck();
    link_->record = this;
}

TimerRecord::~TimerRecord() {
    if (link_->record == this) link_->record = nullptr;
}

void TimerRecord::fire() {
    // Without reading the link: a record not done has its timer.
    TimerObject* timer = isDone() ? nullptr : timer_;
    if (!timer) {
        setDone();
        return;
    }
    // What the firing reads of the timer (its native fields, then the
    // script's count and limit just after them) and of its listener list is
    // fetched at once instead of line by line as the tick gets to it.
    // A fixed count of lines, every one of them touched by the span.
    const auto* at = reinterpret_cast<const char*>(timer);
    constexpr size_t kLines = (sizeof(TimerObject) + 32 + 63) / 64 + 1;
    for (size_t line = 0; line < kLines; ++line)
        __builtin_prefetch(at + std::min(line * 64, sizeof(TimerObject) + 31));
    timer->prefetchListeners();
    ScriptObject* tick = timer->tickFunction();
    if (!tick) return;
    // The timer stays alive while its tick runs, whatever the tick drops.
    HXgc::RCObject::incrementRef(timer);
    // As for event listeners: a null receiver, which a plain function reads
    // as the global object of its domain.
    Atom argv[1] = {nullObjectAtom};
    PlayerQvmCore* core = timer->playerCore();
    if (core) core->armIntervalPassDeadline();
    // The player's core is the timer's VM core (no call to find it again).
    TryFrame frame(core ? core : timer->core());
    try {
        if (MethodEnv* method = timer->tickMethod())
            callWithoutArgumentsInline(timer->tickCall(), method, timer->tickReceiver());
        else
            tick->call(0, argv);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (core) core->reportUncaughtErrorFor(thrown.exception, timer);
    }
    HXgc::RCObject::decrementRef(timer);
}

void TimerRecord::detach() {
    TimerObject* timer = link_->record == this ? link_->timer : nullptr;
    if (!timer) return;
    QvmCore* core = timer->core();
    Namespace* ns = core->internNamespace(core->internStaticLatin1("vantel.utils"),
                                          Namespace::kPackageInternal, core->apiVersion());
    const Multiname name(core->internStaticLatin1("clearArrayEntry"), ns);
    HXgc::RCObject::incrementRef(timer);
    TryFrame frame(core);
    frame.setKind(TryFrame::kCatchAllToo);
    try {
        const Atom hook = timer->toplevel()->getPropertyByMultiname(timer->atom(), name, timer->vtable());
        ScriptObject* f =
            atomIsObject(hook) && !atomIsNull(hook) ? QvmCore::atomToScriptObject(hook) : nullptr;
        if (f && f->functionCallEnv()) {
            Atom argv[1] = {timer->atom()};
            f->call(0, argv);
        }
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    HXgc::RCObject::decrementRef(timer);
}

// ---- TimerObject

TimerObject::TimerObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate), context_(securityContextOf()) {
    gLiveTimers++;
}

TimerObject::~TimerObject() {
    gLiveTimers--;
    if (link_) {
        // Only the link is touched: the record may already be gone, and a
        // record still running ends at its next firing or purge.
        if (link_->record) link_->record->setDone();
        link_->timer = nullptr;
        link_.reset();
    }
    tick_ = nullptr;
    tickMethod_ = nullptr;
    tickReceiver_ = nullObjectAtom;
    tickCall_ = TypedMethodCall();
    eventClass_.set(nullptr);
    context_ = nullptr;
}

ScriptObject* TimerObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TimerObject))) TimerObject(cls->ivtable(), cls->prototype());
}

bool TimerObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        tick_.trace(gc);
        eventClass_.trace(gc);
    }
    return more;
}

int32_t TimerObject::liveCount() {
    return gLiveTimers;
}

uint64_t TimerObject::eventsBuilt() {
    return tTimerEventsBuilt;
}

bool TimerObject::get_running() const {
    return runningRecord() != nullptr;
}

void TimerObject::_start(double delay, ScriptObject* closure) {
    if (get_running()) return;
    PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) return;
    tick_ = closure;
    // A strong closure's method and receiver never change; a weak one's
    // may go, so it is called as any function.
    MethodClosure* method = closure ? closure->asMethodClosure() : nullptr;
    const bool strong = method && !dynamic_cast<WeakMethodClosure*>(method);
    tickMethod_ = strong ? method->getCallEnv() : nullptr;
    tickReceiver_ = strong ? method->receiverAtom() : nullObjectAtom;
    tickCall_ = TypedMethodCall();
    player::PlayerCodeContext* caller = callerCodeContext(this->core());
    // A new link: a record stopped before stays with the old one.
    if (link_) link_->timer = nullptr;
    link_ = std::make_shared<TimerLink>();
    link_->timer = this;
    auto* record =
        new TimerRecord(delay, player->intervalHost(), caller ? caller->player : nullptr, context_, link_);
    double id = 0;
    if (!player->intervals().add(record, id)) {
        link_->record = nullptr;
        delete record;
    }
}

void TimerObject::stop() {
    if (TimerRecord* record = runningRecord()) {
        record->setDone();
        link_->record = nullptr;
    }
}

void TimerObject::_timerDispatch() {
    PlayerQvmCore* core = playerCore();
    if (!core) return;
    // Nobody registered on a timer that is no display object: no name to
    // intern and no path to walk.
    if (!listenerTable() && !displayNode()) {
        if (core->player()) core->player()->finishUpdateAfterEvent();
        return;
    }
    // The player's constant "timer": no interning on every tick.
    constexpr int32_t kTimerEventName = 113;
    dispatchTimerEvent(core->constant(kTimerEventName), false, false);
}

// Inline in dispatchTimerEvent, its only caller: once per listened firing.
[[gnu::always_inline]] inline void TimerObject::buildAndDispatch(PlayerQvmCore* core, PropagationPath* path,
                                                                 String* type, bool bubbles, bool cancelable,
                                                                 bool* prevented) {
    if (!eventClass_.get()) eventClass_.set(core->playerClass(toplevel(), "vantel.events:TimerEvent"));
    if (!eventClass_.get()) return;
    tTimerEventsBuilt++;
    TryFrame frame(core);
    try {
        if (EventObject* event = eventClass_.construct(type, bubbles, cancelable)) {
            if (path)
                dispatch(event, *path, prevented);
            else
                dispatchAtTarget(event, prevented);
        }
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, this);
    }
}

bool TimerObject::dispatchTimerEvent(String* type, bool bubbles, bool cancelable) {
    PlayerQvmCore* core = playerCore();
    if (!core || !canDispatchEvents(core)) return false;
    bool prevented = false;
    // A timer that is no display object (the usual one) has no path: the
    // event goes to its own listeners only.
    if (!isDisplayObject()) {
        if (hasListenerFor(type, true))
            buildAndDispatch(core, nullptr, type, bubbles, cancelable, &prevented);
    } else {
        // core is this object's VM core.
        PropagationPath path(core->gc());
        if (willAnyListen(type, true, path))
            buildAndDispatch(core, &path, type, bubbles, cancelable, &prevented);
    }
    if (core->player()) core->player()->finishUpdateAfterEvent();
    return prevented;
}

// ---- TimerEventObject

ScriptObject* TimerEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TimerEventObject)))
        TimerEventObject(cls->ivtable(), cls->prototype());
}

void TimerEventObject::updateAfterEvent() {
    if (PlayerQvmCore* core = playerCoreOf(this))
        if (player::CorePlayer* player = core->player()) player->legacy().setUpdateAfterEvent();
}

} // namespace qvmplus
