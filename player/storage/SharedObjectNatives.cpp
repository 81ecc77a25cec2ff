#include "player/storage/SharedObjectNatives.h"

#include <cmath>
#include <limits>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectFile.h"
#include "player/storage/SharedObjectList.h"

namespace player::sharedobjects {

namespace {

constexpr uint8_t kCallEvent = 6;

ScriptCoreFactory scriptCoreFactory = nullptr;

SharedObjectList* storeOf(CorePlayer* player) {
    return player ? dynamic_cast<SharedObjectList*>(
                        player->services().get(PlayerServiceSlot::sharedObjectManager))
                  : nullptr;
}

bool isString(ScriptAtom atom) {
    return atom.unboxed().isStringLike();
}

bool isBoolean(ScriptAtom atom) {
    return atom.unboxed().kind() == ScriptAtom::kBoolean;
}

// "Could not create shared object." on the "System" object of the global
// object (or the global object itself).
void reportCreationFailure(CorePlayer& player) {
    ScriptObject* global = player.legacy().globalObject(false);
    if (!global) return;
    ScriptObject* target = global;
    if (ScriptVariable* slot = global->findVariableNamed("System"))
        if (ScriptObject* system = slot->value.unboxed().asObject()) target = system;
    ScriptObject* status = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!status) return;
    const ScriptAtom statusAtom = ScriptAtom::fromObjectPointer(status);
    ScriptAtom::retain(statusAtom);
    status->setStringVariable("code", "SharedObject.Failed");
    status->setStringVariable("level", "error");
    status->setStringVariable("description", "Could not create shared object.");
    player.legacy().pushArgument(statusAtom);
    if (player.legacy().callMethodByName(target, nullptr, "onStatus", 1)) player.legacy().runPendingActions();
    player.legacy().operandStack().pop();
    ScriptAtom::release(statusAtom);
}

// The RTMP URI inside a remote path: from its last "rtmp://", "rtmps://"
// or "rtmpt://" up to a "?".
std::string rtmpPartOf(const std::string& text) {
    size_t at = std::string::npos;
    const std::string lower = asciiLower(text);
    for (const char* scheme : {"rtmp://", "rtmps://", "rtmpt://"}) {
        const size_t found = lower.rfind(scheme);
        if (found != std::string::npos && (at == std::string::npos || found > at)) at = found;
    }
    std::string part = at == std::string::npos ? text : text.substr(at);
    const size_t query = part.find('?');
    if (query != std::string::npos) part.erase(query);
    return part;
}

bool secureAllowed(const SecurityContext* context) {
    return context && startsWithIgnoringAsciiCase(context->urlText(), "https:");
}

// What local creation, remote creation and the finds share: the
// arguments read from first on (name, path, persistence for remote
// objects, secure) and the checks before the paths.
struct ObjectArguments {
    std::string name;
    std::string path;
    bool hasPath = false;
    std::string remoteUri;
    bool remote = false;
    // Remote objects: a local path text, or true.
    std::string persistence;
    bool persistenceText = false;
    bool persistentOnServer = false;
    bool secure = false;
};

ObjectArguments readArguments(CorePlayer& player, LegacyNativeCall& call, int32_t first, bool remote) {
    ObjectArguments a;
    a.remote = remote;
    a.name = player.legacy().atomToText(call.argument(first));
    if (!remote) {
        if (isString(call.argument(first + 1))) {
            a.path = player.legacy().atomToText(call.argument(first + 1));
            a.hasPath = true;
        }
        const ScriptAtom secure = call.argument(first + 2);
        a.secure = isBoolean(secure) && secure.unboxed().booleanValue();
        return a;
    }
    a.remoteUri = rtmpPartOf(player.legacy().atomToText(call.argument(first + 1)));
    const ScriptAtom persistence = call.argument(first + 2);
    if (isString(persistence)) {
        a.persistence = player.legacy().atomToText(persistence);
        a.persistenceText = true;
    } else if (isBoolean(persistence) && persistence.unboxed().booleanValue()) {
        a.persistentOnServer = true;
    }
    const ScriptAtom secure = call.argument(first + 3);
    a.secure = isBoolean(secure) && secure.unboxed().booleanValue();
    return a;
}

uint16_t flagsOf(const ObjectArguments& a) {
    if (!a.remote) return uint16_t(kPersistedLocally | kLocalObject | (a.secure ? kSecureObject : 0));
    uint16_t flags = a.secure ? kSecureObject : 0;
    if (a.persistenceText) flags |= kPersistedLocally | kPersistentOnServer;
    if (a.persistentOnServer) flags |= kPersistentOnServer;
    return flags;
}

bool storageAllowed(CorePlayer& player, const SecurityContext* context) {
    return player.settings().allowsForeignSharedObjects(context);
}

bool buildFor(SharedObjectList& list, const SecurityContext* context, const ObjectArguments& a, bool resolve,
              SharedObjectPaths* paths) {
    SharedObjectPathRequest request;
    request.context = context;
    request.name = a.name.c_str();
    request.secure = a.secure;
    request.resolve = resolve;
    if (a.remote) {
        request.remoteUri = a.remoteUri.c_str();
        if (a.persistenceText) request.localPath = a.persistence.c_str();
    } else if (a.hasPath) {
        request.localPath = a.path.c_str();
    }
    return buildSharedObjectPaths(list, request, paths);
}

bool createObject(CorePlayer& player, SharedObjectList& list, LegacyNativeCall& call, bool remote) {
    const SecurityContext* context = player.legacy().currentSecurityContext();
    const bool privileged = player.legacy().isPrivilegedContext(context);
    ScriptObject* object = call.argument(0).unboxed().asObject();
    if (remote && player.urlChecks().localSandboxMode() == 2) return false;
    if (!remote && !(privileged || player.urlChecks().localSandboxMode() != 2)) return false;
    if (call.argumentCount < 3 || !object || !context || sharedObjectCoreOf(object)) return false;
    const ObjectArguments a = readArguments(player, call, 1, remote);
    if ((!remote || a.persistenceText) && !storageAllowed(player, context)) return false;
    if (a.secure && !secureAllowed(context)) return false;
    if (remote && !checkRemotePath(a.remoteUri, context->effectiveUrlText(), nullptr)) return false;
    SharedObjectPaths paths;
    if (!buildFor(list, context, a, !remote || a.persistenceText, &paths)) return false;

    const bool forScript = call.bridge && scriptCoreFactory &&
                           (int32_t(call.nativeData) == kCreateLocalScriptMethod ||
                            int32_t(call.nativeData) == kCreateRemoteScriptMethod);
    SharedObjectCore* core = forScript ? scriptCoreFactory(list, call.bridge) : new SharedObjectCore(list);
    core->attachLegacyObject(object);
    core->name = !a.name.empty() && a.name[0] == '/' ? a.name.substr(1) : a.name;
    core->flags = flagsOf(a);
    core->originUrl = context->effectiveUrlText();
    core->context = context;
    core->sandboxType = context->sandboxType();
    core->privileged = context->isDomainPrivileged();
    if (remote) {
        core->remoteUri = a.remoteUri;
        if (a.persistenceText)
            core->paths = paths;
        else
            core->paths.key = paths.key;
    } else {
        core->paths = paths;
    }
    list.add(core);
    core->resetData();
    if (core->persistedLocally()) readSharedObjectFile(*core);
    return true;
}

void findObject(CorePlayer& player, SharedObjectList& list, LegacyNativeCall& call, bool remote) {
    const SecurityContext* context = player.legacy().currentSecurityContext();
    if (!context) return;
    const ObjectArguments a = readArguments(player, call, 0, remote);
    if (a.secure && !secureAllowed(context)) return;
    if ((!remote || a.persistenceText) && !storageAllowed(player, context)) return;
    SharedObjectPaths paths;
    if (!buildFor(list, context, a, false, &paths)) return;
    // The list holds its objects counted, so a found one is alive.
    if (SharedObjectCore* found = list.find(paths.key, remote ? a.remoteUri.c_str() : nullptr,
                                            (flagsOf(a) & kPersistentOnServer) != 0, a.secure))
        if (ScriptObject* object = found->legacyObject()) call.result = ScriptAtom::fromObjectPointer(object);
}

void connect(CorePlayer& player, SharedObjectList& list, SharedObjectCore& core, LegacyNativeCall& call) {
    call.result = ScriptAtom::fromBool(false);
    closeSharedObject(core);
    ScriptObject* connectionObject = call.argument(0).unboxed().asObject();
    SharedObjectChannel* channel = connectionObject ? list.channelOf(connectionObject) : nullptr;
    if (!channel || core.isLocal()) return;
    UrlResolution origin(core.originUrl);
    UrlResolution mine, theirs;
    mine.setWithBase(core.remoteUri, &origin, true);
    theirs.setWithBase(rtmpPartOf(channel->connectionUri()), &origin, true);
    if (!core.remoteUri.empty() && !equalsIgnoringAsciiCase(mine.path(), theirs.path())) {
        core.reportStatus("SharedObject.UriMismatch", "error", nullptr, nullptr);
        return;
    }
    const ScriptAtom parameter = call.argument(1);
    std::string text;
    if (call.argumentCount > 1 && !parameter.unboxed().isUndefined() && !parameter.unboxed().isNull())
        text = player.legacy().atomToText(parameter);
    connectSharedObject(core, channel, text);
    call.result = ScriptAtom::fromBool(true);
}

void sendCall(CorePlayer& player, SharedObjectCore& core, LegacyNativeCall& call) {
    if (!core.connection) return;
    // Current values go in the object's encoding.
    const QmfStreamRef codec = QmfStreamRef::makeWriter(core.qmfOwner(), &player.legacy(), 0);
    Qmf0Stream& writer = *codec;
    RecordStream& stream = writer.stream();
    const bool qmf3 = core.objectEncoding() >= 3;
    if (qmf3) stream.writeU8(0);
    stream.writeString(core.name.c_str(), 2);
    stream.writeU32(core.version);
    stream.writeU32(core.flags);
    stream.writeU32(core.reserved);
    stream.writeU8(kCallEvent);
    const int32_t lengthAt = stream.position();
    stream.writeU32(0);
    // One object table for the whole call, as its reader keeps one: a
    // table cleared after each value would make a later value's references
    // name the wrong objects.
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        ScriptAtom value = call.arguments[i];
        if (!writer.writeValue(&value, false)) return;
    }
    writer.clearReferences();
    if (stream.overran()) return;
    const int32_t end = stream.position();
    stream.moveTo(lengthAt);
    stream.writeU32(uint32_t(end - lengthAt - 4));
    stream.moveTo(end);
    core.connection->sendSharedObjectMessage(qmf3 ? kSharedObjectMessageQmf3 : kSharedObjectMessageQmf0,
                                             writer.data(), writer.size(), double(player.clockMs()));
}

void setUpdateRate(CorePlayer& player, SharedObjectCore& core, double rate) {
    if (std::isnan(rate)) rate = 0;
    if (rate < 0)
        core.sendInterval = player.frameTick().frameInterval();
    else if (rate == 0)
        core.sendInterval = std::numeric_limits<double>::infinity();
    else
        core.sendInterval = 1000 / rate;
    sendChanges(core, true);
}

void clear(SharedObjectCore& core) {
    if (!core.isLocal() && !core.callMethod("close", nullptr, 0)) closeSharedObject(core);
    core.resetData();
    core.synced.clear();
    core.version = 0;
    core.locallyChanged = true;
    flushSharedObject(core, 0, true);
}

void urlOperation(CorePlayer& player, SharedObjectList& list, LegacyNativeCall& call, bool deleting) {
    const SecurityContext* context = player.legacy().currentSecurityContext();
    if (!player.legacy().isPrivilegedContext(context) || !isString(call.argument(0))) return;
    std::string url = player.legacy().atomToText(call.argument(0));
    if (url.compare(0, 9, "http://a.") == 0) url = "http://" + url.substr(9);
    if (deleting) deleteAllForUrl(list, context, url);
    call.result = ScriptAtom::fromNumber(diskUsageForUrl(list, context, url), player.legacy().collector());
}

} // namespace

void setScriptCoreFactory(ScriptCoreFactory factory) {
    scriptCoreFactory = factory;
}

void legacySharedObjectNatives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    SharedObjectList* list = storeOf(player);
    if (!list) return;
    const auto method = int32_t(call.nativeData);
    switch (method) {
    case kFindLocalMethod:
    case kFindRemoteMethod:
        findObject(*player, *list, call, method == kFindRemoteMethod);
        return;
    case kCreateLocalMethod:
    case kCreateLocalScriptMethod:
    case kCreateRemoteMethod:
    case kCreateRemoteScriptMethod: {
        const bool remote = method == kCreateRemoteMethod || method == kCreateRemoteScriptMethod;
        const bool made = createObject(*player, *list, call, remote);
        if (!made) reportCreationFailure(*player);
        call.result = ScriptAtom::fromBool(made);
        return;
    }
    case kDeleteAllMethod:
    case kDiskUsageMethod:
        urlOperation(*player, *list, call, method == kDeleteAllMethod);
        return;
    default:
        break;
    }
    SharedObjectCore* core = sharedObjectCoreOf(call.thisAtom.unboxed().asObject());
    if (!core) return;
    switch (method) {
    case kConnectMethod:
        connect(*player, *list, *core, call);
        break;
    case kSendMethod:
        sendCall(*player, *core, call);
        break;
    case kFlushMethod: {
        if (!core->persistedLocally()) break;
        double minimum = 0;
        if (call.argumentCount > 0 && call.argument(0).unboxed().kind() <= ScriptAtom::kNumber)
            minimum = player->legacy().atomToNumber(call.argument(0), false);
        const int32_t bytes = std::isnan(minimum) || minimum < 0 ? 0
                              : minimum > INT32_MAX              ? INT32_MAX
                                                                 : int32_t(minimum);
        call.result = ScriptAtom::fromBool(flushSharedObject(*core, bytes, false));
        break;
    }
    case kCloseMethod:
        closeSharedObject(*core);
        break;
    case kGetSizeMethod: {
        bool empty = false, failed = false;
        const std::vector<uint8_t> image = core->encode(&empty, &failed);
        call.result =
            ScriptAtom::fromInt(empty || failed ? 0 : int32_t(image.size()), player->legacy().collector());
        break;
    }
    case kSetFpsMethod:
        setUpdateRate(*player, *core, player->legacy().atomToNumber(call.argument(0), false));
        break;
    case kClearMethod:
        clear(*core);
        break;
    default:
        break;
    }
}

} // namespace player::sharedobjects
