// The native half of vantel.media:CameraUI: whether the device has a
// camera, and the launch of the system's camera for one picture or clip
// (PlatformCameraUI).
#pragma once

#include "api/media/PlatformCameraUI.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class CameraUIObject : public EventDispatcherObject {
public:
    CameraUIObject(VTable* ivtable, ScriptObject* prototype)
        : EventDispatcherObject(ivtable, prototype), platform_(this) {}
    static ScriptObject* createFor(ClassClosure* cls);

    void internalLaunch(String* mediaType);
    PlatformCameraUI& platform() { return platform_; }

private:
    PlatformCameraUI platform_;
};

class CameraUIClass : public ClassClosure {
public:
    explicit CameraUIClass(VTable* cvtable) : ClassClosure(cvtable, CameraUIObject::createFor) {}
    bool get_isSupported();
};

} // namespace qvmplus
