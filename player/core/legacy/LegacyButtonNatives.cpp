// The legacy Button natives (class id 105) and the objects of legacy
// buttons and videos: a placed button or video gets an object of kind 3 or
// 17 whose native data is a weak reference to its node, with the native
// properties its class's constructor installs ("tabIndex"; "width",
// "height", "smoothing", "deblocking"). The Video natives themselves live
// with the streams and cameras they attach.
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/natives/LegacyNodeGeometry.h"

namespace player {

namespace {

constexpr uint32_t kButtonClass = 105, kVideoClass = 667;
constexpr int32_t kDepthBase = 0x4000;
const char kButtonProperties[] = "tabIndex\0";
const char kVideoProperties[] = "width\0height\0smoothing\0deblocking\0";

// Marks object as a Button (node a button) or a Video: the kind, the
// properties on its prototype (once) and the node it stands for.
void markObject(ScriptObject* object, bool button, SObject* node) {
    const int32_t row = findLegacyNativeRow(button ? kButtonClass : kVideoClass);
    if (row >= 0)
        object->addNativeProperties(button ? kButtonProperties : kVideoProperties, legacyNativeEntry(row),
                                    button ? 1 : 32);
    object->setKind(button ? kButtonKind : kLegacyVideoKind);
    if (node) object->setNativeDataManaged(HXgc::GC::weakRefFor(node));
}

void buttonNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
    ScriptObject* self = base.atomToObject(call.thisAtom);
    if (!player || !self) return;
    const uintptr_t index = call.nativeData;
    if (index == 0) {
        if (call.construct) markObject(self, true, nullptr);
        return;
    }
    SObject* n = legacyDisplayNodeOf(self, kButtonKind);
    if (!n) return;
    const int32_t argc = call.argumentCount;
    const SObjectAuxiliaryData* aux = n->auxRead();
    switch (index) {
    case 1:
        if (aux && aux->tabIndex != -1)
            ScriptAtom::assign(&call.result,
                               ScriptAtom::fromInt(aux->tabIndex, player->legacy().collector()));
        return;
    case 2: {
        if (argc < 1) return;
        const ScriptAtom v = call.argument(0).unboxed();
        n->setTabIndex(v.isNull() || v.isUndefined() ? -1 : player->legacy().atomToInt32(v));
        return;
    }
    case 3:
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromInt(n->depth - kDepthBase, player->legacy().collector()));
        return;
    case 4: {
        if (n->contentVersion() < contentversion::kScale9Grid || !aux || aux->scale9Grid.xmin == kRectEmpty)
            return;
        const SRECT grid = aux->scale9Grid;
        newLegacyRectangle(call, player->legacy(), grid.xmin / 20, grid.ymin / 20,
                           (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
        return;
    }
    case 5:
        if (n->contentVersion() >= contentversion::kScale9Grid)
            setLegacyScale9Grid(n, call, player->legacy());
        return;
    case 6:
        n->legacyFilters(player->legacy(), call.caller, &call.result);
        return;
    case 7:
        if (argc >= 1) n->setLegacyFilters(player->legacy(), call.argument(0));
        return;
    case 8:
        ScriptAtom::setBool(&call.result, n->legacyCacheAsBitmap());
        return;
    case 9:
        if (argc >= 1) n->setLegacyCacheAsBitmap(player->legacy().atomToBoolean(call.argument(0)));
        return;
    case 10: {
        const uint8_t mode = aux ? aux->blendMode : 1;
        if (mode >= 1 && mode <= 14)
            ScriptAtom::assign(&call.result, ScriptAtom::fromCString(blendModeName(mode), &player->legacy(),
                                                                     player->rootContentVersion()));
        else if (mode == 15 && player->rootContentVersion() >= contentversion::kEmptyShaderBlendName)
            ScriptAtom::assign(&call.result,
                               ScriptAtom::fromCString("", &player->legacy(), player->rootContentVersion()));
        return;
    }
    case 11: {
        uint8_t mode = 1;
        if (argc < 1 || !parseBlendModeArg(player->legacy(), call.argument(0), &mode)) return;
        if (!aux || aux->blendMode != mode) {
            n->setBlendMode(mode);
            n->invalidate(kNodeChanged, nullptr);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

void makeLegacyDisplayNodeObject(ScriptObject* object, SObject* node, LegacyPlayer& player) {
    (void)player;
    if (!object || !node || !node->character) return;
    markObject(object, node->character->kind == kButtonChar, node);
}

void makeLegacyVideoObject(ScriptObject* object) {
    if (object) markObject(object, false, nullptr);
}

SObject* legacyDisplayNodeOf(ScriptObject* object, uint8_t kind) {
    if (!object || object->kind() != kind || !object->nativeBlock() ||
        !object->nativeBlock()->nativeDataManaged)
        return nullptr;
    auto* ref = reinterpret_cast<HXgc::GCWeakRef*>(object->nativeData());
    SObject* node = ref ? ref->get<SObject>() : nullptr;
    const int32_t wanted = kind == kButtonKind ? kButtonChar : kVideoChar;
    return node && node->character && node->character->kind == wanted ? node : nullptr;
}

bool legacyButtonNativesRegistered() {
    return registerLegacyNativeHandler(kButtonClass, buttonNatives);
}

} // namespace player
