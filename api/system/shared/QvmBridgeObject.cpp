#include "api/system/shared/QvmBridgeObject.h"

#include <memory>

#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerSecurity.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Argument vectors up to this many bytes stay on the native stack.
constexpr size_t kNativeBridgeListBytes = 4000;

// The legacy form of one argument list: counted slots (on the native stack
// for short lists) and the plain values the handler reads.
class LegacyArgumentList {
public:
    explicit LegacyArgumentList(uint32_t count) : count_(count) {
        if (count_ * (sizeof(player::RCScriptAtom) + sizeof(player::ScriptAtom)) > kNativeBridgeListBytes) {
            heapSlots_ = std::make_unique<player::RCScriptAtom[]>(count_);
            heapValues_ = std::make_unique<player::ScriptAtom[]>(count_);
        }
    }
    player::ScriptAtom* slot(uint32_t i) { return (heapSlots_ ? heapSlots_.get() : localSlots_)[i].slot(); }
    // The values, once every slot is filled.
    const player::ScriptAtom* values() {
        player::RCScriptAtom* slots = heapSlots_ ? heapSlots_.get() : localSlots_;
        player::ScriptAtom* values = heapValues_ ? heapValues_.get() : localValues_;
        for (uint32_t i = 0; i < count_; ++i) values[i] = slots[i].get();
        return values;
    }

private:
    static constexpr uint32_t kLocal =
        kNativeBridgeListBytes / (sizeof(player::RCScriptAtom) + sizeof(player::ScriptAtom));
    uint32_t count_;
    player::RCScriptAtom localSlots_[kLocal];
    player::ScriptAtom localValues_[kLocal];
    std::unique_ptr<player::RCScriptAtom[]> heapSlots_;
    std::unique_ptr<player::ScriptAtom[]> heapValues_;
};

} // namespace

QvmBridgeObject::QvmBridgeObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

QvmBridgeObject::~QvmBridgeObject() {
    peer_.set(player::ScriptAtom::undefined());
}

bool QvmBridgeObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) player::traceScriptAtom(gc, peer_.get());
    return more;
}

player::CorePlayer* QvmBridgeObject::player() const {
    return playerCore() ? playerCore()->player() : nullptr;
}

void QvmBridgeObject::setPeer(player::ScriptObject* peer, int32_t classId) {
    legacyClassId_ = classId;
    peer_.set(peer ? player::ScriptAtom::fromObjectPointer(peer) : player::ScriptAtom::undefined());
}

void QvmBridgeObject::createPeer(const char* className, int32_t classId, const Atom* argv, uint32_t argc,
                                 const char* holderName) {
    legacyClassId_ = classId;
    peer_.set(player::ScriptAtom::undefined());
    player::CorePlayer* p = player();
    if (!p || !className) return;
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(toplevel()));
    player::ScriptObject* holder = player::legacyOf(*p).globalObject();
    if (!holder) return;
    if (holderName)
        if (player::ScriptVariable* slot = holder->findVariableNamed(holderName))
            if (player::ScriptObject* named = slot->value.unboxed().asObject()) holder = named;
    // The arguments go on the legacy stack last first; the stack is a root
    // of the legacy collector, the list keeps them counted until the call is
    // done.
    LegacyArgumentList list(argc);
    player::LegacySeenMap seen;
    for (uint32_t i = 0; i < argc; ++i) convertArgument(list.slot(i), argv[i], seen);
    const player::ScriptAtom* values = list.values();
    player::QuillonStack& stack = player::legacyOf(*p).operandStack();
    const uint32_t depth = stack.size();
    for (uint32_t i = argc; i-- > 0;) stack.push(values[i]);
    if (player::legacyOf(*p).callLegacyFunction(holder, nullptr, player::legacyOf(*p).nameToAtom(className),
                                                int32_t(argc), true, nullptr, 0, 0) == 1)
        player::legacyOf(*p).runPendingActions();
    const player::ScriptAtom made = stack.size() > depth ? stack.pop() : player::ScriptAtom::undefined();
    if (stack.size() > depth) stack.drop(stack.size() - depth);
    if (player::ScriptObject* object = made.unboxed().asObject())
        peer_.set(player::ScriptAtom::fromObjectPointer(object));
}

void QvmBridgeObject::toLegacy(player::ScriptAtom* out, Atom value) {
    player::LegacySeenMap seen;
    convertArgument(out, value, seen);
}

void QvmBridgeObject::convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen) {
    if (atomIsObject(value) && !atomIsNull(value))
        if (auto* bridge = dynamic_cast<player::QvmBridgeObject*>(QvmCore::atomToScriptObject(value))) {
            player::ScriptObject* legacy = bridge->legacyPeer();
            player::ScriptAtom::assignCounted(out, legacy ? player::ScriptAtom::fromObjectPointer(legacy)
                                                          : player::ScriptAtom::null());
            return;
        }
    if (deepCopy_ == kCopyValues)
        player::convertToLegacyAtom(out, toplevel(), value, &seen);
    else
        player::wrapToLegacyAtom(out, toplevel(), value, seen);
}

player::ScriptAtom QvmBridgeObject::callLegacy(uint32_t index, const Atom* values, uint32_t count,
                                               player::ScriptAtom last) {
    if (!legacyPeer() || !player()) return player::ScriptAtom::undefined();
    LegacyArgumentList list(count);
    player::LegacySeenMap seen;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + 1 == count && !last.isUndefined())
            player::ScriptAtom::assignCounted(list.slot(i), last);
        else
            convertArgument(list.slot(i), values[i], seen);
    }
    player::RCScriptAtom result;
    callPeer(index, values, list.values(), int32_t(count), result.slot());
    return result.get();
}

player::SecurityContext* QvmBridgeObject::callingContext(player::ScriptObject* peer) {
    auto* code = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    if (code && code->securityContext) return code->securityContext;
    return peer ? const_cast<player::SecurityContext*>(peer->securityContext()) : nullptr;
}

void QvmBridgeObject::callPeer(uint32_t index, const Atom*, const player::ScriptAtom* arguments,
                               int32_t count, player::ScriptAtom* result) {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    const int32_t row = legacyClassId_ >= 0 ? player::findLegacyNativeRow(uint32_t(legacyClassId_)) : -1;
    const player::LegacyNativeHandler handler = row >= 0 ? player::legacyNativeHandler(row) : nullptr;
    if (!p || !peer || !handler) return;
    player::SecurityContextScope scope(player::securityOf(p), callingContext(peer));
    player::LegacyNativeCall call;
    call.player = &player::legacyOf(*p);
    call.argumentCount = count;
    call.arguments = arguments;
    call.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    call.nativeData = index;
    call.bridge = this;
    handler(player::legacyOf(*p), call);
    player::ScriptAtom::assignCounted(result, call.result);
}

Atom QvmBridgeObject::invoke(uint32_t index, const Atom* argv, uint32_t argc) {
    if (!legacyPeer()) return undefinedAtom;
    return player::convertFromLegacyAtom(toplevel(), callLegacy(index, argv, argc));
}

Atom QvmBridgeObject::invokeWithConvertedLast(uint32_t index, const Atom* argv, uint32_t argc,
                                              player::ScriptAtom last) {
    if (!legacyPeer()) return undefinedAtom;
    return player::convertFromLegacyAtom(toplevel(), callLegacy(index, argv, argc, last));
}

Atom QvmBridgeObject::invokeWithArgsArray(uint32_t index, ArrayObject* args) {
    if (!legacyPeer()) return undefinedAtom;
    const uint32_t n = args ? args->getLength() : 0;
    // The elements on the collector's temporary stack beyond the native
    // stack's share, so that the collector sees them while the legacy side
    // runs.
    SlotArea area(core()->gc(), n);
    Atom* values = reinterpret_cast<Atom*>(area.slots());
    for (uint32_t i = 0; i < n; ++i) values[i] = args->getPropertyByIndex(i);
    return player::convertFromLegacyAtom(toplevel(), callLegacy(index, values, n));
}

void QvmBridgeObject::setPeerProperty(const char* name, Atom value) {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    if (!p || !peer || !name) return;
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(toplevel()));
    player::RCScriptAtom converted;
    toLegacy(converted.slot(), value);
    peer->setVariableByName(name, converted.get());
}

} // namespace qvmplus
