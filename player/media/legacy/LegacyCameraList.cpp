// The player's camera objects, the legacy class methods and the natives of
// the legacy Camera object.
#include "player/media/legacy/LegacyCameraList.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "bytes/AsciiCase.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreCamera.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyCameraHost.h"

namespace player {

namespace {

std::mutex& hostsLock() {
    static std::mutex lock;
    return lock;
}

std::map<LegacyPlayer*, LegacyCameraHost*>& hosts() {
    static std::map<LegacyPlayer*, LegacyCameraHost*> table;
    return table;
}

// The highest device index the default rule looks at.
constexpr int kLastDefaultIndex = 9998;

// The canonical decimal form: no sign, no leading zero but "0" itself.
bool canonicalIndex(const std::string& text, int32_t* value) {
    if (text.empty() || text.size() > 9) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

enum : uintptr_t {
    kCameraSetMode = 0,
    kCameraSetQuality = 1,
    kCameraSetKeyFrameInterval = 2,
    kCameraSetMotionLevel = 3,
    kCameraSetLoopback = 4,
    kCameraKeyFrameInterval = 101,
    kCameraBandwidth = 102,
    kCameraMotionLevel = 103,
    kCameraMotionTimeout = 104,
    kCameraQuality = 105,
    kCameraLoopback = 106,
    kCameraWidth = 107,
    kCameraHeight = 108,
    kCameraFps = 109,
    kCameraActivityLevel = 110,
    kCameraMuted = 111,
    kCameraCurrentFps = 112,
    kCameraName = 113,
    kCameraIndex = 114,
    kCameraGetCamera = 200,
    kCameraNames = 201,
};

void legacyCameraNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    LegacyCameraHost* host = legacyCameraHostOf(&player);
    LegacyCameraList* list = host ? host->legacyCameraList() : nullptr;
    if (!list) return;
    const uintptr_t method = call.nativeData;
    if (method == kCameraGetCamera) {
        const ScriptAtom index = call.argument(0).unboxed();
        std::string text;
        if (!index.isUndefined()) text = player.atomToText(index);
        LegacyCamera* camera =
            list->getCamera(index.isUndefined() ? nullptr : &text, player.currentSecurityContext());
        if (camera && camera->object())
            ScriptAtom::assign(&call.result, ScriptAtom::fromObjectPointer(camera->object()));
        else
            ScriptAtom::setNull(&call.result);
        return;
    }
    if (method == kCameraNames) {
        list->names(&call.result);
        return;
    }
    LegacyCamera* camera = list->findListedNativeObject(call.thisAtom);
    if (!camera) return;
    CoreCamera& core = camera->camera();
    auto number = [&](double value) {
        ScriptAtom::assign(&call.result, ScriptAtom::fromNumber(value, player.collector()));
    };
    auto text = [&](const std::string& value) {
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromCString(value.c_str(), &player, player.rootContentVersion()));
    };
    auto intArgument = [&](int32_t i) { return atomToRoundedInt(player, call.argument(i)); };
    switch (method) {
    case kCameraSetMode:
        if (call.argumentCount < 3) return;
        core.setMode(intArgument(0), intArgument(1), atomToFiniteNumber(player, call.argument(2)),
                     call.argumentCount > 3 ? player.atomToBoolean(call.argument(3)) : true);
        return;
    case kCameraSetQuality:
        if (call.argumentCount >= 2) core.setQuality(intArgument(0), intArgument(1));
        return;
    case kCameraSetKeyFrameInterval:
        if (call.argumentCount >= 1) core.setKeyFrameInterval(intArgument(0));
        return;
    case kCameraSetMotionLevel:
        if (call.argumentCount >= 1)
            core.setMotionLevel(intArgument(0), call.argumentCount > 1 ? intArgument(1) : -1);
        return;
    case kCameraSetLoopback:
        if (call.argumentCount >= 1) core.setLoopback(player.atomToBoolean(call.argument(0)));
        return;
    case kCameraKeyFrameInterval:
        return number(core.keyFrameInterval());
    case kCameraBandwidth:
        return number(core.bandwidth());
    case kCameraMotionLevel:
        return number(core.motionLevel());
    case kCameraMotionTimeout:
        return number(core.motionTimeout());
    case kCameraQuality:
        return number(core.quality());
    case kCameraLoopback:
        ScriptAtom::assign(&call.result, ScriptAtom::fromBool(core.loopback()));
        return;
    case kCameraWidth:
        return number(core.width());
    case kCameraHeight:
        return number(core.height());
    case kCameraFps:
        return number(core.fps());
    case kCameraActivityLevel:
        return number(camera->activityLevel());
    case kCameraMuted:
        ScriptAtom::assign(&call.result, ScriptAtom::fromBool(camera->muted()));
        return;
    case kCameraCurrentFps:
        return number(camera->currentFps());
    case kCameraName:
        if (PlatformCamera* device = core.platformCamera()) text(device->displayName());
        return;
    case kCameraIndex:
        return text(core.indexText());
    default:
        return;
    }
}

} // namespace

void setLegacyCameraHost(LegacyPlayer* player, LegacyCameraHost* host) {
    std::lock_guard<std::mutex> hold(hostsLock());
    if (host)
        hosts()[player] = host;
    else
        hosts().erase(player);
}

LegacyCameraHost* legacyCameraHostOf(LegacyPlayer* player) {
    std::lock_guard<std::mutex> hold(hostsLock());
    auto it = hosts().find(player);
    return it == hosts().end() ? nullptr : it->second;
}

bool registerLegacyCameraNatives() {
    return registerLegacyNativeHandler(kLegacyCameraClassId, legacyCameraNatives);
}

std::string LegacyCameraList::defaultIndex() {
    PlatformCameraManager* manager = host_.cameraManager();
    if (!manager) return "0";
    const std::string setting = host_.defaultCameraSetting();
    for (int i = 0; i <= kLastDefaultIndex; ++i) {
        CoreCamera* core = manager->findByName(std::to_string(i));
        if (!core || !core->platformCamera()) break;
        const std::string name = core->platformCamera()->displayName();
        if (!setting.empty()) {
            if (name == setting) return std::to_string(i);
            continue;
        }
        const std::string low = bytes::asciiLowered(name);
        if (low.find("vfw") == std::string::npos && low.find("ati") == std::string::npos) {
            host_.setDefaultCameraSetting(name);
            return std::to_string(i);
        }
    }
    return "0";
}

LegacyCamera* LegacyCameraList::getCamera(const std::string* indexText, const SecurityContext* context) {
    PlatformCameraManager* manager = host_.cameraManager();
    if (!manager) return nullptr;
    const bool isDefault = indexText == nullptr;
    std::string wanted;
    if (indexText) {
        wanted = *indexText;
    } else {
        for (LegacyCamera* c = head_; c && wanted.empty(); c = c->next)
            if (c->isDefault()) wanted = c->camera().indexText();
        if (wanted.empty()) wanted = defaultIndex();
    }
    manager->enumerate();
    CoreCamera* core = manager->findByName(wanted);
    if (!core) return nullptr;
    const void* domain = context ? player_.globalDomainOf(context) : nullptr;
    LegacyCamera** tail = &head_;
    for (LegacyCamera* c = head_; c; c = c->next) {
        if (&c->camera() == core && c->isDefault() == isDefault && c->domain() == domain) return c;
        tail = &c->next;
    }
    auto* camera = new LegacyCamera(player_, host_, *core, isDefault, context);
    *tail = camera;
    return camera;
}

void LegacyCameraList::names(ScriptAtom* out) {
    ScriptObject* array = player_.createArray(4);
    if (!array) return;
    ScriptAtom::assign(out, ScriptAtom::fromObjectPointer(array));
    PlatformCameraManager* manager = host_.cameraManager();
    if (!manager) return;
    manager->enumerate();
    for (PlatformCamera* device = manager->head(); device; device = device->next) {
        int32_t index = 0;
        if (!canonicalIndex(device->core()->indexText(), &index)) continue;
        array->setElement(index, ScriptAtom::fromCString(device->displayName().c_str(), &player_,
                                                         player_.rootContentVersion()));
    }
}

bool LegacyCameraList::pumpAll() {
    bool any = false;
    for (LegacyCamera* c = head_; c; c = c->next) any = c->pump() || any;
    return any;
}

LegacyCamera* LegacyCameraList::findForObject(const ScriptObject* object) {
    if (!object || object->kind() != kLegacyCameraKind || !object->nativeData()) return nullptr;
    for (LegacyCamera* c = head_; c; c = c->next)
        if (c->object() == object && reinterpret_cast<uintptr_t>(c) == object->nativeData()) return c;
    return nullptr;
}

LegacyCamera* LegacyCameraList::findListedNativeObject(ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject() && !value.asHandle()) return nullptr;
    return findForObject(player_.atomToObject(value));
}

void LegacyCameraList::releaseDevices() {
    for (LegacyCamera* c = head_; c; c = c->next) {
        CoreCamera& core = c->camera();
        while (core.users() > 0 && core.capturing()) core.addUsers(-core.users());
    }
}

void LegacyCameraList::destroyAll() {
    while (LegacyCamera* c = head_) {
        head_ = c->next;
        delete c;
    }
}

} // namespace player
