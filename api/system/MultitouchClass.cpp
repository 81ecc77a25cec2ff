#include "api/system/MultitouchClass.h"

#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlatformDeviceHost.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTouchInput.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* multitouchPlayerOf(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    return core ? core->player() : nullptr;
}

// The mode names by mode.
constexpr const char* kMultitouchModeNames[] = {"none", "touchPoint", "gesture"};

} // namespace

MultitouchClass::MultitouchClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

String* MultitouchClass::get_inputMode() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    const uint8_t mode =
        player ? touchInputOf(*player).multitouchInputMode() : uint8_t(player::kMultitouchNone);
    if (mode > player::kMultitouchGesture)
        toplevel()->raiseArgumentError1(kParameterNotAcceptedValueError,
                                        core()->internStaticLatin1("inputMode"));
    return core()->internStaticLatin1(kMultitouchModeNames[mode]);
}

void MultitouchClass::set_inputMode(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("inputMode");
    int32_t mode = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (String::equals(value, core()->internStaticLatin1(kMultitouchModeNames[i]))) mode = i;
    if (mode < 0)
        toplevel()->raiseArgumentError1(kParameterNotAcceptedValueError,
                                        core()->internStaticLatin1("inputMode"));
    player::CorePlayer* player = multitouchPlayerOf(this);
    if (!player || touchInputOf(*player).multitouchInputMode() == mode) return;
    // A virtual device takes every mode; the device only those it has.
    if (touchInputOf(*player).simulatesMultitouch()) {
        touchInputOf(*player).storeSimulatedInputMode(uint8_t(mode));
        return;
    }
    touchInputOf(*player).setMultitouchInputMode(player::kMultitouchNone);
    touchInputOf(*player).setMultitouchInputMode(uint8_t(mode));
}

bool MultitouchClass::get_supportsTouchEvents() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    return player &&
           (touchInputOf(*player).simulatesMultitouch() ||
            (platformDeviceOf(*player).supportedMultitouchModes() & player::kMultitouchTouchPoint) != 0);
}

bool MultitouchClass::get_supportsGestureEvents() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    return player &&
           (touchInputOf(*player).simulatesMultitouch() ||
            (platformDeviceOf(*player).supportedMultitouchModes() & player::kMultitouchGesture) != 0);
}

ScriptObject* MultitouchClass::get_supportedGestures() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    const std::vector<std::string>* names = player ? &touchInputOf(*player).supportedGestures() : nullptr;
    if (!names || names->empty()) return nullptr;
    // A new vector on every read.
    Toplevel* t = toplevel();
    auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
    VectorBaseObject* vector = vectors->newVector(t->builtinClasses()->classAt(Toplevel::kClassString), 0);
    vector->set_length(uint32_t(names->size()));
    for (uint32_t i = 0; i < names->size(); ++i)
        vector->setPropertyByIndex(
            i, core()->stringFromUTF8((*names)[i].data(), int32_t((*names)[i].size()))->atom());
    return vector;
}

int32_t MultitouchClass::get_maxTouchPoints() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    constexpr int32_t kVirtualTouchPoints = 5;
    return player ? (touchInputOf(*player).simulatesMultitouch() ? kVirtualTouchPoints
                                                                 : platformDeviceOf(*player).maxTouchPoints())
                  : 5;
}

bool MultitouchClass::get_mapTouchToMouse() {
    player::CorePlayer* player = multitouchPlayerOf(this);
    return player && touchInputOf(*player).mapTouchToMouse();
}

void MultitouchClass::set_mapTouchToMouse(bool value) {
    if (player::CorePlayer* player = multitouchPlayerOf(this))
        touchInputOf(*player).setMapTouchToMouse(value);
}

} // namespace qvmplus
