// The native halves of the game-controller classes of vantel.ui. This
// platform has no game controllers: GameInput reports no devices and no
// support, and a device or control (never made here, since none is ever
// found) answers as one without samples, controls or values. Nothing here
// keeps state.
#pragma once

#include <cstdint>

#include "api/system/shared/ApiRoutines.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class GameInputObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(GameInputObject)))
            GameInputObject(cls->ivtable(), cls->prototype());
    }
};

class GameInputDeviceObject;

class GameInputClass : public ClassClosure {
public:
    explicit GameInputClass(VTable* cvtable) : ClassClosure(cvtable, GameInputObject::createFor) {
        makePlainPrototype();
    }
    int32_t get_numDevices() { return 0; }
    // Null for every index, without a range error.
    GameInputDeviceObject* getDeviceAt(int32_t index) {
        (void)index;
        return nullptr;
    }
    bool get_isSupported() { return false; }
};

class GameInputControlObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(GameInputControlObject)))
            GameInputControlObject(cls->ivtable(), cls->prototype());
    }
    double get_value() { return 0; }
    double get_minValue() { return 0; }
    double get_maxValue() { return 0; }
    GameInputDeviceObject* get_device() { return nullptr; }
    String* get_id() { return nullptr; }
};

class GameInputControlClass : public ClassClosure {
public:
    // Controls are made only by the player for a controller it found; script
    // cannot make one (ArgumentError 2012).
    explicit GameInputControlClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
        makePlainPrototype();
    }
};

class GameInputDeviceObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(GameInputDeviceObject)))
            GameInputDeviceObject(cls->ivtable(), cls->prototype());
    }
    GameInputControlObject* getControlAt(int32_t index) {
        (void)index;
        return nullptr;
    }
    int32_t get_numControls() { return 0; }
    void startCachingSamples(int32_t numSamples, Atom controls) {
        (void)numSamples;
        (void)controls;
    }
    void stopCachingSamples() {}
    int32_t getCachedSamples(ScriptObject* data, bool append) {
        (void)data;
        (void)append;
        return 0;
    }
    int32_t get_sampleInterval() { return 0; }
    void set_sampleInterval(int32_t interval) { (void)interval; }
    bool get_enabled() { return false; }
    void set_enabled(bool on) { (void)on; }
    String* get_id() { return nullptr; }
    String* get_name() { return nullptr; }
};

class GameInputDeviceClass : public ClassClosure {
public:
    // Likewise for devices.
    explicit GameInputDeviceClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
        makePlainPrototype();
    }
};

} // namespace qvmplus
