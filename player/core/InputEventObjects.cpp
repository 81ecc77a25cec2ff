#include "player/core/InputEventObjects.h"

#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

void requestUpdateAfterEvent(ScriptObject* event) {
    if (PlayerQvmCore* core = playerCoreOf(event))
        if (player::CorePlayer* player = core->player()) player->legacy().setUpdateAfterEvent();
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
    player->coordinates().localToGlobalPoint(node, p, 0);
    *stageX = p.x / 20.0;
    *stageY = p.y / 20.0;
}

namespace {

// An input event's local point on the stage, when its target is an
// interactive object with a node.
bool inputStagePoint(EventObject* event, double localX, double localY, double* x, double* y) {
    PlayerQvmCore* core = playerCoreOf(event);
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(event->target());
    if (!core || !core->player() || !dispatcher || !dispatcher->displayNode() ||
        !isPlayerClassInstance(event->target(), "vantel.display:InteractiveObject"))
        return false;
    MouseEventObject::stagePointOf(core->player(), dispatcher->displayNode(), localX, localY, x, y);
    return true;
}

} // namespace

bool MouseEventObject::stagePoint(double* x, double* y) {
    return inputStagePoint(this, localX_, localY_, x, y);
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

ScriptObject* TouchEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TouchEventObject)))
        TouchEventObject(cls->ivtable(), cls->prototype());
}

double TouchEventObject::getStageX() {
    double x, y;
    return inputStagePoint(this, localX_, localY_, &x, &y) ? x : 0;
}

double TouchEventObject::getStageY() {
    double x, y;
    return inputStagePoint(this, localX_, localY_, &x, &y) ? y : 0;
}

void TouchEventObject::updateAfterEvent() {
    requestUpdateAfterEvent(this);
}

bool TouchEventObject::isToolButtonDown(int32_t index) const {
    const uint32_t bit = uint32_t(index) & 0xFF;
    return bit < 8 && ((buttonsDown_ >> bit) & 1) != 0;
}

void TouchEventObject::setPlayerSamples(const float* samples, uint32_t count) {
    samples_.assign(samples, samples + (samples ? count : 0));
    samplesInViewPixels_ = 1;
}

uint32_t TouchEventObject::getSamples(ByteArrayObject* bytes, bool append) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    if (!append) bytes->clear();
    PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::DisplayList* list = player ? player->stageDisplayList() : nullptr;
    if (samplesInViewPixels_ && list && list->rootNode()) {
        for (size_t i = 0; i + 1 < samples_.size(); i += 3) {
            player::FPOINT p{samples_[i] * 20.0f, samples_[i + 1] * 20.0f};
            player->coordinates().globalToLocalPointFloat(list->rootNode(), p, 1);
            samples_[i] = p.x / 20.0f;
            samples_[i + 1] = p.y / 20.0f;
        }
        samplesInViewPixels_ = 0;
    }
    for (float f : samples_) bytes->writeFloat(f);
    return uint32_t(samples_.size() / 3);
}

void TouchEventObject::setSamples(ByteArrayObject* bytes) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    const uint32_t count = bytes->get_length() / 4;
    std::vector<float> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) read.push_back(float(bytes->readFloat()));
    samples_ = std::move(read);
    samplesInViewPixels_ = 0;
}

ScriptObject* GestureEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(GestureEventObject)))
        GestureEventObject(cls->ivtable(), cls->prototype());
}

double GestureEventObject::getStageX() {
    double x, y;
    return inputStagePoint(this, localX_, localY_, &x, &y) ? x : 0;
}

double GestureEventObject::getStageY() {
    double x, y;
    return inputStagePoint(this, localX_, localY_, &x, &y) ? y : 0;
}

void GestureEventObject::updateAfterEvent() {
    requestUpdateAfterEvent(this);
}

double GestureEventObject::nativeTapStageX() {
    double x, y;
    return inputStagePoint(this, tapLocalX_, tapLocalY_, &x, &y) ? x : 0;
}

double GestureEventObject::nativeTapStageY() {
    double x, y;
    return inputStagePoint(this, tapLocalX_, tapLocalY_, &x, &y) ? y : 0;
}

} // namespace qvmplus
