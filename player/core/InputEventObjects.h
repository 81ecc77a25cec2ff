// The native halves of vantel.events:MouseEvent (the local position and
// the movement, the stage position computed from the target's node) and of
// vantel.events:KeyboardEvent (the character code and four modifier flags).
// Both raise the player's update-after-event request.
#pragma once

#include <cstdint>

#include "player/core/EventObject.h"

namespace player {
class CorePlayer;
class SObject;
} // namespace player

namespace qvmplus {

class MouseEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double get_localX() const { return localX_; }
    void set_localX(double v) { localX_ = v; }
    double get_localY() const { return localY_; }
    void set_localY(double v) { localY_ = v; }
    double get_movementX() const { return movementX_; }
    void set_movementX(double v) { movementX_ = v; }
    double get_movementY() const { return movementY_; }
    void set_movementY(double v) { movementY_ = v; }
    // The stage coordinate of the local point, 0 unless the target is an
    // interactive object.
    double getStageX();
    double getStageY();
    void updateAfterEvent();

    // The local point (pixels) truncated to whole twips, mapped from node
    // to the stage, in pixels.
    static void stagePointOf(player::CorePlayer* player, player::SObject* node, double localX, double localY,
                             double* stageX, double* stageY);

private:
    bool stagePoint(double* x, double* y);

    double localX_ = 0;
    double localY_ = 0;
    double movementX_ = 0;
    double movementY_ = 0;
};

class MouseEventClass : public ClassClosure {
public:
    explicit MouseEventClass(VTable* cvtable) : ClassClosure(cvtable, MouseEventObject::createFor) {}
};

class KeyboardEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls);

    uint32_t get_charCode() const { return charCode_; }
    void set_charCode(uint32_t v) { charCode_ = v; }
    bool get_ctrlKey() const { return ctrlKey_ != 0; }
    void set_ctrlKey(bool v) { ctrlKey_ = v ? 1 : 0; }
    bool get_altKey() const { return altKey_ != 0; }
    void set_altKey(bool v) { altKey_ = v ? 1 : 0; }
    bool get_shiftKey() const { return shiftKey_ != 0; }
    void set_shiftKey(bool v) { shiftKey_ = v ? 1 : 0; }
    bool get_commandKey() const { return commandKey_ != 0; }
    void set_commandKey(bool v) { commandKey_ = v ? 1 : 0; }
    void updateAfterEvent();

private:
    uint32_t charCode_ = 0;
    uint8_t ctrlKey_ = 0;
    uint8_t altKey_ = 0;
    uint8_t shiftKey_ = 0;
    uint8_t commandKey_ = 0;
};

class KeyboardEventClass : public ClassClosure {
public:
    explicit KeyboardEventClass(VTable* cvtable) : ClassClosure(cvtable, KeyboardEventObject::createFor) {}
};

} // namespace qvmplus
