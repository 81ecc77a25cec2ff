#include "api/net/SharedObjectObject.h"

#include <string>

#include "api/system/ClassWideMediaState.h"
#include "api/system/FileManagerBackupFolders.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "platform/host/foundation/FileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTFileManager.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectNatives.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace so = player::sharedobjects;

// The store's core of an object made for a script SharedObject: the values
// it encodes and decodes are the script object's data, and its statuses
// are the script object's "netStatus" events.
class ScriptSharedObjectCore final : public so::SharedObjectCore {
public:
    ScriptSharedObjectCore(so::SharedObjectList& list, SharedObjectObject* owner)
        : SharedObjectCore(list), owner_(owner), pin_(std::make_unique<ScriptObjectPin>(owner)) {
        owner->setStoreCore(this);
    }
    ~ScriptSharedObjectCore() override { release(); }

    void closeAndDetach() override {
        SharedObjectCore::closeAndDetach();
        release();
    }
    void* scriptObject() const override { return owner_; }
    uint32_t objectEncoding() const override { return owner_ ? owner_->get_objectEncoding() : 0; }
    void resetData() override {
        SharedObjectCore::resetData();
        if (owner_) owner_->resetData();
    }
    int32_t writeBody(player::Qmf0Stream& writer) override {
        if (owner_) owner_->copyDataToPeer();
        return SharedObjectCore::writeBody(writer);
    }
    void readBody(player::Qmf0Stream& reader, int32_t end) override {
        SharedObjectCore::readBody(reader, end);
        if (owner_) owner_->copyDataFromPeer();
    }
    void processServerEvents(player::Qmf0Stream& reader, int32_t end) override {
        if (owner_) owner_->copyDataToPeer();
        SharedObjectCore::processServerEvents(reader, end);
        if (owner_) owner_->copyDataFromPeer();
    }
    void reportStatus(const char* code, const char* level, const char* description,
                      const char* details) override {
        if (owner_)
            owner_->dispatchStatus(code, level, description, details);
        else
            SharedObjectCore::reportStatus(code, level, description, details);
    }

    static so::SharedObjectCore* make(so::SharedObjectList& list, player::QvmBridgeObject* bridge) {
        auto* owner = dynamic_cast<SharedObjectObject*>(bridge);
        if (!owner) return new so::SharedObjectCore(list);
        return new ScriptSharedObjectCore(list, owner);
    }

private:
    void release() {
        if (owner_) owner_->setStoreCore(nullptr);
        owner_ = nullptr;
        pin_.reset();
    }

    SharedObjectObject* owner_;
    std::unique_ptr<ScriptObjectPin> pin_;
};

namespace {

constexpr int32_t kTypeMismatchError = 2004;
constexpr int32_t kWrongArgumentTypeError = 2005;
constexpr int32_t kNotAcceptedValueError = 2008;
constexpr int32_t kReadOnlyWriteError = 1074;
constexpr int32_t kNotAvailableError = 2014;
constexpr int32_t kCannotCreateError = 2134;
constexpr int32_t kNetworkingNoneError = 2146;
constexpr int32_t kLocalSandboxNoNetworking = 2;
constexpr uint32_t kMaxStoreValues = 64;

player::CorePlayer* playerOf(const ScriptObject* object) {
    player::PlayerQvmCore* core = playerCoreOf(object);
    return core ? core->player() : nullptr;
}

String* textOf(QvmCore* core, const std::string& utf8) {
    return core->stringFromUTF8(utf8.data(), int32_t(utf8.size()));
}

SharedObjectClass* sharedObjectClassOf(const ScriptObject* object) {
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(object->core());
    return playerCore ? dynamic_cast<SharedObjectClass*>(
                            playerCore->playerClass(object->toplevel(), "vantel.net:SharedObject"))
                      : nullptr;
}

// A value for the store: a script object that stands for a legacy one (a
// connection) as that object, everything else converted.
void storeValue(player::ScriptAtom* out, Toplevel* t, Atom value, player::LegacySeenMap& seen) {
    if (atomIsObject(value) && !atomIsNull(value))
        if (auto* bridge = dynamic_cast<player::QvmBridgeObject*>(QvmCore::atomToScriptObject(value)))
            if (player::ScriptObject* peer = bridge->legacyPeer()) {
                player::ScriptAtom::assignCounted(out, player::ScriptAtom::fromObjectPointer(peer));
                return;
            }
    player::convertToLegacyAtom(out, t, value, &seen);
}

} // namespace

// ---- SharedObjectObject

SharedObjectObject::SharedObjectObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    if (SharedObjectClass* cls = sharedObjectClassOf(this))
        objectEncoding_ = cls->get_defaultObjectEncoding();
    resetData();
}

SharedObjectObject::~SharedObjectObject() {
    client_ = nullptr;
    data_ = nullptr;
    dirty_.clear();
    peer_.set(player::ScriptAtom::undefined());
}

ScriptObject* SharedObjectObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SharedObjectObject)))
        SharedObjectObject(cls->ivtable(), cls->prototype());
}

bool SharedObjectObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        data_.trace(gc);
        client_.trace(gc);
        player::traceScriptAtom(gc, peer_.get());
    }
    return more;
}

player::CorePlayer* SharedObjectObject::player() const {
    return playerCore() ? playerCore()->player() : nullptr;
}

void SharedObjectObject::setPeer(player::ScriptObject* peer) {
    peer_.set(peer ? player::ScriptAtom::fromObjectPointer(peer) : player::ScriptAtom::undefined());
}

bool SharedObjectObject::isRemote() const {
    return core_ && !core_->isLocal();
}

void SharedObjectObject::resetData() {
    data_ = static_cast<ObjectClass*>(toplevel()->objectClass())->newObject();
}

void SharedObjectObject::copyDataToPeer() {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    if (!p || !peer || !data_) return;
    player::RCScriptAtom copy;
    player::LegacySeenMap seen;
    player::convertToLegacyAtom(copy.slot(), toplevel(), data_->atom(), &seen);
    player::ScriptObject* data = copy.get().unboxed().asObject();
    if (!data) return;
    data->setKind(player::kSharedObjectDataKind);
    peer->setVariable(p->nameToAtom("data"), copy.get(), 0);
}

void SharedObjectObject::copyDataFromPeer() {
    player::ScriptObject* peer = legacyPeer();
    player::ScriptVariable* slot = peer ? peer->findVariableNamed("data") : nullptr;
    const Atom value = slot ? player::convertFromLegacyAtom(toplevel(), slot->value) : undefinedAtom;
    if (atomIsObject(value) && !atomIsNull(value))
        data_ = QvmCore::atomToScriptObject(value);
    else
        resetData();
}

void SharedObjectObject::dispatchStatus(const char* code, const char* level, const char* description,
                                        const char* details) {
    QvmCore* c = core();
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->newObject();
    auto put = [&](const char* name, const char* value) {
        if (value) info->setPropertyByName(c->internStaticLatin1(name)->atom(), textOf(c, value)->atom());
    };
    put("code", code);
    put("level", level);
    put("description", description);
    put("details", details);
    dispatchNetStatusEvent(this, c->internStaticLatin1("netStatus"), false, false, info);
}

ScriptObject* SharedObjectObject::get_data() {
    return data_.get();
}

uint32_t SharedObjectObject::get_objectEncoding() {
    if (!legacyPeer()) toplevel()->raiseError(kInvalidObjectError);
    return objectEncoding_;
}

void SharedObjectObject::set_objectEncoding(uint32_t version) {
    if (version != 0 && version != 3)
        toplevel()->raiseArgumentErrorNamed(kNotAcceptedValueError, "objectEncoding");
    if (!legacyPeer()) toplevel()->raiseError(kInvalidObjectError);
    if (isRemote())
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kReadOnlyWriteError,
                                      core()->internStaticLatin1("objectEncoding"),
                                      core()->internStaticLatin1("vantel.net::SharedObject"));
    objectEncoding_ = version;
}

Atom SharedObjectObject::get_client() {
    return clientObject()->atom();
}

void SharedObjectObject::set_client(Atom client) {
    if (!atomIsObject(client) || atomIsNull(client))
        toplevel()->raiseOfClassIndex(Toplevel::kClassTypeError, kTypeMismatchError);
    ScriptObject* object = QvmCore::atomToScriptObject(client);
    client_ = object == this ? nullptr : object;
}

void SharedObjectObject::setDirty(String* propertyName) {
    player::checkNullArgumentForObject(this, propertyName, "propertyName");
    if (!legacyPeer()) toplevel()->raiseError(kInvalidObjectError);
    int32_t& flags = dirty_[std::string(UTF8StringCopy(propertyName).c_str())];
    flags |= so::kPropertyChanged;
    if (core_) core_->locallyChanged = true;
}

player::ScriptAtom SharedObjectObject::callStore(uint32_t index, const Atom* values, uint32_t count) {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    if (!p || !peer) return player::ScriptAtom::undefined();
    Toplevel* t = toplevel();
    if (count > kMaxStoreValues) count = kMaxStoreValues;
    player::LegacySeenMap seen;
    player::RCScriptAtom converted[kMaxStoreValues];
    player::ScriptAtom arguments[kMaxStoreValues];
    for (uint32_t i = 0; i < count; ++i) {
        storeValue(converted[i].slot(), t, values[i], seen);
        arguments[i] = converted[i].get();
    }
    player::SecurityContextScope scope(p, player::currentSecurityContext(t));
    player::LegacyNativeCall call;
    call.player = p;
    call.argumentCount = int32_t(count);
    call.arguments = arguments;
    call.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    call.nativeData = index;
    call.bridge = this;
    so::legacySharedObjectNatives(*p, call);
    return call.result;
}

Atom SharedObjectObject::invoke(uint32_t code, Atom* argv, uint32_t argc, ScriptObject*) {
    if (!legacyPeer()) return undefinedAtom;
    const player::ScriptAtom result = callStore(code, argv, argc);
    return player::convertFromLegacyAtom(toplevel(), result);
}

Atom SharedObjectObject::invokeWithArgsArray(uint32_t code, ArrayObject* args) {
    if (!legacyPeer()) return undefinedAtom;
    Atom values[kMaxStoreValues];
    uint32_t n = args ? args->getLength() : 0;
    if (n > kMaxStoreValues) n = kMaxStoreValues;
    for (uint32_t i = 0; i < n; ++i) values[i] = args->getPropertyByIndex(i);
    const player::ScriptAtom result = callStore(code, values, n);
    return player::convertFromLegacyAtom(toplevel(), result);
}

// ---- SharedObjectClass

SharedObjectClass::SharedObjectClass(VTable* cvtable) : ClassClosure(cvtable, SharedObjectObject::createFor) {
    so::setScriptCoreFactory(ScriptSharedObjectCore::make);
}

SharedObjectClass::~SharedObjectClass() = default;

SharedObjectObject* SharedObjectClass::getLocal(String* name, String* localPath, bool secure) {
    player::checkNullArgumentForClass(this, name, "name");
    return open(name, localPath ? localPath->atom() : nullObjectAtom, undefinedAtom, secure, false);
}

SharedObjectObject* SharedObjectClass::getRemote(String* name, String* remotePath, Atom persistence,
                                                 bool secure) {
    player::checkNullArgumentForClass(this, name, "name");
    const bool boolean = atomKind(persistence) == kBooleanType;
    const bool text = atomIsString(persistence) && !atomIsNull(persistence);
    if (!boolean && !text)
        toplevel()->raiseArgumentError2(kWrongArgumentTypeError, core()->internStaticLatin1("2"),
                                        core()->internStaticLatin1("String or Boolean"));
    return open(name, remotePath ? remotePath->atom() : nullObjectAtom, persistence, secure, true);
}

SharedObjectObject* SharedObjectClass::open(String* name, Atom path, Atom persistence, bool secure,
                                            bool remote) {
    Toplevel* t = toplevel();
    player::CorePlayer* p = playerOf(this);
    player::SecurityContext* caller = player::currentSecurityContext(t);
    if (!p) toplevel()->raiseError(kCannotCreateError);
    if (p->localSandboxMode() == kLocalSandboxNoNetworking)
        t->raiseOfClassIndex(
            Toplevel::kClassSecurityError, kNetworkingNoneError,
            textOf(core(), caller ? caller->urlText() : std::string()),
            core()->internStaticLatin1(remote ? "SharedObject.getRemote" : "SharedObject.getLocal"),
            textOf(core(), p->allowNetworkingText()));
    // Opening may make the store's folders: the backup flag they carry is
    // put back as it read before.
    const bool backupBefore = get_preventBackupImpl();
    player::SecurityContextScope scope(p, caller);
    player::LegacySeenMap seen;
    player::RCScriptAtom legacyName, legacyPath, legacyPersistence, legacySecure;
    player::convertToLegacyAtom(legacyName.slot(), t, name->atom(), &seen);
    if (!atomIsNull(path)) player::convertToLegacyAtom(legacyPath.slot(), t, path, &seen);
    if (remote) player::convertToLegacyAtom(legacyPersistence.slot(), t, persistence, &seen);
    if (secure) legacySecure.set(player::ScriptAtom::fromBool(true));

    // An object the store already has answers with its script object.
    player::ScriptAtom findArguments[4] = {legacyName.get(), legacyPath.get(),
                                           remote ? legacyPersistence.get() : legacySecure.get(),
                                           legacySecure.get()};
    player::LegacyNativeCall find;
    find.player = p;
    find.argumentCount = remote ? 4 : 3;
    find.arguments = findArguments;
    find.nativeData = remote ? so::kFindRemoteMethod : so::kFindLocalMethod;
    so::legacySharedObjectNatives(*p, find);
    if (so::SharedObjectCore* found = so::sharedObjectCoreOf(find.result.unboxed().asObject()))
        if (void* object = found->scriptObject()) return static_cast<SharedObjectObject*>(object);

    ClassClosure* self = this;
    Atom constructArgs[1] = {self->atom()};
    auto* made = static_cast<SharedObjectObject*>(QvmCore::atomToScriptObject(construct(0, constructArgs)));
    player::ScriptObject* peer = p->createScriptObject(player::ScriptObject::kMinimumCapacity);
    if (!peer) t->raiseError(kCannotCreateError);
    made->setPeer(peer);
    player::ScriptAtom createArguments[5] = {
        player::ScriptAtom::fromObjectPointer(peer), legacyName.get(), legacyPath.get(),
        remote ? legacyPersistence.get() : legacySecure.get(), legacySecure.get()};
    player::LegacyNativeCall create;
    create.player = p;
    create.argumentCount = remote ? 5 : 4;
    create.arguments = createArguments;
    create.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    create.nativeData = remote ? so::kCreateRemoteScriptMethod : so::kCreateLocalScriptMethod;
    create.bridge = made;
    so::legacySharedObjectNatives(*p, create);
    if (!p->atomToBoolean(create.result) || !made->storeCore()) {
        made->setPeer(nullptr);
        t->raiseError(kCannotCreateError);
    }
    if (get_preventBackupImpl() != backupBefore) set_preventBackupImpl(backupBefore);
    return made;
}

int32_t SharedObjectClass::urlOperation(String* url, bool deleting) {
    player::checkNullArgumentForClass(this, url, "url");
    Toplevel* t = toplevel();
    player::CorePlayer* p = playerOf(this);
    if (!p) t->raiseIllegalOperationError(kNotAvailableError);
    player::SecurityContextScope scope(p, player::currentSecurityContext(t));
    player::LegacySeenMap seen;
    player::RCScriptAtom legacyUrl;
    player::convertToLegacyAtom(legacyUrl.slot(), t, url->atom(), &seen);
    player::ScriptAtom arguments[1] = {legacyUrl.get()};
    player::LegacyNativeCall call;
    call.player = p;
    call.argumentCount = 1;
    call.arguments = arguments;
    call.nativeData = deleting ? so::kDeleteAllMethod : so::kDiskUsageMethod;
    so::legacySharedObjectNatives(*p, call);
    p->runPendingActions();
    const player::ScriptAtom result = call.result.unboxed();
    if (result.kind() != player::ScriptAtom::kInteger && result.kind() != player::ScriptAtom::kNumber)
        t->raiseIllegalOperationError(kNotAvailableError);
    return p->atomToInt32(result);
}

int32_t SharedObjectClass::deleteAll(String* url) {
    return urlOperation(url, true);
}

int32_t SharedObjectClass::getDiskUsage(String* url) {
    return urlOperation(url, false);
}

player::SharedObjectBackupRule& SharedObjectClass::backupRule() {
    if (!rule_) {
        player::CorePlayer* p = playerOf(this);
        std::string storage = hostfoundation::FileManager::directory(
            hostfoundation::FileManager::Directory::ApplicationSupport);
        if (!storage.empty()) storage += "/Local Store";
        player::CTFileManager* files = p ? p->fileManager() : nullptr;
        folders_ = std::make_unique<player::FileManagerBackupFolders>(files, storage);
        // Without a file manager no folder is read or marked.
        rule_ = std::make_unique<player::SharedObjectBackupRule>(files ? p->apiLevel() : 0, *folders_);
    }
    return *rule_;
}

bool SharedObjectClass::get_preventBackupImpl() {
    return backupRule().preventBackup();
}

void SharedObjectClass::set_preventBackupImpl(bool prevent) {
    backupRule().setPreventBackup(prevent);
}

} // namespace qvmplus
