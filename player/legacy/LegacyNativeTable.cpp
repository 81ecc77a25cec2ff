// The legacy dispatch table, its registration, the function objects made
// from it with their class-id cache, the two creators and the native call
// path with its receiver check and call depth.
#include "player/legacy/LegacyNativeTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "player/foundation/HashTable.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/LegacyIntervalHost.h"
#include "player/legacy/LegacyIntervalTimer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/XmlNodeRecord.h"
#include "player/security/LegacySecurityObject.h"

namespace player {

namespace {

const LegacyNativeRow kRows[kLegacyNativeRowCount] = {
#define LEGACY_NATIVE_ROW(row, classId, name, firstKind, lastKind, constructor, secondConstructor,           \
                          nativeData)                                                                        \
    {classId, #name, firstKind, lastKind, {constructor, secondConstructor}, nativeData != 0},
#include "player/legacy/LegacyNativeTable.def"
#undef LEGACY_NATIVE_ROW
};

// The empty row (2107): returns at once.
void legacyEmptyNative(LegacyPlayer&, LegacyNativeCall&) {}

// The interval natives need the player as their host.
void legacyIntervalRow(LegacyPlayer& player, LegacyNativeCall& call) {
    if (LegacyIntervalHost* host = player.legacyIntervalHost()) legacyIntervalNative(*host, call);
}

// The security class: its arguments converted, its answer stored.
void legacySecurityRow(LegacyPlayer& player, LegacyNativeCall& call) {
    std::vector<LegacyArgument> arguments;
    arguments.reserve(size_t(call.argumentCount));
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const ScriptAtom value = call.argument(i).unboxed();
        LegacyArgument argument;
        if (value.isUndefined())
            argument.kind = LegacyArgument::Kind::Undefined;
        else if (value.isNull())
            argument.kind = LegacyArgument::Kind::Null;
        else if (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber)
            argument = LegacyArgument::ofNumber(value.toNumberFast());
        else
            argument = LegacyArgument::ofText(player.atomToText(value));
        arguments.push_back(std::move(argument));
    }
    const LegacyResult result =
        legacySecurityObjectHandler(player.securityPlayer(), int(call.nativeData), arguments);
    switch (result.kind) {
    case LegacyResult::Kind::NotStored:
        break;
    case LegacyResult::Kind::Undefined:
        call.result = ScriptAtom::undefined();
        break;
    case LegacyResult::Kind::Bool:
        call.result = ScriptAtom::fromBool(result.boolean);
        break;
    case LegacyResult::Kind::String:
        ScriptAtom::assign(
            &call.result, ScriptAtom::fromCString(result.text.c_str(), &player, player.rootContentVersion()));
        break;
    }
}

// The handlers by row; rows of higher floors are filled by registration.
LegacyNativeHandler rowHandlers[kLegacyNativeRowCount] = {
    legacyObjectNatives, // 0: 101
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    legacyNumberNatives,  // 6: 106
    legacyBooleanNatives, // 7: 107
    legacyIntervalRow,    // 8: 250
    nullptr,
    nullptr,
    legacyXmlHandler, // 11: 253
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    legacyEmptyNative, // 19: 2107
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    legacySecurityRow, // 26: 12
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    legacyGlobalTextNatives, // 43: 100
    nullptr,
    nullptr,
    nullptr,
    legacyDateHandler,            // 47: 103
    legacyMathNatives,            // 48: 200
    legacyStringCaseNatives,      // 49: 102
    legacyCallContextNative,      // 50: 2
    legacyConversionNatives,      // 51: 3
    legacySetPropFlagsNative,     // 52: 1
    legacyInstallNativesNative,   // 53: 4
    legacyUpdateAfterEventNative, // 54: 9
};

std::atomic<bool> tableFrozen{false};

// The kind byte of a receiver (an object's own, that of the wrapper a
// primitive would get, or -1) and whether it holds native data (a
// primitive's wrapper will).
int32_t receiverKind(LegacyPlayer& player, ScriptAtom self, bool& hasData) {
    const ScriptAtom v = self.unboxed();
    hasData = true;
    ScriptObject* object = nullptr;
    switch (v.kind()) {
    case ScriptAtom::kObject:
        object = v.asObject();
        break;
    case ScriptAtom::kHandle:
        object = v.asHandle()->resolve(&player);
        break;
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        return kNumberKind;
    case ScriptAtom::kBoolean:
        return kBooleanKind;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return kStringKind;
    default:
        return -1;
    }
    if (!object) return -1;
    hasData = object->nativeData() != 0;
    return object->kind();
}

// The entry of row R: a class that declares a kind runs only its
// constructors unless the receiver is of that kind, so that no handler
// reads another kind's native data.
template <int R>
void legacyRowEntry(LegacyPlayer& player, LegacyNativeCall& call) {
    const LegacyNativeRow& row = kRows[R];
    if (row.firstKind >= 0) {
        const int64_t method = int64_t(call.nativeData);
        if (method != row.constructors[0] && method != row.constructors[1]) {
            bool hasData = false;
            const int32_t kind = receiverKind(player, call.thisAtom, hasData);
            if (kind < row.firstKind || kind > row.lastKind || (row.nativeData && !hasData)) return;
        }
    }
    if (LegacyNativeHandler handler = rowHandlers[R]) handler(player, call);
}

template <int... Rows>
constexpr std::array<LegacyNativeHandler, sizeof...(Rows)> rowEntries(std::integer_sequence<int, Rows...>) {
    return {legacyRowEntry<Rows>...};
}

const std::array<LegacyNativeHandler, kLegacyNativeRowCount> kRowEntries =
    rowEntries(std::make_integer_sequence<int, kLegacyNativeRowCount>{});

} // namespace

const LegacyNativeRow& legacyNativeRow(int32_t row) {
    return kRows[row];
}

int32_t findLegacyNativeRow(uint32_t classId) {
    for (int32_t row = 0; row < kLegacyNativeRowCount; ++row)
        if (kRows[row].classId == classId) return row;
    return -1;
}

LegacyNativeHandler legacyNativeHandler(int32_t row) {
    return row >= 0 && row < kLegacyNativeRowCount ? rowHandlers[row] : nullptr;
}

LegacyNativeHandler legacyNativeEntry(int32_t row) {
    return row >= 0 && row < kLegacyNativeRowCount ? kRowEntries[size_t(row)] : nullptr;
}

bool registerLegacyNativeHandler(uint32_t classId, LegacyNativeHandler handler) {
    const int32_t row = findLegacyNativeRow(classId);
    if (row < 0) return false;
    if (rowHandlers[row] == handler) return true;
    if (tableFrozen.load(std::memory_order_acquire)) return false;
    rowHandlers[row] = handler;
    return true;
}

void freezeLegacyNativeTable() {
    tableFrozen.store(true, std::memory_order_release);
}

// ---- Function objects

void makeLegacyNative(LegacyPlayer& player, uint32_t classId, uint32_t index, bool construct,
                      ScriptAtom* result) {
    HashTable& cache = player.legacyNativeCache();
    uintptr_t cached = 0;
    int32_t row = -1;
    if (cache.lookup(classId, &cached)) {
        row = int32_t(intptr_t(cached));
    } else {
        player.noteNativeTableScan();
        row = findLegacyNativeRow(classId);
        cache.insert(classId, uintptr_t(intptr_t(row)));
    }
    if (row < 0) return;

    ScriptObject* function = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!function) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(function));
    if (construct) {
        ScriptObject* prototype = player.createScriptObject(ScriptObject::kMinimumCapacity);
        if (prototype) {
            RCScriptAtom heldPrototype(ScriptAtom::fromObjectPointer(prototype));
            player.setClassPrototype(prototype, "Object", false);
            prototype->setVariable(player.constructorAtom(), ScriptAtom::fromObjectPointer(function),
                                   kVarHidden | kVarPermanent);
            function->setVariable(player.prototypeAtom(), ScriptAtom::fromObjectPointer(prototype),
                                  kVarHidden | kVarPermanent);
        }
    }
    function->setNativeFunction(kRowEntries[size_t(row)]);
    function->setNativeData(index);
    player.setClassPrototype(function, "Function", true);
    ScriptAtom::assign(result, ScriptAtom::fromObjectPointer(function));
}

void legacyNativeCreator(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.argumentCount != 2) return;
    // Unsigned with saturation: negative values and NaN give 0.
    auto toUnsigned = [&](ScriptAtom value) {
        const double d = player.atomToNumber(value, false);
        if (!(d > 0)) return uint32_t(0);
        return d >= 4294967295.0 ? uint32_t(0xFFFFFFFF) : uint32_t(d);
    };
    const uint32_t classId = toUnsigned(call.argument(0));
    const uint32_t index = toUnsigned(call.argument(1));
    makeLegacyNative(player, classId, index, call.nativeData == 1, &call.result);
}

void installLegacyCoreGlobals(LegacyPlayer& player, ScriptObject* global) {
    if (!global) return;
    for (uintptr_t which = 0; which < 2; ++which) {
        ScriptObject* creator = player.createScriptObject(ScriptObject::kMinimumCapacity);
        RCScriptAtom held(ScriptAtom::fromObjectPointer(creator));
        creator->setNativeFunction(legacyNativeCreator);
        creator->setNativeData(which);
        global->setVariable(player.nameToAtom(which == 0 ? "QLnative" : "QLconstructor"), held.get(), 0);
    }
    for (const char* name : {"Object", "Function"}) {
        ScriptAtom made = ScriptAtom::undefined();
        makeLegacyNative(player, 101, 9, true, &made);
        if (!made.isUndefined()) global->setVariable(player.nameToAtom(name), made, 0);
        ScriptAtom::release(&made);
    }
}

// ---- Calls

HashTable& LegacyPlayer::legacyNativeCache() {
    if (!nativeCache_) nativeCache_ = std::make_unique<HashTable>(HashTable::kDefaultBuckets);
    return *nativeCache_;
}

bool LegacyPlayer::callNative(ScriptObject* function, LegacyNativeCall& call) {
    const NativeBlock* block = function ? function->nativeBlock() : nullptr;
    if (!block || !block->nativeFunction) return false;
    // The depth is a 16-bit count: a call that would wrap it is refused.
    if (nativeCallDepth_ == 0xFFFF) return false;
    call.player = this;
    call.function = function;
    call.nativeData = block->nativeData;
    ++nativeCallDepth_;
    struct DepthScope {
        uint16_t& depth;
        ~DepthScope() { --depth; }
    } scope{nativeCallDepth_};
    block->nativeFunction(*this, call);
    return true;
}

} // namespace player
