// The native halves of vantel.events:MouseEvent (the local position and
// the movement, the stage position computed from the target's node) and of
// vantel.events:KeyboardEvent (the character code and four modifier flags)
// and of vantel.events:TouchEvent (the local position, the intermediate
// samples and the tool buttons). All raise the player's update-after-event
// request.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/EventObject.h"

namespace player {
class CorePlayer;
class SObject;
} // namespace player

namespace qvmplus {

class ByteArrayObject;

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

class TouchEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double get_localX() const { return localX_; }
    void set_localX(double v) { localX_ = v; }
    double get_localY() const { return localY_; }
    void set_localY(double v) { localY_ = v; }
    double getStageX();
    double getStageY();
    void updateAfterEvent();
    // Bit index (its low 8 bits) of the tool buttons; false from 32 on.
    bool isToolButtonDown(int32_t index) const;
    // Writes the samples (x, y, pressure floats) to bytes, converted to
    // stage pixels first when they are still in view pixels; the number of
    // samples.
    uint32_t getSamples(ByteArrayObject* bytes, bool append);
    uint32_t privateGetSamples(ByteArrayObject* bytes) { return getSamples(bytes, false); }
    // The samples read from bytes at its position (already in stage
    // pixels).
    void setSamples(ByteArrayObject* bytes);
    // The player's samples, in view pixels.
    void setPlayerSamples(const float* samples, uint32_t count);
    void setButtonsDown(uint8_t bits) { buttonsDown_ = bits; }

private:
    double localX_ = 0;
    double localY_ = 0;
    std::vector<float> samples_;
    uint8_t samplesInViewPixels_ = 0;
    uint8_t buttonsDown_ = 0;
};

class TouchEventClass : public ClassClosure {
public:
    explicit TouchEventClass(VTable* cvtable) : ClassClosure(cvtable, TouchEventObject::createFor) {}
};

class GestureEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double get_localX() const { return localX_; }
    void set_localX(double v) { localX_ = v; }
    double get_localY() const { return localY_; }
    void set_localY(double v) { localY_ = v; }
    double getStageX();
    double getStageY();
    void updateAfterEvent();
    // The tap position of a press and tap, and the tap on the stage.
    double nativeTapLocalX() const { return tapLocalX_; }
    double nativeTapLocalY() const { return tapLocalY_; }
    void nativeSetTapLocal(double x, double y) {
        tapLocalX_ = x;
        tapLocalY_ = y;
    }
    double nativeTapStageX();
    double nativeTapStageY();

private:
    double localX_ = 0;
    double localY_ = 0;
    double tapLocalX_ = 0;
    double tapLocalY_ = 0;
};

class GestureEventClass : public ClassClosure {
public:
    explicit GestureEventClass(VTable* cvtable) : ClassClosure(cvtable, GestureEventObject::createFor) {}
};

} // namespace qvmplus
