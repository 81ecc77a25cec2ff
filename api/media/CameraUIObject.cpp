#include "api/media/CameraUIObject.h"

#include "api/system/shared/ApiRoutines.h"
#include "host/uikit/Screen.h"
#include "player/media/PlatformCamera.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* CameraUIObject::createFor(ClassClosure* cls) {
    player::checkApplicationSandbox(cls->toplevel());
    return new (allocate(cls->ivtable(), sizeof(CameraUIObject)))
        CameraUIObject(cls->ivtable(), cls->prototype());
}

void CameraUIObject::internalLaunch(String* mediaType) {
    platform_.launch(mediaType ? UTF8StringCopy(mediaType).c_str() : "");
}

bool CameraUIClass::get_isSupported() {
    return player::cameraIsSupported(hostuikit::Device::current().machine());
}

} // namespace qvmplus
