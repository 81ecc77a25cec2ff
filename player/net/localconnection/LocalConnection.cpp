#include "player/net/localconnection/LocalConnection.h"

#include <unistd.h>

#include <cstring>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/core/CorePlayer.h"
#include "player/core/LiveRegistry.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/DomainMatch.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

namespace {

enum : uintptr_t {
    kConnect = 0,
    kSend = 1,
    kClose = 2,
    kDomain = 3,
    kGetPerUser = 4,
    kSetPerUser = 5,
    kConstruct = 6,
};

// The console message of an isPerUser change after the flag was fixed.
constexpr int32_t kPerUserLockedMessage = 102;

ScriptObject* receiverOf(CorePlayer& player, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject()) return nullptr;
    return player.legacy().atomToObject(value);
}

void releaseRecord(ScriptObject* object, uintptr_t data);

LocalConnectionRecord* recordOf(ScriptObject* object) {
    if (object->nativeData() && object->nativeBlock() &&
        object->nativeBlock()->releaseRoutine == releaseRecord)
        return reinterpret_cast<LocalConnectionRecord*>(object->nativeData());
    return nullptr;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && equalsNoCase(a.c_str(), b.c_str());
}

bool startsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && compareNoCase(text.substr(0, n).c_str(), prefix) == 0;
}

// The method of that name on the object or its prototypes.
ScriptObject* findMethod(CorePlayer& player, ScriptObject* object, const char* name) {
    const ScriptAtom key = player.legacy().nameToAtom(name);
    for (int depth = 0; object && depth < 256; ++depth, object = object->prototype()) {
        ScriptVariable* v = object->findVariable(key);
        if (v && v->value.unboxed().isObject()) return v->value.unboxed().asObject();
    }
    return nullptr;
}

int32_t sandboxOf(const SecurityContext* context) {
    return context ? int32_t(context->sandboxType()) : kSandboxRemote;
}

bool isString(ScriptAtom a) {
    return a.unboxed().isStringLike();
}

bool isNumber(ScriptAtom a) {
    const uint32_t k = a.unboxed().kind();
    return k == ScriptAtom::kInteger || k == ScriptAtom::kNumber;
}

} // namespace

// ---- Names and domains

std::string localConnectionDomain(const SecurityContext* context, int form) {
    if (!context) return std::string();
    if (SandboxPolicy* policy = context->domainPolicy())
        if (std::optional<std::string> name = policy->localConnectionName(context)) return *name;
    const UrlResolution& url = context->effectiveUrl();
    if (url.isFile()) return "localhost";
    const std::string& host = url.host();
    if (host.empty()) return std::string();
    // The short form is the registrable domain, so that hosts under one
    // public suffix ("x.co.uk", "y.co.uk") do not share names.
    return form == 0 ? registrableDomain(host) : host;
}

std::string localConnectionFullName(const SecurityContext* context, const std::string& name, bool forSend) {
    if (name.empty()) return std::string();
    if (name.find(':') != std::string::npos) return forSend ? name : std::string();
    if (name[0] == '_') return name;
    const std::string domain = localConnectionDomain(context, 0);
    if (domain.empty()) return std::string();
    return domain + ":" + name;
}

// ---- Links

LocalConnectionObjectLink::LocalConnectionObjectLink(HXgc::GC* gc, ScriptObject* object)
    : HXgc::GCRoot(gc), ref_(object ? HXgc::GC::weakRefFor(object) : nullptr) {}

ScriptObject* LocalConnectionObjectLink::object() const {
    return ref_ ? static_cast<ScriptObject*>(ref_->referent()) : nullptr;
}

const SecurityContext* LocalConnectionListener::context() const {
    ScriptObject* o = object();
    return o ? o->securityContext() : nullptr;
}

// ---- The manager

LocalConnectionManager::LocalConnectionManager(CorePlayer* player, const ConnectionSegment::Options& options)
    : player_(player), segment_(options) {}

LocalConnectionManager::~LocalConnectionManager() {
    const bool locked = lock() > 0;
    for (auto& listener : listeners_)
        if (locked) segment_.registry().removeListener(listener->name().c_str(), listener->sandbox());
    listeners_.clear();
    if (locked) unlock();
    // Queued messages go without a status call.
    sends_.clear();
}

int32_t LocalConnectionManager::nameVersion(const std::string& name, int32_t sandbox) {
    return segment_.registry().listenerKind(name.c_str(), sandbox);
}

bool LocalConnectionManager::removeName(const std::string& name, int32_t sandbox) {
    return segment_.registry().removeListener(name.c_str(), sandbox);
}

bool LocalConnectionManager::addName(const std::string& name, int32_t sandboxAtCreation,
                                     int32_t contextSandbox, int32_t version) {
    return segment_.registry().addListener(name.c_str(), sandboxAtCreation, contextSandbox,
                                           char('0' + version));
}

bool LocalConnectionManager::messageTarget(char* buffer, int size) {
    return segment_.registry().readTargetName(buffer, size);
}

int LocalConnectionManager::writeMessage(const uint8_t* data, int32_t length, int32_t senderVersion,
                                         int32_t targetVersion, int32_t senderSandbox) {
    return segment_.registry().postMessage(data, length, senderVersion, targetVersion, senderSandbox);
}

bool LocalConnectionManager::clearMessage() {
    return segment_.registry().clearMessage();
}

bool LocalConnectionManager::expireStaleMessage() {
    return segment_.registry().expireMessage();
}

bool LocalConnectionManager::peekMessage(const void** data, int* length) {
    return segment_.registry().peekMessage(data, length);
}

bool LocalConnectionManager::hasListener(ScriptObject* object) const {
    for (const auto& l : listeners_)
        if (l->object() == object) return true;
    return false;
}

bool LocalConnectionManager::connect(ScriptObject* object, const std::string& fullName,
                                     int32_t sandboxAtCreation) {
    if (hasListener(object)) return false;
    // Without the lock the connection is reported made and never hears
    // anything, as when there is no segment.
    if (lock() == 0) return true;
    const int32_t contextSandbox = sandboxOf(object->securityContext());
    bool added = addName(fullName, sandboxAtCreation, contextSandbox, 3);
    if (!added) {
        // Names of objects that have just died are freed by their release.
        player_->legacy().collector()->reapZeroCountTable(true);
        added = addName(fullName, sandboxAtCreation, contextSandbox, 3);
    }
    if (!added) {
        player_->legacy().collector()->collect(true, true);
        added = addName(fullName, sandboxAtCreation, contextSandbox, 3);
    }
    if (added)
        listeners_.push_front(std::make_unique<LocalConnectionListener>(player_->legacy().collector(), object,
                                                                        sandboxAtCreation, fullName));
    unlock();
    return added;
}

void LocalConnectionManager::removeListener(
    std::list<std::unique_ptr<LocalConnectionListener>>::iterator at) {
    segment_.registry().removeListener((*at)->name().c_str(), (*at)->sandbox());
    listeners_.erase(at);
}

bool LocalConnectionManager::close(ScriptObject* object) {
    for (auto at = listeners_.begin(); at != listeners_.end(); ++at) {
        if ((*at)->object() != object) continue;
        const std::string name = (*at)->name();
        const int32_t sandbox = (*at)->sandbox();
        listeners_.erase(at);
        return removeName(name, sandbox);
    }
    return false;
}

void LocalConnectionManager::reapDeadLocked() {
    for (auto at = listeners_.begin(); at != listeners_.end();) {
        auto next = std::next(at);
        if (!(*at)->object()) removeListener(at);
        at = next;
    }
}

void LocalConnectionManager::forget(ScriptObject* object) {
    if (lock() == 0) return;
    for (auto at = listeners_.begin(); at != listeners_.end();) {
        auto next = std::next(at);
        ScriptObject* o = (*at)->object();
        if (!o || o == object) removeListener(at);
        at = next;
    }
    unlock();
}

void LocalConnectionManager::poll() {
    if (listeners_.empty() && sends_.empty()) return;
    if (lock() == 0) return;
    reapDeadLocked();
    // A length no writer of the slot can store: the message is dropped and
    // the slot freed rather than left busy for good.
    if (unsigned char* m = segment_.memory()) {
        int32_t length;
        std::memcpy(&length, m + LocalConnectionRegistry::kLengthOffset, sizeof length);
        if (length < 0 || length > kMaxMessage) clearMessage();
    }
    expireStaleMessage();
    LocalConnectionListener* target = nullptr;
    std::vector<uint8_t> message;
    char name[LocalConnectionRegistry::kMaxTargetName + 1];
    if (messageTarget(name, sizeof name)) {
        for (auto& l : listeners_)
            if (sameNoCase(l->name(), name)) {
                target = l.get();
                break;
            }
        const void* data = nullptr;
        int length = 0;
        if (target && peekMessage(&data, &length)) {
            message.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
            clearMessage();
        } else {
            target = nullptr;
        }
    }
    unlock();
    LocalTrustRecord trust;
    if (target) deliver(target, message, &trust);
    sendNext();
    // The local-trust prompt of this platform asks nothing; the record is
    // what it was handed.
    if (trust.set) lastTrust_ = trust;
}

void LocalConnectionManager::sendNext() {
    if (sends_.empty() || lock() == 0) return;
    LocalConnectionSend& head = *sends_.front();
    const int32_t version = head.context ? head.context->version : 0;
    const int result = writeMessage(head.data.data(), int32_t(head.data.size()), version, head.targetVersion,
                                    sandboxOf(head.context));
    unlock();
    if (result == 0) return;
    std::unique_ptr<LocalConnectionSend> done = std::move(sends_.front());
    sends_.pop_front();
    ScriptObject* sender = done->object.object();
    if (!sender || player_->closing()) return;
    SecurityContextScope scope(securityOf(player_), const_cast<SecurityContext*>(sender->securityContext()));
    ScriptObject* info = player_->legacy().createScriptObject(4);
    ScriptAtom infoAtom = ScriptAtom::fromObjectPointer(info);
    ScriptAtom::retain(infoAtom);
    ScriptAtom level = ScriptAtom::fromCString(result == 1 ? "status" : "error", &player_->legacy(),
                                               player_->rootContentVersion());
    info->setVariable(player_->legacy().nameToAtom("level"), level);
    ScriptAtom::release(&level);
    QuillonStack& stack = player_->legacy().operandStack();
    const size_t depth = stack.size();
    stack.push(infoAtom);
    if (player_->legacy().callMethodByName(sender, nullptr, "onStatus", 1))
        player_->legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
    ScriptAtom::release(infoAtom);
}

bool LocalConnectionManager::readHeader(Qmf0Stream& reader, LocalConnectionHeader& h) {
    auto next = [&](ScriptAtom& a) {
        a = ScriptAtom::undefined();
        return reader.readValue(&a, false);
    };
    LegacyPlayer* player = reader.player();
    ScriptAtom a;
    auto text = [&](ScriptAtom v) { return player->atomToText(v); };
    h = LocalConnectionHeader{};
    bool ok = false;
    if (!next(a) || !isString(a)) goto done;
    h.target = text(a);
    ScriptAtom::release(&a);
    if (!next(a) || !isString(a)) goto done;
    h.domain = text(a);
    ScriptAtom::release(&a);
    if (!next(a)) goto done;
    if (isString(a)) {
        h.format = 6;
        h.method = text(a);
        ok = true;
        goto done;
    }
    if (a.unboxed().kind() != ScriptAtom::kBoolean) goto done;
    h.usesCurrentDomain = player->atomToBoolean(a);
    if (!next(a) || a.unboxed().kind() != ScriptAtom::kBoolean) goto done;
    h.secure = player->atomToBoolean(a);
    if (!next(a)) goto done;
    if (isString(a)) {
        h.format = 7;
        h.method = text(a);
        ok = true;
        goto done;
    }
    if (!isNumber(a)) goto done;
    // The sender's numbers are any doubles (NaN, infinities, beyond 32
    // bits): they become integers by the legacy 32-bit rule.
    h.sandbox = doubleToInt32(player->atomToNumber(a, false));
    if (startsNoCase(h.domain, "app#")) h.sandbox = kSandboxApplication;
    if (!next(a) || !isNumber(a)) goto done;
    h.version = doubleToInt32(player->atomToNumber(a, false));
    if (h.sandbox == kSandboxLocalWithFile) {
        if (!next(a) || !isString(a)) goto done;
        h.path = text(a);
    }
    if (!next(a)) goto done;
    if (isString(a)) {
        h.format = 8;
        h.method = text(a);
        ok = true;
        goto done;
    }
    if (!isNumber(a) || !next(a) || !isString(a)) goto done;
    h.format = 9;
    h.method = text(a);
    ok = true;
done:
    ScriptAtom::release(&a);
    return ok;
}

LocalConnectionManager::Permission LocalConnectionManager::choosePermission(const SecurityContext* r,
                                                                            const LocalConnectionHeader& h) {
    Permission p;
    p.domain = h.domain;
    if (!h.usesCurrentDomain && r && !r->usesCurrentDomain()) {
        p.method = "allowDomain";
        if (h.format >= 7 && !sameNoCase(h.domain, "localhost"))
            p.domain = registrableDomain(UrlResolution("http://" + h.domain).host());
        p.strict = false;
    } else if (!r || r->effectiveUrl().isSecure()) {
        p.strict = true;
        if (h.secure) {
            p.method = "allowDomain";
        } else if (sameNoCase(h.domain, "localhost") && r && r->version < contentversion::kLocalSandboxes) {
            p.method = "allowDomain";
        } else {
            p.insecure = true;
            p.method = (!r || r->usesCurrentDomain()) ? "allowInsecureDomain" : "allowDomain";
        }
    } else {
        p.method = "allowDomain";
        p.strict = true;
    }
    return p;
}

bool LocalConnectionManager::accepts(const SecurityContext* r, const std::string& receiverOwnDomain,
                                     const LocalConnectionHeader& h, const Permission& p, int answer,
                                     LocalTrustRecord* trust) {
    const int32_t rs = sandboxOf(r);
    int32_t ss = h.sandbox;
    if (answer == 0) return false;
    if (answer == 1) {
        if (h.format < 8) return true;
        if ((ss == kSandboxLocalWithFile && rs == kSandboxLocalWithNetwork) ||
            (ss == kSandboxLocalWithNetwork && rs == kSandboxLocalWithFile))
            return false;
        const bool fileToRemote = ss == kSandboxLocalWithFile && rs == kSandboxRemote;
        const bool remoteToFile = ss == kSandboxRemote && rs == kSandboxLocalWithFile;
        if (fileToRemote || remoteToFile) {
            if (trust) {
                trust->set = true;
                trust->path = fileToRemote ? h.path : (r ? r->effectiveUrlText() : std::string());
                trust->domain = fileToRemote ? receiverOwnDomain : h.domain;
                trust->direction = fileToRemote ? 0 : 1;
                trust->senderVersion = h.version;
                trust->receiverVersion = r ? r->version : 0;
            }
            return false;
        }
        return true;
    }
    if (h.format < 8 && !sameNoCase(h.domain, "localhost")) ss = kSandboxRemote;
    if (p.insecure || (h.format < 8 && sameNoCase(h.domain, "localhost"))) return p.insecure;
    if (h.format == 6 && p.strict) return false;
    if (h.format >= 8 && ss == kSandboxLocalTrusted) return true;
    if (ss == rs) {
        if (ss != kSandboxRemote) return true;
        return sameNoCase(receiverOwnDomain, h.domain);
    }
    return false;
}

void LocalConnectionManager::deliver(LocalConnectionListener* listener, const std::vector<uint8_t>& message,
                                     LocalTrustRecord* trust) {
    ScriptObject* object = listener->object();
    if (!object || player_->closing()) return;
    SecurityContext* r = const_cast<SecurityContext*>(object->securityContext());
    SecurityContextScope scope(securityOf(player_), r);
    Qmf0Stream reader(message.data(), int32_t(message.size()), &player_->legacy(), 0);
    LocalConnectionHeader header;
    if (!readHeader(reader, header)) return;
    const Permission permission = choosePermission(r, header);
    QuillonStack& stack = player_->legacy().operandStack();
    const size_t depth = stack.size();
    int answer = -1;
    if (findMethod(*player_, object, permission.method)) {
        ScriptAtom domain = ScriptAtom::fromCString(permission.domain.c_str(), &player_->legacy(),
                                                    player_->rootContentVersion());
        stack.push(domain);
        if (player_->legacy().callMethodByName(object, nullptr, permission.method, 1))
            player_->legacy().runPendingActions();
        answer = stack.size() > depth && player_->legacy().atomToBoolean(stack.top()) ? 1 : 0;
        while (stack.size() > depth) stack.pop();
        ScriptAtom::release(&domain);
    }
    const bool strictForm = permission.strict;
    const std::string own = localConnectionDomain(r, strictForm ? 1 : 0);
    if (!accepts(r, own, header, permission, answer, trust)) return;
    std::vector<ScriptAtom> values;
    for (;;) {
        ScriptAtom v = ScriptAtom::undefined();
        if (reader.stream().remaining() == 0 || !reader.readValue(&v, false)) {
            ScriptAtom::release(&v);
            break;
        }
        values.push_back(v);
    }
    for (ScriptAtom& v : values) stack.push(v);
    if (player_->legacy().callMethodByName(object, nullptr, header.method.c_str(), int32_t(values.size())))
        player_->legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
    for (ScriptAtom& v : values) ScriptAtom::release(&v);
}

// ---- The service

LocalConnectionService::LocalConnectionService(CorePlayer* player) : player_(player) {
    LiveRegistry<LocalConnectionService>::add(this);
}

LocalConnectionService::~LocalConnectionService() {
    shutdown();
    LiveRegistry<LocalConnectionService>::remove(this);
}

bool LocalConnectionService::isLive(const LocalConnectionService* service) {
    return LiveRegistry<LocalConnectionService>::contains(service);
}

LocalConnectionService* LocalConnectionService::install(CorePlayer* player) {
    auto service = std::make_unique<LocalConnectionService>(player);
    LocalConnectionService* raw = service.get();
    player->services().set(PlayerServiceSlot::localConnections, std::move(service));
    return raw;
}

LocalConnectionService* LocalConnectionService::of(CorePlayer* player) {
    return player ? dynamic_cast<LocalConnectionService*>(
                        player->services().get(PlayerServiceSlot::localConnections))
                  : nullptr;
}

LocalConnectionManager* LocalConnectionManager::forPlayer(CorePlayer* player, bool perUser, bool create) {
    LocalConnectionService* service = LocalConnectionService::of(player);
    if (!service && create) service = LocalConnectionService::install(player);
    return service ? service->manager(perUser, create) : nullptr;
}

LocalConnectionManager* LocalConnectionService::manager(bool perUser, bool create) {
    std::unique_ptr<LocalConnectionManager>& slot = perUser ? perUser_ : global_;
    if (!slot && create && !shutDown_) {
        ConnectionSegment::Options options = options_;
        options.perUser = perUser;
        options.userId = uint32_t(getuid());
        if (perUser && !options.semaphoreName.empty()) options.semaphoreName += ".user";
        slot = std::make_unique<LocalConnectionManager>(player_, options);
    }
    return slot.get();
}

void LocalConnectionService::tick() {
    if (global_) global_->poll();
    if (perUser_) perUser_->poll();
}

void LocalConnectionService::shutdown() {
    shutDown_ = true;
    global_.reset();
    perUser_.reset();
}

// ---- The natives

namespace {

const bool kLocalConnectionRowFilled =
    registerLegacyNativeHandler(LocalConnectionService::kClassId, LocalConnectionService::natives);

void releaseRecord(ScriptObject* object, uintptr_t data) {
    auto* record = reinterpret_cast<LocalConnectionRecord*>(data);
    if (!record) return;
    // An object collected after its player went finds its service gone: the
    // player is not asked (it is deleted), and its manager went with it.
    if (record->connected && LocalConnectionService::isLive(record->service))
        if (LocalConnectionManager* m = record->service->manager(record->isPerUser, false)) m->forget(object);
    delete record;
}

const char* const kRefusedMethods[] = {
    "connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain", "onStatus"};

bool connectNative(CorePlayer& player, ScriptObject* object, LocalConnectionRecord& record,
                   LegacyNativeCall& call, bool* setResult) {
    *setResult = true;
    if (player.urlChecks().localSandboxMode() == 2) return false;
    if (call.argumentCount < 1 || !isString(call.argument(0))) return false;
    const std::string name = player.legacy().atomToText(call.argument(0));
    if (name.empty() || name.find(':') != std::string::npos) return false;
    const SecurityContext* context = object->securityContext();
    const std::string full = localConnectionFullName(context, name, false);
    if (full.empty()) return false;
    LocalConnectionManager* manager = LocalConnectionManager::forPlayer(&player, record.isPerUser, true);
    if (!manager) {
        *setResult = false;
        return false;
    }
    record.locked = true;
    const bool ok = manager->connect(object, full, sandboxOf(context));
    if (ok) record.connected = true;
    return ok;
}

bool sendNative(CorePlayer& player, ScriptObject* object, LocalConnectionRecord& record,
                LegacyNativeCall& call, bool* setResult) {
    *setResult = true;
    if (call.argumentCount < 2 || player.urlChecks().localSandboxMode() == 2) return false;
    const std::string name = player.legacy().atomToText(call.argument(0));
    const std::string method = player.legacy().atomToText(call.argument(1));
    for (const char* refused : kRefusedMethods)
        if (sameNoCase(method, refused)) return false;
    const SecurityContext* context = object->securityContext();
    if (name.empty() || method.empty() || localConnectionDomain(context, 0).empty()) return false;
    const std::string full = localConnectionFullName(context, name, true);
    LocalConnectionManager* manager = LocalConnectionManager::forPlayer(&player, record.isPerUser, true);
    if (!manager || !context) {
        *setResult = false;
        return false;
    }
    record.locked = true;
    const int32_t v = manager->nameVersion(full, sandboxOf(context));
    const int32_t format = v <= 1 ? 6 : v == 2 ? 7 : v == 3 ? 8 : 9;
    Qmf0Stream writer(&player.legacy(), 0);
    const int32_t version = player.rootContentVersion();
    bool ok = true;
    auto put = [&](ScriptAtom a) { ok = ok && writer.writeValue(&a, false); };
    auto putText = [&](const std::string& s) {
        ScriptAtom a = ScriptAtom::fromCString(s.c_str(), &player.legacy(), version);
        put(a);
        ScriptAtom::release(&a);
    };
    auto putNumber = [&](double d) {
        ScriptAtom a = ScriptAtom::fromNumber(d, player.legacy().collector());
        put(a);
        ScriptAtom::release(&a);
    };
    putText(full);
    putText(localConnectionDomain(context, v < 2 ? 0 : 1));
    if (format >= 7) {
        put(ScriptAtom::fromBool(context->usesCurrentDomain()));
        put(ScriptAtom::fromBool(context->effectiveUrl().isSecure()));
    }
    if (format >= 8) {
        const int32_t sandbox = sandboxOf(context);
        putNumber(sandbox);
        putNumber(context->version);
        if (sandbox == kSandboxLocalWithFile) putText(context->effectiveUrl().path());
    }
    if (format >= 9) putNumber(0);
    putText(method);
    for (int32_t i = call.argumentCount - 1; i >= 2 && ok; --i) {
        ScriptAtom a = call.argument(i);
        put(a);
    }
    if (!ok || writer.size() > LocalConnectionManager::kMaxMessage) return false;
    auto send = std::make_unique<LocalConnectionSend>(player.legacy().collector(), object, context);
    send->format = format;
    send->targetVersion = v;
    send->data.assign(writer.data(), writer.data() + writer.size());
    manager->queue(std::move(send));
    return true;
}

} // namespace

void LocalConnectionService::natives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    (void)kLocalConnectionRowFilled;
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player) return;
    ScriptObject* object = receiverOf(*player, call.thisAtom);
    if (!object) return;
    if (call.nativeData == kConstruct) {
        if (recordOf(object)) return;
        auto* record = new LocalConnectionRecord;
        record->player = player;
        record->service = of(player);
        if (!record->service) record->service = install(player);
        object->setNativeFinalizer(releaseRecord);
        object->setNativeData(reinterpret_cast<uintptr_t>(record));
        return;
    }
    LocalConnectionRecord* record = recordOf(object);
    if (!record) return;
    bool setResult = true;
    switch (call.nativeData) {
    case kConnect: {
        const bool ok = connectNative(*player, object, *record, call, &setResult);
        if (setResult) call.result = ScriptAtom::fromBool(ok);
        break;
    }
    case kSend: {
        const bool ok = sendNative(*player, object, *record, call, &setResult);
        if (setResult) call.result = ScriptAtom::fromBool(ok);
        break;
    }
    case kClose: {
        LocalConnectionManager* manager = LocalConnectionManager::forPlayer(player, record->isPerUser, true);
        if (!manager) break;
        record->locked = true;
        call.result = ScriptAtom::fromBool(manager->close(object));
        break;
    }
    case kDomain: {
        const SecurityContext* context = object->securityContext();
        const int form = !context || context->usesCurrentDomain() ? 1 : 0;
        call.result = ScriptAtom::fromCString(localConnectionDomain(context, form).c_str(), &player->legacy(),
                                              player->rootContentVersion());
        break;
    }
    case kGetPerUser:
        call.result = ScriptAtom::fromBool(record->isPerUser);
        break;
    case kSetPerUser: {
        const bool value = player->legacy().atomToBoolean(call.argument(0));
        if (value == record->isPerUser) break;
        if (record->locked) {
            player->scriptPolicy().logPolicyMessage(3, kPerUserLockedMessage, false, {});
            break;
        }
        record->isPerUser = value;
        break;
    }
    default:
        break;
    }
}

} // namespace player
