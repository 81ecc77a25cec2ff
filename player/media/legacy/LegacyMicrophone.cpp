// The legacy Microphone object and its natives.
#include "player/media/legacy/LegacyMicrophone.h"

#include <map>
#include <mutex>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneList.h"

namespace player {

namespace {

enum : int32_t {
    kSetSilenceLevel = 0,
    kSetRate = 1,
    kSetGain = 2,
    kSetUseEchoSuppression = 3,
    kSetCodec = 4,
    kSetFramesPerPacket = 5,
    kSetEncodeQuality = 6,
    kGetMicrophone = 200,
    kMicrophoneNames = 201,
    // The setter of every property: the properties are read-only.
    kPropertySetter = 1000,
};

// The properties 100 to 111 in number order; the last three exist for
// content of version 10 and up.
const char* const kMicrophonePropertyNames[] = {
    "index", "activityLevel",      "name",  "silenceLevel", "silenceTimeout",  "rate",
    "gain",  "useEchoSuppression", "muted", "codec",        "framesPerPacket", "encodeQuality",
};
constexpr int32_t kMicrophonePropertyCount = 12;
constexpr int32_t kMicrophoneVersionedProperties = 3;

const char kUnknownCodecText[] = "The codec string was unknown.";

bool versionHasAllMicrophoneProperties(int32_t version) {
    return version == 0 || version >= contentversion::kMicrophoneCodecs;
}

// Defines the properties on the prototype the first time one is seen.
void installMicrophoneProperties(LegacyPlayer& player, ScriptObject* object) {
    ScriptObject* prototype = object->prototype();
    if (!prototype || (prototype->flags() & kObjectNativeProperties)) return;
    const LegacyNativeHandler routine = legacyNativeEntry(findLegacyNativeRow(kLegacyMicrophoneClassId));
    if (!routine) return;
    int32_t count = kMicrophonePropertyCount;
    if (!versionHasAllMicrophoneProperties(player.rootContentVersion()))
        count -= kMicrophoneVersionedProperties;
    const SecurityContext* saved = player.exchangeSecurityContext(prototype->securityContext());
    for (int32_t i = 0; i < count; ++i)
        prototype->addNativeProperty(player.nameToAtom(kMicrophonePropertyNames[i]), routine,
                                     uintptr_t(MicrophoneInstance::kIndex + i), kPropertySetter, 0);
    player.exchangeSecurityContext(saved);
    // An empty list defines nothing and marks the prototype as done.
    object->addNativeProperties("", routine, 0);
}

// The instance lets go of its object: the object no longer leads to it.
void releaseLegacyMicrophoneObject(void* data) {
    auto* object = static_cast<ScriptObject*>(data);
    object->setNativeData(0);
    ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

void storeMicrophoneProperty(LegacyPlayer& player, const MicrophoneProperty& p, ScriptAtom* out) {
    switch (p.kind) {
    case MicrophoneProperty::kAbsent:
        break;
    case MicrophoneProperty::kNumber:
        ScriptAtom::assign(out, ScriptAtom::fromNumber(p.number, player.collector()));
        break;
    case MicrophoneProperty::kString:
        ScriptAtom::assign(out,
                           ScriptAtom::fromCString(p.text.c_str(), &player, player.rootContentVersion()));
        break;
    case MicrophoneProperty::kBoolean:
        ScriptAtom::assign(out, ScriptAtom::fromBool(p.flag));
        break;
    }
}

// A device that was removed while in use keeps its own name.
std::string microphoneDeviceName(MicrophoneList& list, MicrophoneInstance& instance) {
    CoreMicrophone* device = instance.device();
    return device->index() < 0 ? device->name() : list.nameOf(device->index());
}

} // namespace

bool registerLegacyMicrophoneNatives() {
    return registerLegacyNativeHandler(kLegacyMicrophoneClassId, legacyMicrophoneNatives);
}

ScriptObject* legacyMicrophoneObject(LegacyPlayer& player, MicrophoneInstance& instance) {
    if (void* object = instance.legacyObject()) return static_cast<ScriptObject*>(object);
    ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object) return nullptr;
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    instance.attachLegacyObject(object, releaseLegacyMicrophoneObject, player.collector());
    player.setClassPrototype(object, "Microphone", false);
    object->setKind(kLegacyMicrophoneKind);
    object->setNativeData(reinterpret_cast<uintptr_t>(&instance));
    installMicrophoneProperties(player, object);
    return object;
}

MicrophoneInstance* findMicrophoneForObject(LegacyPlayer& player, MicrophoneList& list, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject() && !value.asHandle()) return nullptr;
    ScriptObject* object = player.atomToObject(value);
    if (!object || object->kind() != kLegacyMicrophoneKind) return nullptr;
    const uintptr_t data = object->nativeData();
    if (!data) return nullptr;
    for (MicrophoneInstance* m = list.head(); m; m = m->listNext)
        if (reinterpret_cast<uintptr_t>(m) == data && m->legacyObject() == object) return m;
    return nullptr;
}

void microphoneNameAtom(LegacyPlayer& player, MicrophoneList& list, int32_t index, ScriptAtom* out) {
    const std::string name = list.nameOf(index);
    ScriptAtom::assign(out, ScriptAtom::fromCString(name.c_str(), &player, player.rootContentVersion()));
}

void legacyMicrophoneGet(LegacyPlayer& player, MicrophoneList& list, int32_t index, ScriptAtom* out) {
    MicrophoneInstance* instance = list.get(index);
    ScriptObject* object = instance ? legacyMicrophoneObject(player, *instance) : nullptr;
    if (object)
        ScriptAtom::assign(out, ScriptAtom::fromObjectPointer(object));
    else
        ScriptAtom::setNull(out);
}

void legacyMicrophoneNames(LegacyPlayer& player, MicrophoneList& list, ScriptAtom* out) {
    const std::vector<std::string> names = list.names();
    ScriptObject* array = player.createArray(uint32_t(names.size() > 4 ? names.size() + 1 : 4));
    if (!array) return;
    ScriptAtom::assign(out, ScriptAtom::fromObjectPointer(array));
    for (const std::string& name : names)
        array->appendElement(ScriptAtom::fromCString(name.c_str(), &player, player.rootContentVersion()));
}

namespace {

std::mutex& microphoneHostsLock() {
    static std::mutex lock;
    return lock;
}

std::map<LegacyPlayer*, LegacyMicrophoneHost*>& microphoneHosts() {
    static std::map<LegacyPlayer*, LegacyMicrophoneHost*> hosts;
    return hosts;
}

} // namespace

void setLegacyMicrophoneHost(LegacyPlayer* player, LegacyMicrophoneHost* host) {
    std::lock_guard<std::mutex> hold(microphoneHostsLock());
    if (host)
        microphoneHosts()[player] = host;
    else
        microphoneHosts().erase(player);
}

LegacyMicrophoneHost* legacyMicrophoneHostOf(LegacyPlayer* player) {
    {
        std::lock_guard<std::mutex> hold(microphoneHostsLock());
        auto it = microphoneHosts().find(player);
        if (it != microphoneHosts().end()) return it->second;
    }
    return dynamic_cast<LegacyMicrophoneHost*>(player);
}

void legacyMicrophoneNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    LegacyMicrophoneHost* host = legacyMicrophoneHostOf(&player);
    MicrophoneList* list = host ? host->legacyMicrophoneList() : nullptr;
    if (!list) return;
    const int32_t method = int32_t(call.nativeData);
    if (method == kGetMicrophone) {
        const ScriptAtom index = call.argument(0).unboxed();
        legacyMicrophoneGet(player, *list, index.isUndefined() ? -1 : player.atomToInt32(index),
                            &call.result);
        return;
    }
    if (method == kMicrophoneNames) {
        legacyMicrophoneNames(player, *list, &call.result);
        return;
    }
    MicrophoneInstance* instance = findMicrophoneForObject(player, *list, call.thisAtom);
    if (!instance) return;
    CoreMicrophone* device = instance->device();
    if (method >= MicrophoneInstance::kIndex && method <= MicrophoneInstance::kEncodeQuality) {
        const std::string name =
            method == MicrophoneInstance::kName ? microphoneDeviceName(*list, *instance) : std::string();
        storeMicrophoneProperty(player, instance->legacyProperty(method, player.rootContentVersion(), name),
                                &call.result);
        return;
    }
    if (method > kSetEncodeQuality || call.argumentCount < 1) return;
    const ScriptAtom value = call.argument(0);
    switch (method) {
    case kSetSilenceLevel:
        device->setSilenceLevel(player.atomToNumber(value, false),
                                call.argumentCount > 1 ? player.atomToInt32(call.argument(1)) : -1);
        break;
    case kSetRate:
        device->setRate(player.atomToInt32(value));
        break;
    case kSetGain:
        device->setGain(player.atomToNumber(value, false));
        break;
    case kSetUseEchoSuppression:
        device->setUseEchoSuppression(player.atomToBoolean(value), true);
        break;
    case kSetCodec:
        if (device->setCodec(player.atomToText(value)) &&
            instance->host()->hasMicrophoneScriptObject(*instance))
            host->dispatchMicrophoneError(*instance, kUnknownCodecText, 0);
        break;
    case kSetFramesPerPacket:
        device->setFramesPerPacket(player.atomToInt32(value));
        break;
    case kSetEncodeQuality:
        device->setEncodeQuality(player.atomToInt32(value));
        break;
    default:
        break;
    }
}

} // namespace player
