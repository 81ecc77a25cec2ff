#include "player/legacy/LegacyIntervalTimer.h"

#include <new>

#include "gc/GC.h"
#include "player/foundation/IntervalMgr.h"
#include "player/legacy/LegacyIntervalHost.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

namespace {

int32_t slotCount(int32_t argumentCount) {
    return 2 + (argumentCount > 0 ? argumentCount : 0);
}

} // namespace

LegacyIntervalTimer::LegacyIntervalTimer(double interval, bool repeat, LegacyIntervalHost* host,
                                         ScriptPlayer* content, const SecurityContext* context,
                                         ScriptObject* target, StringRep16* methodName, int32_t argumentCount,
                                         const ScriptAtom* arguments)
    : IntervalTimer(interval, repeat, host, content, context), legacyHost_(host),
      argumentCount_(argumentCount > 0 ? argumentCount : 0) {
    LegacyPlayer& player = host->legacyPlayer();
    HXgc::GC* gc = player.collector();
    // A root the collector scans and that pins what it refers to at a reap.
    slots_ =
        static_cast<ScriptAtom*>(gc->allocRCRoot(uint32_t(slotCount(argumentCount_) * sizeof(ScriptAtom))));
    slots_[kNameSlot] = methodName ? ScriptAtom::fromStringRep(methodName) : ScriptAtom::undefined();
    slots_[kHandleSlot] = ScriptAtom::fromHandle(target->handle(&player));
    for (int32_t i = 0; i < argumentCount_; ++i) {
        slots_[kFirstArgumentSlot + i] = arguments[i];
        ScriptAtom::retain(arguments[i]);
    }
}

LegacyIntervalTimer::~LegacyIntervalTimer() {
    for (int32_t i = 0; i < argumentCount_; ++i) {
        ScriptAtom::release(slots_[kFirstArgumentSlot + i]);
        slots_[kFirstArgumentSlot + i] = ScriptAtom::undefined();
    }
    legacyHost_->legacyPlayer().collector()->freeRCRoot(slots_);
}

ScriptObjectHandle* LegacyIntervalTimer::targetHandle() const {
    return slots_[kHandleSlot].asHandle();
}

void LegacyIntervalTimer::fire() {
    LegacyPlayer& player = legacyHost_->legacyPlayer();
    QuillonStack& stack = player.operandStack();
    // Last argument first, so that the first ends on top.
    stack.reserve(uint32_t(argumentCount_));
    for (int32_t i = argumentCount_ - 1; i >= 0; --i) stack.push(argument(i));
    ScriptObject* target = targetHandle()->resolve(&player);
    if (player.callLegacyFunction(target, legacyHost_->rootTimeline(), methodName(), argumentCount_, false,
                                  nullptr, 0, 0) == 1)
        legacyHost_->runPendingActions(1);
    if (legacyHost_->isDeferringLegacyCalls()) {
        legacyHost_->addPendingTimerCall(this);
    } else {
        stack.pop();
        legacyHost_->clearUpdateAfterEvent();
    }
    if (!repeats()) setDone();
}

void LegacyIntervalTimer::checkTarget() {
    if (!targetHandle()->resolve(&legacyHost_->legacyPlayer())) setDone();
}

void LegacyIntervalTimer::rearm() {
    if (!legacyHost_->isClosing() && !legacyHost_->hasContentError()) {
        legacyHost_->legacyPlayer().operandStack().pop();
        legacyHost_->clearUpdateAfterEvent();
    }
    schedule();
}

LegacyIntervalTimer* createLegacyInterval(LegacyIntervalHost* host, double interval, bool repeat,
                                          ScriptObject* target, StringRep16* methodName,
                                          int32_t argumentCount, const ScriptAtom* arguments,
                                          ScriptPlayer* content, const SecurityContext* context, double& id) {
    id = 0;
    auto* timer = new (std::nothrow) LegacyIntervalTimer(interval, repeat, host, content, context, target,
                                                         methodName, argumentCount, arguments);
    if (!timer) return nullptr;
    if (!host->intervalMgr().add(timer, id)) {
        delete timer;
        id = 0;
        return nullptr;
    }
    return timer;
}

namespace {

void setTimer(LegacyIntervalHost& host, LegacyNativeCall& call, bool repeat) {
    LegacyPlayer& player = host.legacyPlayer();
    if (call.argumentCount < 2 || call.argument(1).isUndefined()) return;
    const ScriptAtom first = call.argument(0);
    // A function is called itself; an object, or a timeline's handle, has
    // its method called by the name that comes next.
    const bool isFunction = first.isObject() && first.asObject()->isFunction();
    ScriptObject* target = nullptr;
    if (isFunction)
        target = first.asObject();
    else if (first.isObject() || first.kind() == ScriptAtom::kHandle)
        target = host.atomToObject(first);
    if (!target) return;

    StringRep16* methodName = nullptr;
    int32_t interval = 0;
    int32_t firstExtra = 0;
    if (isFunction) {
        interval = player.atomToInt32(call.argument(1));
        firstExtra = 2;
    } else {
        if (call.argumentCount < 3 || call.argument(2).isUndefined()) return;
        methodName = host.atomToStringRep(call.argument(1));
        if (!methodName) return;
        interval = player.atomToInt32(call.argument(2));
        firstExtra = 3;
    }

    const SecurityContext* caller = player.currentSecurityContext();
    if (!host.canAccess(caller, target->securityContext())) return;
    const SecurityContext* context = player.contentVersionOf(caller) >= 8 ? caller : nullptr;
    const int32_t extras = call.argumentCount > firstExtra ? call.argumentCount - firstExtra : 0;
    double id = 0;
    if (!createLegacyInterval(&host, interval, repeat, target, methodName, extras,
                              call.arguments + firstExtra, host.actionMovie(), context, id))
        return;
    call.result = ScriptAtom::fromNumber(id, player.collector());
}

void clearTimer(LegacyIntervalHost& host, LegacyNativeCall& call) {
    if (call.argumentCount < 1 || call.argument(0).isUndefined()) return;
    LegacyPlayer& player = host.legacyPlayer();
    const double id = player.atomToInt32(call.argument(0));
    IntervalMgr& timers = host.intervalMgr();
    if (timers.isClearDenied(id, player.currentSecurityContext())) return;
    timers.markDone(id);
}

} // namespace

void legacyIntervalNative(LegacyIntervalHost& host, LegacyNativeCall& call) {
    switch (call.nativeData) {
    case kLegacySetInterval:
        setTimer(host, call, true);
        break;
    case kLegacyClearInterval:
        clearTimer(host, call);
        break;
    case kLegacySetTimeout:
        setTimer(host, call, false);
        break;
    default:
        break;
    }
}

} // namespace player
