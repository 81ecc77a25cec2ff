// How the player describes itself to content and to servers: the
// capabilities record, written onto the "capabilities" object of the legacy
// "System" object of each domain's global object and sent as the compact
// capabilities query string.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include <unistd.h>

#include "gc/Platform.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/legacy/LegacyColorNatives.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

// What the player reports of itself; the three recomputed fields are taken
// again on every use.
#define PLAYER_VERSION_TEXT(id, text) constexpr const char* id = text;
#include "player/core/PlayerVersions.def"
#undef PLAYER_VERSION_TEXT

struct CapabilitiesRecord {
    const char* version = kPlayerVersionText;
    bool hasAudio = true;
    bool hasStreamingAudio = true;
    bool hasStreamingVideo = true;
    bool hasEmbeddedVideo = true;
    bool hasMP3 = true;
    bool hasAudioEncoder = true;
    bool hasVideoEncoder = true;
    bool hasAccessibility = false;
    bool hasPrinting = false;
    bool hasScreenPlayback = false;
    bool hasScreenBroadcast = false;
    bool isDebugger = false;
    const char* playerType = "Desktop";
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    bool windowlessDisable = true;
    bool hasTLS = true;
    bool isEmbeddedInLectern = false;
    const char* maxLevelIDC = "5.1";
    int32_t screenDPI = 72;
};

CapabilitiesRecord capabilitiesRecordOf(const CTGlobals* globals) {
    CapabilitiesRecord record;
    if (!globals) return record;
    record.isDebugger = globals->debuggerMode != 0;
    record.avHardwareDisable = isAVHardwareDisabledFor(globals->settings, nullptr);
    record.localFileReadDisable = isLocalFileReadDisabledFor(globals->settings, nullptr);
    return record;
}

// Spaces as %20 and, with commas, commas as %2C.
std::string escapedCapabilityText(const std::string& text, bool commas) {
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else if (c == ',' && commas)
            out += "%2C";
        else
            out += c;
    }
    return out;
}

} // namespace

namespace {

// A new connection: not connected, of the connection kind, with the
// content type of its calls.
void netConnectionConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    constexpr uint8_t kConnectionKind = 15;
    ScriptObject* object = call.thisAtom.unboxed().asObject();
    if (!object) return;
    object->setVariable(player.nameToAtom("isConnected"), ScriptAtom::fromBool(false),
                        kVarHidden | kVarPermanent | kVarReadOnly);
    object->setKind(kConnectionKind);
    object->setStringVariable("contentType", "application/x-vcs");
}

void emptyConstructor(LegacyPlayer&, LegacyNativeCall&) {}

// The capabilities natives (class 11): method 0 writes the player's record
// and the platform's values onto this; method 1 answers the platform's
// screen density.
constexpr uint32_t kCapabilitiesClass = 11;
void capabilitiesNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    auto* core = PlayerLegacy::playerOf(&player);
    if (!core) return;
    if (call.nativeData == 0) {
        core->capabilities().queryLegacyCapabilities(call.thisAtom.unboxed().asObject());
    } else if (call.nativeData == 1) {
        const CTGlobals* globals = core->globals();
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromInt(globals ? globals->screenDpi : 72, core->legacyCollector()));
    }
}
// Filled before any player exists (the table is read-only from then on).
const bool kCapabilitiesRegistered = registerLegacyNativeHandler(kCapabilitiesClass, capabilitiesNatives);

// System.privateBytes: the process's private resident memory; a store is
// ignored.
constexpr uintptr_t kPrivateBytesGetter = 0, kPrivateBytesSetter = 1;
void privateBytesProperty(LegacyPlayer& player, LegacyNativeCall& call) {
    auto* core = PlayerLegacy::playerOf(&player);
    if (!core || call.nativeData != kPrivateBytesGetter) return;
    const double bytes = double(HXgc::platformPrivateResidentPages()) * double(::sysconf(_SC_PAGESIZE));
    ScriptAtom::assign(&call.result, ScriptAtom::fromNumber(bytes, core->legacyCollector()));
}

const char* const kConnectionMethods[] = {
    "connect",  "close",  "call",  "addHeader", "connectedProxyType", "usingTLS",
    "protocol", "nearID", "farID", "nearNonce", "farNonce",
};

} // namespace

ScriptObject* PlayerLegacy::buildLegacyGlobalObject() {
    SecurityContext* original = const_cast<SecurityContext*>(currentSecurityContext());
    const void* domain = globalDomainOf(original);
    player_.tracing().beginSpan(".qvf.globalobject", 0);
    struct SpanEnd {
        CorePlayer* player;
        ~SpanEnd() { player->tracing().endSpan(".qvf.globalobject"); }
    } spanEnd{&player_};
    // The global scope's own timeline, level 15999 on the stage list; it
    // shows nothing and is never on the frame tick. It and everything made
    // below belong to a copy of the current context.
    ScriptThread* scopeTimeline = makeGlobalTimeline();
    if (!scopeTimeline) return nullptr;
    SecurityContext* clone = player_.settings().securityContexts() && original
                                 ? player_.settings().securityContexts()->cloneContext(original)
                                 : nullptr;
    if (clone) scopeTimeline->owner()->setSecurityContext(clone);
    // The security model knows the build is on, so the copy becomes the
    // current context.
    struct BuildFlag {
        SecurityPlayer* player;
        bool was;
        ~BuildFlag() { player->setBuildingGlobalObject(was); }
    } buildFlag{&player_.security_, player_.security_.buildingGlobalObject()};
    player_.security_.setBuildingGlobalObject(true);
    SecurityContextScope cloneScope(&player_.security_, clone);
    if (player_.legacyView_) player_.legacyView_->objectOf(scopeTimeline);

    ScriptObject* global = LegacyPlayer::buildLegacyGlobalObject();
    if (!global) return nullptr;
    // The domain has it from the start, so the classes made below find
    // "Object" and "Function" in it; "_global" names it while it is built.
    setLegacyGlobal(domain, global);
    const ScriptAtom globalName = nameToAtom("_global");
    global->setVariable(globalName, ScriptAtom::fromObjectPointer(global), 0);
    installLegacyCoreGlobals(*this, global);
    for (const char* name : {"Object", "Function"}) {
        ScriptVariable* slot = global->findVariableNamed(name);
        if (ScriptObject* klass = slot ? slot->value.unboxed().asObject() : nullptr)
            setClassPrototype(klass, "Function", true);
    }
    player_.capabilities().refreshCapabilitiesQuery();
    global->setVariableByName("NaN",
                              ScriptAtom::fromNumber(std::numeric_limits<double>::quiet_NaN(), collector()));
    global->setVariableByName("Infinity",
                              ScriptAtom::fromNumber(std::numeric_limits<double>::infinity(), collector()));

    // The built-in objects.
    constexpr uint32_t kDateClass = 103, kConnectionClass = 2100, kButtonClass = 105, kVideoClass = 667;
    constexpr uintptr_t kDateConstructor = 256;
    const int32_t dateRow = findLegacyNativeRow(kDateClass);
    if (dateRow >= 0) makeNativeClass(*this, global, "Date", legacyNativeEntry(dateRow), kDateConstructor);
    // XML documents and their nodes: one handler, the constructors by
    // method index.
    constexpr uint32_t kXmlClass = 253;
    constexpr uintptr_t kXmlNodeConstructor = 0, kXmlConstructor = 9;
    if (const int32_t xmlRow = findLegacyNativeRow(kXmlClass); xmlRow >= 0) {
        makeNativeClass(*this, global, "XMLNode", legacyNativeEntry(xmlRow), kXmlNodeConstructor);
        makeNativeClass(*this, global, "XML", legacyNativeEntry(xmlRow), kXmlConstructor);
    }
    player_.installArrayAndString(global);
    installLegacyBitmapClasses(*this, global);
    installLegacyColorClasses(*this, global);
    ScriptObject* system = createScriptObject(ScriptObject::kMinimumCapacity);
    ScriptObject* capabilities = system ? createScriptObject(ScriptObject::kMinimumCapacity) : nullptr;
    if (capabilities) {
        // Held by their parents once stored; filled after.
        global->setVariableByName("System", ScriptAtom::fromObject(system, this));
        system->setVariableByName("capabilities", ScriptAtom::fromObject(capabilities, this));
        constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;
        for (const char* name :
             {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
            capabilities->setVariableByName(name, ScriptAtom::fromBool(true), kBuiltIn);
        capabilities->setVariableByName("hasTLS", ScriptAtom::fromBool(false), kBuiltIn);
        capabilities->setVariableByName(
            "screenResolutionX", ScriptAtom::fromInt(player_.capabilities().screenWidth(), collector()),
            kBuiltIn);
        capabilities->setVariableByName(
            "screenResolutionY", ScriptAtom::fromInt(player_.capabilities().screenHeight(), collector()),
            kBuiltIn);
        capabilities->setVariableByName("screenDPI", ScriptAtom::fromInt(72, collector()), kBuiltIn);
        capabilities->setVariableByName(
            "screenColor", ScriptAtom::fromCString("color", this, rootContentVersion()), kBuiltIn);
        capabilities->setVariableByName("pixelAspectRatio", ScriptAtom::fromNumber(1.0, collector()),
                                        kBuiltIn);
        // "Query" fills the object once and goes.
        (void)kCapabilitiesRegistered;
        const ScriptAtom queryName = nameToAtom("Query");
        ScriptAtom query = ScriptAtom::undefined();
        makeLegacyNative(*this, kCapabilitiesClass, 0, false, &query);
        if (ScriptObject* function = query.asObject()) {
            capabilities->setVariable(queryName, query, 0);
            callLegacyFunctionAndRun(capabilities, nullptr, emptyNameAtom(), 0, false, function, 0, 0);
            RCScriptAtom result(operandStack().pop());
            capabilities->deleteVariable(queryName);
        } else {
            player_.capabilities().queryLegacyCapabilities(capabilities);
        }
        ScriptAtom::release(&query);
    }
    ScriptObject* connectionPrototype = nullptr;
    if (makeNativeClass(*this, global, "NetConnection", netConnectionConstructor, 0, nullptr,
                        &connectionPrototype)) {
        constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;
        connectionPrototype->setVariable(
            nameToAtom("proxyType"), ScriptAtom::fromCString("none", this, rootContentVersion()), kBuiltIn);
        for (uint32_t method = 0; method < std::size(kConnectionMethods); ++method) {
            ScriptAtom native = ScriptAtom::undefined();
            makeLegacyNative(*this, kConnectionClass, method, false, &native);
            if (!native.isUndefined())
                connectionPrototype->setVariable(nameToAtom(kConnectionMethods[method]), native, kBuiltIn);
            ScriptAtom::release(&native);
        }
    }
    makeNativeClass(*this, global, "SharedObject", emptyConstructor, 0);
    // The classes placed buttons and videos get, over their native rows'
    // constructors; text fields get theirs with a constructor that does
    // nothing.
    for (const auto& [name, classId] : {std::pair<const char*, uint32_t>{"Button", kButtonClass},
                                        std::pair<const char*, uint32_t>{"Video", kVideoClass}}) {
        const int32_t row = findLegacyNativeRow(classId);
        if (row >= 0) makeNativeClass(*this, global, name, legacyNativeEntry(row), 0);
    }
    // Sound over its row's constructor (method 17), its methods on the
    // prototype and the policy-file switch as a property.
    constexpr uint32_t kSoundClass = 500;
    static const std::pair<const char*, uint32_t> kSoundMethods[] = {{"getPan", 0},
                                                                     {"getTransform", 1},
                                                                     {"getVolume", 2},
                                                                     {"setPan", 3},
                                                                     {"setTransform", 4},
                                                                     {"setVolume", 5},
                                                                     {"stop", 6},
                                                                     {"attachSound", 7},
                                                                     {"start", 8},
                                                                     {"getDuration", 9},
                                                                     {"getPosition", 11},
                                                                     {"loadSound", 13},
                                                                     {"getBytesLoaded", 14},
                                                                     {"getBytesTotal", 15},
                                                                     {"areSoundsInaccessible", 16}};
    ScriptObject* soundPrototype = nullptr;
    if (const int32_t row = findLegacyNativeRow(kSoundClass);
        row >= 0 &&
        makeNativeClass(*this, global, "Sound", legacyNativeEntry(row), 17, nullptr, &soundPrototype)) {
        constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;
        for (const auto& [name, method] : kSoundMethods) {
            ScriptAtom native = ScriptAtom::undefined();
            makeLegacyNative(*this, kSoundClass, method, false, &native);
            if (!native.isUndefined()) soundPrototype->setVariable(nameToAtom(name), native, kBuiltIn);
            ScriptAtom::release(&native);
        }
        soundPrototype->addNativeProperty(nameToAtom("checkPolicyFile"), legacyNativeEntry(row), 18, 19, 0);
    }
    // Camera and Microphone: get (200) on the class and its names (201) as
    // a property of the class.
    for (const auto& [name, classId] : {std::pair<const char*, uint32_t>{"Camera", 2102},
                                        std::pair<const char*, uint32_t>{"Microphone", 2104}}) {
        ScriptObject* klass = nullptr;
        const int32_t row = findLegacyNativeRow(classId);
        if (row < 0 || !makeNativeClass(*this, global, name, emptyConstructor, 0, &klass) || !klass) continue;
        ScriptAtom get = ScriptAtom::undefined();
        makeLegacyNative(*this, classId, 200, false, &get);
        if (!get.isUndefined()) klass->setVariable(nameToAtom("get"), get, kVarHidden | kVarPermanent);
        ScriptAtom::release(&get);
        klass->addNativeProperty(nameToAtom("names"), legacyNativeEntry(row), 201, 202, 0);
    }
    makeNativeClass(*this, global, "TextField", emptyConstructor, 0);
    constexpr uint32_t kTextFormatClass = 110;
    if (const int32_t row = findLegacyNativeRow(kTextFormatClass); row >= 0)
        makeNativeClass(*this, global, "TextFormat", legacyNativeEntry(row), 0);

    global->deleteVariable(globalName);
    hideAllVariables(global);
    // Functions are known by the names they were defined under.
    VariableIterator variables(global);
    while (ScriptVariable* slot = variables.next())
        if (ScriptObject* function = slot->value.unboxed().asObject();
            function && ScriptObject::isFunctionAtom(slot->value.unboxed()))
            function->setFunctionName(ScriptObject::nameAtomOf(slot));
    if (system)
        system->addNativeProperty(nameToAtom("privateBytes"), privateBytesProperty, kPrivateBytesGetter,
                                  kPrivateBytesSetter, 0);
    return global;
}

void CorePlayer::installArrayAndString(ScriptObject* global) {
    // Arrays and strings, when their rows have handlers: the classes over
    // the handlers' constructors (method 0), the methods on the
    // prototypes, Array's sort options and String.fromCharCode.
    constexpr uint32_t kArrayClass = 252, kStringClass = 251;
    static const char* const kArrayMethods[] = {nullptr,   "push",    "pop",   "concat", "shift",
                                                "unshift", "slice",   "join",  "splice", "toString",
                                                "sort",    "reverse", "sortOn"};
    static const char* const kStringMethods[] = {
        nullptr,  "toString", "valueOf",     "toUpperCase", "toLowerCase", "charAt", "charCodeAt",
        "concat", "indexOf",  "lastIndexOf", "slice",       "substring",   "split",  "substr"};
    constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;
    auto addNative = [&](ScriptObject* holder, uint32_t classId, uint32_t method, const char* name) {
        ScriptAtom native = ScriptAtom::undefined();
        makeLegacyNative(legacy(), classId, method, false, &native);
        if (!native.isUndefined()) holder->setVariable(legacy().nameToAtom(name), native, kBuiltIn);
        ScriptAtom::release(&native);
    };
    struct Built {
        const char* name;
        uint32_t classId;
        const char* const* methods;
        uint32_t count;
    };
    for (const Built& built :
         {Built{"Array", kArrayClass, kArrayMethods, uint32_t(std::size(kArrayMethods))},
          Built{"String", kStringClass, kStringMethods, uint32_t(std::size(kStringMethods))}}) {
        const int32_t row = findLegacyNativeRow(built.classId);
        if (row < 0 || !legacyNativeHandler(row)) continue;
        ScriptObject* klass = nullptr;
        ScriptObject* prototype = nullptr;
        if (!makeNativeClass(legacy(), global, built.name, legacyNativeEntry(row), 0, &klass, &prototype))
            continue;
        for (uint32_t method = 1; method < built.count; ++method)
            addNative(prototype, built.classId, method, built.methods[method]);
        if (built.classId == kStringClass) addNative(klass, kStringClass, 14, "fromCharCode");
    }
    if (ScriptVariable* slot = global->findVariableNamed("Array"))
        if (ScriptObject* array = slot->value.unboxed().asObject())
            for (const auto& [name, bit] : {std::pair<const char*, int32_t>{"CASEINSENSITIVE", 1},
                                            {"DESCENDING", 2},
                                            {"UNIQUESORT", 4},
                                            {"RETURNINDEXEDARRAY", 8},
                                            {"NUMERIC", 16}})
                array->setVariable(legacy().nameToAtom(name), ScriptAtom::fromInt(bit, legacyCollector()),
                                   kBuiltIn);
}

ScriptObject* PlayerLegacy::arrayPrototype() {
    // The current domain's global "Array", once it has one.
    ScriptObject* global = globalObject(false);
    ScriptVariable* slot = global ? global->findVariableNamed("Array") : nullptr;
    ScriptObject* klass = slot ? slot->value.unboxed().asObject() : nullptr;
    ScriptVariable* prototype = klass ? klass->findVariable(prototypeAtom()) : nullptr;
    return prototype ? prototype->value.unboxed().asObject() : nullptr;
}

ScriptThread* PlayerLegacy::makeGlobalTimeline() {
    DisplayList* stage = player_.stage_;
    if (!stage) return nullptr;
    auto* file = new (std::nothrow) ScriptPlayer(&player_.contentHost_);
    auto* timeline = file ? new (std::nothrow) ScriptThread(&player_.contentHost_) : nullptr;
    if (!timeline) {
        delete file;
        return nullptr;
    }
    file->initRoot();
    file->setDepth(LegacyPlayer::kGlobalLevel);
    if (player_.stageContent_) file->setDisplayList(player_.stageContent_.get());
    timeline->attachToPlayer(file, stage);
    timeline->setDepth(LegacyPlayer::kGlobalLevel);
    globalTimelines_.push_back({file, timeline});
    return timeline;
}

void PlayerLegacy::releaseGlobalTimelines() {
    std::vector<GlobalTimeline> scopes;
    scopes.swap(globalTimelines_);
    for (const GlobalTimeline& scope : scopes) {
        if (player_.legacyView_) player_.legacyView_->forget(scope.timeline);
        delete scope.timeline;
        delete scope.file;
    }
}

void PlayerCapabilities::queryLegacyCapabilities(ScriptObject* capabilities) {
    if (!capabilities) return;
    const CapabilitiesRecord record = capabilitiesRecordOf(player_.globals());
    capabilities->setStringVariable("serverString", query_.c_str());
    capabilities->setStringVariable("version", record.version);
    const std::pair<const char*, bool> flags[] = {
        {"hasAudio", record.hasAudio},
        {"hasStreamingAudio", record.hasStreamingAudio},
        {"hasStreamingVideo", record.hasStreamingVideo},
        {"hasEmbeddedVideo", record.hasEmbeddedVideo},
        {"hasMP3", record.hasMP3},
        {"hasAudioEncoder", record.hasAudioEncoder},
        {"hasVideoEncoder", record.hasVideoEncoder},
        {"hasAccessibility", record.hasAccessibility},
        {"hasPrinting", record.hasPrinting},
        {"hasScreenPlayback", record.hasScreenPlayback},
        {"hasScreenBroadcast", record.hasScreenBroadcast},
        {"isDebugger", record.isDebugger},
    };
    for (const auto& [name, on] : flags) capabilities->setBooleanVariable(name, on);
    capabilities->setStringVariable("playerType", record.playerType);
    const std::pair<const char*, bool> more[] = {
        {"avHardwareDisable", record.avHardwareDisable},
        {"localFileReadDisable", record.localFileReadDisable},
        {"windowlessDisable", record.windowlessDisable},
        {"hasTLS", record.hasTLS},
    };
    for (const auto& [name, on] : more) capabilities->setBooleanVariable(name, on);
    capabilities->setStringVariable("maxLevelIDC", record.maxLevelIDC);
    capabilities->setBooleanVariable("isEmbeddedInLectern", record.isEmbeddedInLectern);
    capabilities->setNumberVariable("screenDPI", record.screenDPI);
    platform_->addCapabilities(capabilities, player_.rootContentVersion());
}

void PlayerCapabilities::refreshCapabilitiesQuery() {
    const CapabilitiesRecord record = capabilitiesRecordOf(player_.globals());
    std::string platform;
    platform_->appendPlatformCapabilities(platform, player_.rootContentVersion());
    auto flag = [](bool on) { return on ? "t" : "f"; };
    std::string query;
    query += std::string("A=") + flag(record.hasAudio);
    query += std::string("&SA=") + flag(record.hasStreamingAudio);
    query += std::string("&SV=") + flag(record.hasStreamingVideo);
    query += std::string("&EV=") + flag(record.hasEmbeddedVideo);
    query += std::string("&MP3=") + flag(record.hasMP3);
    query += std::string("&AE=") + flag(record.hasAudioEncoder);
    query += std::string("&VE=") + flag(record.hasVideoEncoder);
    query += std::string("&ACC=") + flag(record.hasAccessibility);
    query += std::string("&PR=") + flag(record.hasPrinting);
    query += std::string("&SP=") + flag(record.hasScreenPlayback);
    query += std::string("&SB=") + flag(record.hasScreenBroadcast);
    query += std::string("&DEB=") + flag(record.isDebugger);
    query += "&V=" + escapedCapabilityText(record.version, true) + escapedCapabilityText(platform, false);
    query += std::string("&PT=") + record.playerType;
    query += std::string("&AVD=") + flag(record.avHardwareDisable);
    query += std::string("&LFD=") + flag(record.localFileReadDisable);
    query += std::string("&WD=") + flag(record.windowlessDisable);
    query += std::string("&TLS=") + flag(record.hasTLS);
    query += std::string("&ML=") + record.maxLevelIDC;
    query += "&DP=" + std::to_string(record.screenDPI);
    query_ = std::move(query);
}

std::string CorePlayer::userAgent() const {
    return kUserAgentText;
}

namespace {

// An object variable of an object (any letter case), or null.
ScriptObject* objectVariable(ScriptObject* object, const char* name) {
    ScriptVariable* slot = object ? object->findVariableNamedNoCase(name) : nullptr;
    return slot ? slot->value.unboxed().asObject() : nullptr;
}

} // namespace

void PlayerCapabilities::updateScreenResolution(int32_t width, int32_t height) {
    screenWidth_ = width;
    screenHeight_ = height;
    ScriptPlayer* root = player_.rootPlayer();
    SecurityContextTable* table = player_.settings().securityContexts();
    if (!root || root->url().url().empty() || !table) return;
    SecurityContext* context = table->contextForUrlOrCreate(root->url(), player_.rootContentVersion());
    if (!context) return;
    SecurityContextScope scope(&player_.security(), context);
    ScriptObject* capabilities =
        objectVariable(objectVariable(player_.legacy().globalObject(false), "System"), "capabilities");
    if (!capabilities) return;
    capabilities->setNumberVariable("screenResolutionX", width);
    capabilities->setNumberVariable("screenResolutionY", height);
}

namespace {

// The update service asked: this build's endpoint, else the one the
// environment names. Only an https endpoint, or plain http on the loopback
// host, is asked (the query carries the application's identity); none
// means no query.
std::string updateServiceEndpoint() {
    std::string endpoint = kUpdateServiceEndpoint;
    if (endpoint.empty())
        if (const char* named = std::getenv("NIMBRA_UPDATE_SERVICE")) endpoint = named;
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    if (endpoint.rfind("https://", 0) == 0) return endpoint;
    for (const char* loopback : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"})
        if (endpoint.rfind(loopback, 0) == 0 &&
            endpoint.find('/', std::strlen(loopback)) == std::string::npos)
            return endpoint;
    return {};
}

// A query value: every byte but ASCII letters, digits, "-", "." and "_" as
// %XX.
std::string queryEscaped(const std::string& text) {
    std::string out;
    appendPercentEscaped(
        out, text, [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_'; });
    return out;
}

// The query's loader: once it finished with 200 or 404 the version is
// recorded (the version folder made, the last version's marker gone, this
// version's marker made and kept out of backups); a failure records
// nothing, so that a later player asks again.
class RuntimeVersionQuery final : public UrlStreamClient {
public:
    RuntimeVersionQuery(CorePlayer& player, std::string folder, std::string lastVersion)
        : player_(player), folder_(std::move(folder)), lastVersion_(std::move(lastVersion)) {}
    bool start(const std::string& url) {
        loader_ = new UrlStreamLoader(player_.async().asyncManager(), &player_.async(), this);
        std::unique_ptr<RequestRecord> record;
        if (!loader_->startRequest(player_.loading().loads().provider(), UrlResolution(url), 0x100000, 0,
                                   record, player_.userAgent())) {
            player_.loading().cancelStartedLoad(loader_);
            loader_ = nullptr;
            return false;
        }
        player_.loading().addStartedLoad(loader_);
        return true;
    }
    void urlStreamOpened(UrlStreamLoader&) override {}
    void urlStreamData(UrlStreamLoader&, const uint8_t*, int32_t) override {}
    void urlStreamSizeKnown(UrlStreamLoader&, int32_t) override {}
    void urlStreamFinished(UrlStreamLoader& loader) override { done(loader.httpStatus()); }
    void urlStreamFailed(UrlStreamLoader&, int32_t status) override { done(status); }

private:
    void done(int32_t status) {
        if (loader_) player_.loading().cancelStartedLoad(loader_);
        loader_ = nullptr;
        if (status != 200 && status != 404) return;
        CTFileManager* files = player_.fileManager();
        if (!files || !files->createFolderPath(folder_.c_str())) return;
        if (!lastVersion_.empty()) files->deleteFile((folder_ + "/" + lastVersion_).c_str());
        const std::string marker = folder_ + "/" + kRuntimeVersionText;
        std::unique_ptr<CTFile>(files->openFile(marker.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate));
        if (files->exists(marker.c_str())) files->setExcludedFromBackup(marker.c_str(), true);
    }
    CorePlayer& player_;
    std::string folder_;
    std::string lastVersion_;
    UrlStreamLoader* loader_ = nullptr;
};

} // namespace

PlayerApplication::PlayerApplication(CorePlayer& player) : PlayerPart(player) {}

PlayerApplication::~PlayerApplication() = default;

void PlayerApplication::dropRuntimeVersionQuery() {
    runtimeVersionQuery_.reset();
}

void PlayerContentHost::checkRuntimeVersion() {
    player_.application().checkRuntimeVersion();
}

void PlayerApplication::checkRuntimeVersion() {
    if (runtimeVersionChecked_) return;
    runtimeVersionChecked_ = 1;
    if (player_.globals() && player_.globals()->debuggerMode) return;
    if (player_.runtimeVersionQuerySwitch() != 1) return;
    const std::string endpoint = updateServiceEndpoint();
    if (endpoint.empty()) return;
    auto* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore());
    qvmplus::String* id = core ? core->applicationId() : nullptr;
    const std::string appId = id ? std::string(qvmplus::UTF8StringCopy(id).c_str()) : std::string();
    // An application id names a folder: nothing that could leave it.
    if (appId.empty() || appId == "." || appId == ".." || appId.find_first_of("/\\") != std::string::npos)
        return;
    CTFileManager* files = player_.fileManager();
    VantelFileString storage;
    if (!files || !files->getApplicationSupportFolder(&storage)) return;
    const std::string folder = std::string(storage.utf8()) + "/" + appId + "/#nimbraversion";
    if (files->exists((folder + "/" + kRuntimeVersionText).c_str())) return;
    std::string url = endpoint + "/nimbra?version=" + kRuntimeVersionText + "&appid=" + queryEscaped(appId);
    std::string lastVersion;
    if (files->exists(folder.c_str()) && files->isDirectory(folder.c_str())) {
        url += "&update=t";
        FolderEntry entry;
        if (CTFolderListing* listing = files->openFolderListing(folder.c_str(), &entry)) {
            bool more = true;
            while (more && (entry.kind == FolderEntry::kSelfLink || entry.kind == FolderEntry::kParentLink))
                more = files->nextFolderEntry(listing, &entry);
            if (more && entry.name.utf8() && *entry.name.utf8()) lastVersion = entry.name.utf8();
            files->closeFolderListing(listing);
        }
        if (!lastVersion.empty()) url += "&lastVer=" + queryEscaped(lastVersion);
    }
    player_.capabilities().platform().appendRuntimeQuery(url);
    auto query = std::make_unique<RuntimeVersionQuery>(player_, folder, lastVersion);
    if (query->start(url)) runtimeVersionQuery_ = std::move(query);
}

} // namespace player
