#include "player/legacy/natives/LegacyNodeGeometry.h"

#include "player/display/SObject.h"
#include "player/display/Scale9Mapper.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"

namespace player {

namespace {

bool isNumberAtom(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    return v.kind() == ScriptAtom::kInteger || v.kind() == ScriptAtom::kNumber;
}

} // namespace

void legacyBoundsObject(LegacyNativeCall& call, LegacyPlayer& player, int32_t mode) {
    SObject* node = legacyDisplayNodeArg(player, call, call.thisAtom);
    if (!node) return;
    SObject* target = call.argumentCount > 0 ? legacyDisplayNodeArg(player, call, call.argument(0)) : node;
    if (!target) return;
    // The bounds in the node's own space: its matrix is set aside meanwhile.
    const MATRIX saved = node->matrix;
    node->matrix.setIdentity(saved.floatForm());
    SRECT bounds = node->boundsInSpace(false, mode == 1, false);
    node->matrix = saved;
    if (target != node && !bounds.isEmpty()) {
        // Through the stage into the target's space, corner by corner.
        LegacyDisplayView* view = player.displayView();
        SRECT mapped;
        for (int corner = 0; corner < 4; ++corner) {
            const SPOINT p = bounds.corner(corner);
            int32_t x = p.x, y = p.y;
            view->mapNodePoint(node, x, y, true);
            view->mapNodePoint(target, x, y, false);
            mapped.unionPoint(SPOINT{x, y});
        }
        bounds = mapped;
    }
    ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object) return;
    ScriptAtom::assignCounted(&call.result, ScriptAtom::fromObjectPointer(object));
    // An empty rectangle's marker is divided like any edge.
    object->setNumberVariable("xMin", bounds.xmin / 20.0);
    object->setNumberVariable("xMax", bounds.xmax / 20.0);
    object->setNumberVariable("yMin", bounds.ymin / 20.0);
    object->setNumberVariable("yMax", bounds.ymax / 20.0);
}

void convertPointSpace(LegacyNativeCall& call, LegacyPlayer& player, bool toLocal) {
    if (call.argumentCount != 1) return;
    SObject* node = legacyDisplayNodeArg(player, call, call.thisAtom);
    ScriptObject* point = call.argument(0).unboxed().asObject();
    if (!node || !point) return;
    ScriptVariable* xSlot = point->findVariableNamed("x");
    ScriptVariable* ySlot = point->findVariableNamed("y");
    if (!xSlot || !ySlot || !isNumberAtom(xSlot->value) || !isNumberAtom(ySlot->value)) return;
    int32_t x = doubleToInt32(xSlot->value.unboxed().toNumberFast() * 20);
    int32_t y = doubleToInt32(ySlot->value.unboxed().toNumberFast() * 20);
    player.displayView()->mapNodePoint(node, x, y, !toLocal);
    // In place: no setter or watcher runs.
    makeNumberAtom(&xSlot->value, x / 20.0, &player);
    makeNumberAtom(&ySlot->value, y / 20.0, &player);
}

void setLegacyScale9Grid(SObject* node, LegacyNativeCall& call, LegacyPlayer& player) {
    call.result = ScriptAtom::fromBool(false);
    if (!node || call.argumentCount != 1 || !call.argument(0).unboxed().isObject()) return;
    SRECT grid;
    if (!objectToRect(player, call.argument(0), &grid)) grid.setEmpty();
    grid.scaleBy(20);
    node->setScale9Grid(grid);
    Scale9Mapper mapper;
    const bool built = node->buildScale9Mapper(MATRIX::identity(player.usesFloatMatrices()), mapper, nullptr);
    call.result = ScriptAtom::fromBool(built);
    node->invalidate(kNodeChanged);
    if (node->contentVersion() >= contentversion::kScriptTouchedFlag) node->flags |= kScriptTouched;
}

} // namespace player
