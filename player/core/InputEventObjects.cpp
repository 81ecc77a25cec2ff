#include "player/core/InputEventObjects.h"

#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/SObject.h"

namespace qvmplus {

namespace {

void requestUpdateAfterEvent(ScriptObject* event) {
    if (PlayerQvmCore* core = playerCoreOf(event))
        if (player::CorePlayer* player = core->player()) player->setUpdateAfterEventRequest(true);
}

// Pixels to whole twips, truncated toward zero and kept in 32 bits.
int32_t truncatedTwips(double pixels) {
    const double twips = std::trunc(pixels * 20);
    if (std::isnan(twips)) return 0;
    if (twips <= -2147483648.0) return INT32_MIN;
    if (twips >= 2147483647.0) return INT32_MAX;
    return int32_t(twips);
}

} // namespace

ScriptObject* MouseEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(MouseEventObject)))
        MouseEventObject(cls->ivtable(), cls->prototype());
}

void MouseEventObject::stagePointOf(player::CorePlayer* player, player::SObject* node, double localX,
                                    double localY, double* stageX, double* stageY) {
    player::SPOINT p{truncatedTwips(localX), truncatedTwips(localY)};
    player->localToGlobalPoint(node, p, 0);
    *stageX = p.x / 20.0;
    *stageY = p.y / 20.0;
}

bool MouseEventObject::stagePoint(double* x, double* y) {
    PlayerQvmCore* core = playerCoreOf(this);
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(target());
    if (!core || !core->player() || !dispatcher || !dispatcher->displayNode() ||
        !isPlayerClassInstance(target(), "vantel.display:InteractiveObject"))
        return false;
    stagePointOf(core->player(), dispatcher->displayNode(), localX_, localY_, x, y);
    return true;
}

double MouseEventObject::getStageX() {
    double x, y;
    return stagePoint(&x, &y) ? x : 0;
}

double MouseEventObject::getStageY() {
    double x, y;
    return stagePoint(&x, &y) ? y : 0;
}

void MouseEventObject::updateAfterEvent() {
    requestUpdateAfterEvent(this);
}

ScriptObject* KeyboardEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(KeyboardEventObject)))
        KeyboardEventObject(cls->ivtable(), cls->prototype());
}

void KeyboardEventObject::updateAfterEvent() {
    requestUpdateAfterEvent(this);
}

} // namespace qvmplus
