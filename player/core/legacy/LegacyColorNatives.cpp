// The legacy Color object (class id 700): a plain object whose "target"
// names a clip, with natives that read and write that clip's colour
// transform. Multipliers are 8.8 fixed point, shown to script as percent.
#include <initializer_list>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyColorNatives.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/geometry/ColorTransform.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

constexpr uint32_t kLegacyColorClass = 700;

// The node a Color object's target names, unless the caller may not change
// it; null otherwise.
SObject* colorTarget(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    ScriptVariable* slot = self ? self->findVariableNamed("target") : nullptr;
    if (!slot || slot->value.unboxed().isUndefined()) return nullptr;
    const std::string path = player.atomToText(slot->value);
    ScriptThread* timeline =
        player.resolveTargetChecked(call.caller, path.c_str(), 0, player.currentSecurityContext());
    LegacyDisplayView* view = player.displayView();
    if (!timeline || !view) return nullptr;
    // A privileged clip is changed by its own context only.
    const SecurityContext* target = timeline->owner() ? timeline->owner()->securityContext() : nullptr;
    const SecurityContext* caller = player.currentSecurityContext();
    if (target && target->isDomainPrivileged() && caller && caller != target) return nullptr;
    return view->nodeOf(timeline);
}

// The number variable of an object, when it has one.
bool numberVariable(LegacyPlayer& player, ScriptObject* object, const char* name, double* out) {
    ScriptVariable* slot = object->findVariableNamed(name);
    if (!slot) return false;
    *out = player.atomToNumber(slot->value, false);
    return true;
}

void legacyColorNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    SObject* node = colorTarget(player, call);
    if (!node) return;
    const SObjectAuxiliaryData* aux = node->auxRead();
    ColorTransform transform = aux ? aux->colorTransform : ColorTransform();
    switch (call.nativeData) {
    case 0: {
        if (call.argumentCount < 1) return;
        const int32_t c = player.atomToInt32(call.argument(0));
        transform.rMul = transform.gMul = transform.bMul = 0;
        transform.rAdd = int16_t((c >> 16) & 0xFF);
        transform.gAdd = int16_t((c >> 8) & 0xFF);
        transform.bAdd = int16_t(c & 0xFF);
        break;
    }
    case 1: {
        ScriptObject* values = call.argument(0).unboxed().asObject();
        if (!values) return;
        struct Channel {
            const char* multiplier;
            const char* offset;
            int16_t* mul;
            int16_t* add;
        } channels[] = {{"ra", "rb", &transform.rMul, &transform.rAdd},
                        {"ga", "gb", &transform.gMul, &transform.gAdd},
                        {"ba", "bb", &transform.bMul, &transform.bAdd},
                        {"aa", "ab", &transform.aMul, &transform.aAdd}};
        for (const Channel& c : channels) {
            double v;
            if (numberVariable(player, values, c.multiplier, &v))
                *c.mul = int16_t(doubleToInt32(v * 256 / 100));
            if (numberVariable(player, values, c.offset, &v)) *c.add = int16_t(doubleToInt32(v));
        }
        break;
    }
    case 2:
        makeIntAtom(&call.result,
                    int32_t(transform.rAdd) << 16 | int32_t(transform.gAdd) << 8 | transform.bAdd, &player);
        return;
    case 3: {
        RCScriptAtom made(ScriptAtom::newObject(&player));
        ScriptObject* object = made.get().asObject();
        if (!object) return;
        const std::pair<const char*, double> fields[] = {
            {"ra", transform.rMul * 100.0 / 256}, {"rb", transform.rAdd},
            {"ga", transform.gMul * 100.0 / 256}, {"gb", transform.gAdd},
            {"ba", transform.bMul * 100.0 / 256}, {"bb", transform.bAdd},
            {"aa", transform.aMul * 100.0 / 256}, {"ab", transform.aAdd}};
        for (const auto& [name, value] : fields) object->setNumberVariable(name, value);
        player.setClassPrototype(object, "Object", false);
        ScriptAtom::assignCounted(&call.result, made.get());
        return;
    }
    default:
        return;
    }
    transform.updateFlags();
    node->setColorTransform(transform);
    node->invalidate(kNodeChanged);
    node->flags |= kScriptTouched;
}

// new Color(target): the target kept as the object's "target".
void constructColor(LegacyPlayer&, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self || !call.construct) return;
    self->setVariableByName("target", call.argument(0), 0);
}

void defineMethods(LegacyPlayer& player, ScriptObject* prototype, uint32_t classId,
                   std::initializer_list<const char*> names) {
    constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;
    uint32_t index = classId == kLegacyColorClass ? 0 : 1;
    for (const char* name : names) {
        ScriptAtom function = ScriptAtom::undefined();
        makeLegacyNative(player, classId, index++, false, &function);
        if (function.asObject()) prototype->setVariableByName(name, function, kBuiltIn);
        ScriptAtom::release(&function);
    }
}

} // namespace

bool legacyColorNativesRegistered() {
    return registerLegacyNativeHandler(kLegacyColorClass, legacyColorNatives);
}

void installLegacyColorClasses(LegacyPlayer& player, ScriptObject* global) {
    ScriptObject* prototype = nullptr;
    if (makeNativeClass(player, global, "Color", constructColor, 0, nullptr, &prototype))
        defineMethods(player, prototype, kLegacyColorClass,
                      {"setRGB", "setTransform", "getRGB", "getTransform"});
    constexpr uint32_t kTextSnapshotClass = 1067;
    const int32_t row = findLegacyNativeRow(kTextSnapshotClass);
    prototype = nullptr;
    if (row >= 0 &&
        makeNativeClass(player, global, "TextSnapshot", legacyNativeEntry(row), 0, nullptr, &prototype))
        defineMethods(player, prototype, kTextSnapshotClass,
                      {"getCount", "setSelected", "getSelected", "getText", "getSelectedText",
                       "hitTestTextNearPos", "findText", "setSelectColor", "getTextRunInfo"});
}

} // namespace player
