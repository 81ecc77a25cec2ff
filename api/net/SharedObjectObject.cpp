#include "api/net/SharedObjectObject.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/net/ClientFunctionCall.h"
#include "api/system/ClassWideMediaState.h"
#include "api/system/FileManagerBackupFolders.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/QvmBridgeCalls.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "bytes/ByteCursor.h"
#include "host/foundation/FileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/QmfStreamRef.h"
#include "player/core/ScriptQmf0Codec.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/RecordStream.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectNatives.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/QvmPlusObjectInput.h"
#include "vm/classes/QvmPlusObjectOutput.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace so = player::sharedobjects;

namespace {
// What a round compares of a value the encoding refuses.
const std::vector<uint8_t> kRefusedValue{0xFF};
} // namespace

// The store's core of an object made for a script SharedObject: the values
// it encodes and decodes are the script object's data, and its statuses
// are the script object's "netStatus" events.
class ScriptSharedObjectCore final : public so::SharedObjectCore, public player::QmfOwner {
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
    // A connected object speaks its connection's encoding.
    uint32_t objectEncoding() const override {
        if (!isLocal() && connection) return connection->objectEncoding();
        return owner_ ? owner_->encodingWord() : 0;
    }
    player::QmfOwner* qmfOwner() override { return owner_ ? this : nullptr; }
    Toplevel* qmfToplevel() override { return owner_ ? owner_->toplevel() : nullptr; }
    uint32_t qmfObjectEncoding() override { return objectEncoding() < kQmf3Encoding ? 0 : kQmf3Encoding; }
    void resetData() override {
        SharedObjectCore::resetData();
        if (owner_) owner_->resetData();
    }
    // The legacy data always follows the script data, since the
    // synchronisation rounds compare and send it; the body itself is in the
    // object's encoding.
    int32_t writeBody(player::Qmf0Stream& writer) override {
        if (!owner_) return SharedObjectCore::writeBody(writer);
        owner_->copyDataToPeer();
        // A stored object in the older encoding writes an aliased class
        // instance from the script data (the legacy copy holds neither its
        // class nor its declared properties); a connected one's rounds
        // compare and send the legacy copy.
        if (objectEncoding() < kQmf3Encoding) {
            if (!isLocal()) return SharedObjectCore::writeBody(writer);
            owner_->wrapClassInstances(dataObject());
            const int32_t written = SharedObjectCore::writeBody(writer);
            owner_->copyDataToPeer();
            return written;
        }
        return owner_->writeQmf3Body(writer.stream(), isLocal());
    }
    // A stored body says its encoding in its first word, whatever the
    // object's is now.
    void readBody(player::Qmf0Stream& reader, int32_t end) override {
        player::RecordStream& stream = reader.stream();
        end = std::min(end, stream.length());
        const uint8_t* at = stream.data() + stream.position();
        if (owner_ && stream.remaining() >= 4 && end - stream.position() >= 4 &&
            wordAt(at) == kQmf3Encoding) {
            if (owner_->readQmf3Body(at + 4, end - stream.position() - 4, isLocal())) toSend = true;
            stream.moveTo(end);
            owner_->copyDataToPeer();
            return;
        }
        SharedObjectCore::readBody(reader, end);
        if (owner_) owner_->copyDataFromPeer();
    }
    void processServerEvents(player::Qmf0Stream& reader, int32_t end) override {
        if (!owner_) return SharedObjectCore::processServerEvents(reader, end);
        owner_->copyDataToPeer();
        processing_ = true;
        SharedObjectCore::processServerEvents(reader, end);
        processing_ = false;
        if (!owner_) return;
        owner_->copyDataFromPeer();
        owner_->endIncoming();
        // The event goes once the data are the script object's again.
        if (!changes_.get().unboxed().isUndefined()) {
            player::RCScriptAtom changes;
            changes.set(changes_.get());
            changes_.set(player::ScriptAtom::undefined());
            inCallback = true;
            owner_->dispatchSync(changes.get().unboxed().asObject());
            inCallback = false;
        }
    }
    // Over a connection in the newer encoding a value may come as marker
    // 17 and the newer encoding's bytes.
    bool readChangedValue(const uint8_t* bytes, int32_t length, player::ScriptAtom* name,
                          player::RCScriptAtom* value) override {
        if (!owner_ || !qmf3Message || objectEncoding() < kQmf3Encoding || length < 3)
            return SharedObjectCore::readChangedValue(bytes, length, name, value);
        const int32_t n = bytes::loadBe16(bytes);
        if (n > length - 2) return false;
        if (2 + n >= length || bytes[2 + n] != player::Qmf0Stream::kQvmValueMarker)
            return SharedObjectCore::readChangedValue(bytes, length, name, value);
        const std::string key(reinterpret_cast<const char*>(bytes) + 2, size_t(n));
        if (!owner_->readQmf3Value(bytes + 3 + n, length - 3 - n, key, value)) return false;
        *name = player()->legacy().nameToAtom(key.c_str());
        return true;
    }
    // The values themselves, not their legacy copies, in the object's
    // encoding.
    bool writeChangeEvents(player::Qmf0Stream& writer) override {
        if (!owner_) return SharedObjectCore::writeChangeEvents(writer);
        return owner_->writeChangeEvents(writer.stream(), dataObject(), objectEncoding() >= kQmf3Encoding);
    }
    // A round compares each value of the data as its change event would
    // carry it: the legacy copy of an aliased class's instance is an empty
    // object, which neither a new instance nor a changed property alters.
    std::vector<uint8_t> encodeCurrentValue(const std::string& name, player::ScriptAtom value) override {
        if (!owner_) return SharedObjectCore::encodeCurrentValue(name, value);
        std::vector<uint8_t> encoded;
        if (!owner_->sentFormOf(name, objectEncoding() >= kQmf3Encoding, &encoded)) return kRefusedValue;
        return encoded;
    }
    // A value the server set compares, in later rounds, as the data will
    // hold it: the value as read (a wrapper of an aliased class's instance)
    // would never match, and the server's own value would go back to it as
    // a change.
    std::vector<uint8_t> encodeServerValue(const std::string& name, player::ScriptAtom value) override {
        if (!owner_) return SharedObjectCore::encodeServerValue(name, value);
        return owner_->sentFormOfServerValue(name, value, objectEncoding() >= kQmf3Encoding);
    }
    void refreshLegacyData() override {
        if (owner_) owner_->copyDataToPeer();
    }
    void deliverSync(player::ScriptObject* changes) override {
        if (!owner_) return SharedObjectCore::deliverSync(changes);
        changes_.set(player::ScriptAtom::fromObjectPointer(changes));
    }
    // The server's call: at most 64 QMF0 values within the event, a
    // string naming the handler first.
    void callServerHandler(const uint8_t* bytes, int32_t length) override {
        if (!owner_) return SharedObjectCore::callServerHandler(bytes, length);
        if (!player() || !bytes || length <= 0) return;
        // In the object's encoding, one table for the call's values.
        const player::QmfStreamRef codec =
            player::QmfStreamRef::makeReader(qmfOwner(), bytes, length, &player()->legacy(), 0);
        player::Qmf0Stream& reader = *codec;
        player::RCScriptAtom values[kMaxServerValues];
        int32_t count = 0;
        while (count < kMaxServerValues && reader.stream().remaining() > 0 &&
               reader.readValue(values[count].slot(), false))
            ++count;
        if (count < 1 || !values[0].get().unboxed().isStringLike()) return;
        const std::string name = player()->legacy().atomToText(values[0].get());
        player::ScriptAtom arguments[kMaxServerValues];
        for (int32_t i = 1; i < count; ++i) arguments[i - 1] = values[i].get();
        // The handler sees the data as the events so far left them, and
        // what it changes stays.
        owner_->copyDataFromPeer();
        owner_->callServerHandler(name.c_str(), arguments, count - 1);
        if (owner_) owner_->copyDataToPeer();
    }
    void reportStatus(const char* code, const char* level, const char* description,
                      const char* details) override {
        if (!owner_) return SharedObjectCore::reportStatus(code, level, description, details);
        // A status may come in the middle of a server message: the listeners
        // see the data as far as it went, and what they change stays.
        const bool amidEvents = processing_;
        if (amidEvents) owner_->copyDataFromPeer();
        owner_->dispatchStatus(code, level, description, details);
        if (amidEvents && owner_) owner_->copyDataToPeer();
    }

    static so::SharedObjectCore* make(so::SharedObjectList& list, player::QvmBridgeObject* bridge) {
        auto* owner = dynamic_cast<SharedObjectObject*>(bridge);
        if (!owner) return new so::SharedObjectCore(list);
        return new ScriptSharedObjectCore(list, owner);
    }

private:
    static constexpr uint32_t kQmf3Encoding = 3;
    static constexpr int32_t kMaxServerValues = 64;

    static uint32_t wordAt(const uint8_t* p) { return bytes::loadBe32(p); }
    void release() {
        if (owner_) owner_->setStoreCore(nullptr);
        owner_ = nullptr;
        pin_.reset();
        changes_.set(player::ScriptAtom::undefined());
    }

    SharedObjectObject* owner_;
    bool processing_ = false;
    // The change list of the message being processed, until its "sync".
    player::RCScriptAtom changes_;
    std::unique_ptr<ScriptObjectPin> pin_;
};

namespace {

constexpr int32_t kWrongArgumentTypeError = 2005;
constexpr int32_t kNotAvailableError = 2014;
constexpr int32_t kCannotCreateError = 2134;
constexpr int32_t kNetworkingNoneError = 2146;
constexpr int32_t kLocalSandboxNoNetworking = 2;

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

// The bytes the newer encoding's writer appends to, and the bounded range
// its reader reads.
class ByteVectorSink final : public DataOutput {
public:
    explicit ByteVectorSink(Toplevel* t) : toplevel_(t) {}
    void write(const void* src, uint32_t n) override {
        const auto* b = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), b, b + n);
    }
    Toplevel* toplevel() const override { return toplevel_; }
    std::vector<uint8_t> bytes;

private:
    Toplevel* toplevel_;
};

// A short read throws the script's end-of-file error, as every data input
// does, and reads nothing; the script may catch it and read on, so the
// cursor is never left failed.
class ByteRangeSource final : public DataInput {
public:
    ByteRangeSource(Toplevel* t, const uint8_t* bytes, uint32_t length) : toplevel_(t), in_(bytes, length) {}
    uint32_t available() override { return uint32_t(in_.remaining()); }
    void read(void* dst, uint32_t n) override {
        if (!in_.fits(n)) throwEOFError();
        in_.copy(dst, n);
    }
    Toplevel* toplevel() const override { return toplevel_; }

private:
    Toplevel* toplevel_;
    bytes::ByteCursor in_;
};

struct SinkHolder {
    explicit SinkHolder(Toplevel* t) : sink(t) {}
    ByteVectorSink sink;
};

struct SourceHolder {
    SourceHolder(Toplevel* t, const uint8_t* bytes, uint32_t length) : source(t, bytes, length) {}
    ByteRangeSource source;
};

// The newer encoding into bytes and back out of a bounded range, as the
// player's messages write and read it (documents as documents).
class BytesOutput final : private SinkHolder, public player::ScriptQmf3Output {
public:
    explicit BytesOutput(Toplevel* t) : SinkHolder(t), ScriptQmf3Output(t, &sink, true), bytes(sink.bytes) {}
    std::vector<uint8_t>& bytes;
};

// The older encoding of current values into bytes, as a message carries it.
class Qmf0BytesOutput final : private SinkHolder, public player::ScriptQmf0Output {
public:
    explicit Qmf0BytesOutput(Toplevel* t)
        : SinkHolder(t), ScriptQmf0Output(t, &sink, false), bytes(sink.bytes) {}
    std::vector<uint8_t>& bytes;
};

class BytesInput final : private SourceHolder, public player::ScriptQmf3Input {
public:
    BytesInput(Toplevel* t, const uint8_t* bytes, uint32_t length)
        : SourceHolder(t, bytes, length), ScriptQmf3Input(t, &source, true) {}
};

bool isFunctionValue(Atom value) {
    return atomIsObject(value) && !atomIsNull(value) &&
           dynamic_cast<FunctionObject*>(QvmCore::atomToScriptObject(value)) != nullptr;
}

// The bytes of a value as a change event carries it: in the newer
// encoding marker 17 and the value, else the older encoding in place.
// Throws what the encoding refuses.
std::vector<uint8_t> changeEventBytes(Toplevel* t, Atom value, bool newerEncoding) {
    std::vector<uint8_t> encoded;
    if (newerEncoding) {
        BytesOutput out(t);
        out.writeAtom(value);
        encoded.push_back(player::Qmf0Stream::kQvmValueMarker);
        encoded.insert(encoded.end(), out.bytes.begin(), out.bytes.end());
    } else {
        Qmf0BytesOutput out(t);
        out.writeQmf0(value);
        encoded = std::move(out.bytes);
    }
    return encoded;
}

// The change event's bytes of the value that `read` gives; false, the
// value staying unsent, when reading or encoding it throws.
template <class Read>
bool changeEventBytesOf(Toplevel* t, bool newerEncoding, Read read, std::vector<uint8_t>* out) {
    TryFrame frame(t->core());
    try {
        *out = changeEventBytes(t, read(), newerEncoding);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
    return true;
}

// Handler names a server's call never reaches: the store's own.
constexpr const char* kStoreHandlerNames[] = {"connect", "send",      "flush",       "close",
                                              "getSize", "setFps",    "onSync",      "onStatus",
                                              "data",    "deleteAll", "getDiskUsage"};

} // namespace

// ---- SharedObjectObject

SharedObjectObject::SharedObjectObject(VTable* ivtable, ScriptObject* prototype)
    : QvmBridgeObject(ivtable, prototype) {
    if (SharedObjectClass* cls = sharedObjectClassOf(this))
        objectEncoding_ = cls->get_defaultObjectEncoding();
    resetData();
}

SharedObjectObject::~SharedObjectObject() {
    client_ = nullptr;
    data_ = nullptr;
    incoming_ = nullptr;
    dirty_.clear();
    setPeer(nullptr);
}

ScriptObject* SharedObjectObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SharedObjectObject)))
        SharedObjectObject(cls->ivtable(), cls->prototype());
}

bool SharedObjectObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = QvmBridgeObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        data_.trace(gc);
        client_.trace(gc);
        incoming_.trace(gc);
    }
    return more;
}

so::SharedObjectCore* SharedObjectObject::storeObject() const {
    return core_;
}

void SharedObjectObject::setPeer(player::ScriptObject* peer) {
    QvmBridgeObject::setPeer(peer, int32_t(so::kLegacySharedObjectClassId));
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
    // A function of the data is never stored (the conversion would make it
    // an object).
    for (int32_t i = data_->enumNextIndex(0); i > 0; i = data_->enumNextIndex(i))
        if (isFunctionValue(data_->enumValue(i))) {
            const std::string name(UTF8StringCopy(core()->coerceToString(data_->enumName(i))).c_str());
            data->deleteVariable(p->legacy().nameToAtom(name.c_str()));
        }
    // Each variable's synchronisation state stays with its name, and so do
    // removals waiting to be acknowledged.
    if (player::ScriptVariable* previous = peer->findVariableNamed("data"))
        if (player::ScriptObject* old = previous->value.unboxed().asObject()) {
            player::VariableIterator variables(old);
            while (player::ScriptVariable* slot = variables.next()) {
                if (!slot->extraFlags()) continue;
                const player::ScriptAtom name = player::ScriptObject::nameAtomOf(slot);
                if (player::ScriptVariable* now = data->findVariable(name))
                    now->setExtraFlags(slot->extraFlags());
                else if ((slot->flags() & player::kVarHidden) && slot->value.unboxed().isUndefined())
                    if (player::ScriptVariable* kept =
                            data->setVariable(name, player::ScriptAtom::undefined(), player::kVarHidden))
                        kept->setExtraFlags(slot->extraFlags());
            }
        }
    copied_.clear();
    copiedFrom_ = data_.get();
    {
        player::VariableIterator variables(data);
        while (player::ScriptVariable* slot = variables.next()) {
            const player::ScriptAtom value = slot->value.unboxed();
            if (!value.isObject()) continue;
            copied_[p->legacy().atomToText(player::ScriptObject::nameAtomOf(slot))] =
                std::make_unique<player::RCScriptAtom>(value);
        }
    }
    peer->setVariable(p->legacy().nameToAtom("data"), copy.get(), 0);
}

void SharedObjectObject::copyDataFromPeer() {
    player::ScriptObject* peer = legacyPeer();
    player::ScriptVariable* slot = peer ? peer->findVariableNamed("data") : nullptr;
    const Atom value = slot ? player::convertFromLegacyAtom(toplevel(), slot->value) : undefinedAtom;
    ScriptObject* before = data_.get();
    if (atomIsObject(value) && !atomIsNull(value))
        data_ = QvmCore::atomToScriptObject(value);
    else
        resetData();
    // What the events left as the copy made of the data keeps the data's
    // own value.
    player::ScriptObject* legacyData = slot ? slot->value.unboxed().asObject() : nullptr;
    if (legacyData && before && before == copiedFrom_.get() && data_ && data_.get() != before) {
        Toplevel* t = toplevel();
        QvmCore* c = core();
        for (const auto& [name, copiedValue] : copied_) {
            player::ScriptVariable* now = legacyData->findVariableNamed(name.c_str());
            if (!now || !(now->value.unboxed() == copiedValue->get())) continue;
            String* key = c->internFromUTF8(name.data(), int32_t(name.size()));
            if (!before->hasPropertyByName(key->atom())) continue;
            data_->setPropertyByName(key->atom(), t->getPublicProperty(before->atom(), key));
        }
    }
    // Later returns of the same copy keep them too.
    copiedFrom_ = data_.get();
    // Values that came in the newer encoding, where the data still hold them.
    if (ScriptObject* incoming = incoming_.get())
        for (int32_t i = incoming->enumNextIndex(0); i > 0; i = incoming->enumNextIndex(i)) {
            const Atom name = incoming->enumName(i);
            if (data_->hasPropertyByName(name)) data_->setPropertyByName(name, incoming->enumValue(i));
        }
}

bool SharedObjectObject::sentFormOf(const std::string& name, bool newerEncoding, std::vector<uint8_t>* out) {
    if (!data_) return false;
    Toplevel* t = toplevel();
    return changeEventBytesOf(
        t, newerEncoding,
        [&] {
            return t->getPublicProperty(data_->atom(),
                                        core()->internFromUTF8(name.data(), int32_t(name.size())));
        },
        out);
}

std::vector<uint8_t> SharedObjectObject::sentFormOfServerValue(const std::string& name,
                                                               player::ScriptAtom value, bool newerEncoding) {
    Toplevel* t = toplevel();
    std::vector<uint8_t> encoded;
    const bool sent = changeEventBytesOf(
        t, newerEncoding,
        [&] {
            String* key = core()->internFromUTF8(name.data(), int32_t(name.size()));
            if (ScriptObject* incoming = incoming_.get();
                incoming && incoming->hasPropertyByName(key->atom()))
                return t->getPublicProperty(incoming->atom(), key);
            return player::convertFromLegacyAtom(t, value);
        },
        &encoded);
    return sent ? encoded : kRefusedValue;
}

void SharedObjectObject::endIncoming() {
    incoming_ = nullptr;
}

void SharedObjectObject::dispatchStatus(const char* code, const char* level, const char* description,
                                        const char* details) {
    dispatchBridgeStatus(this, code, level, description, details, nullptr, nullptr, nullptr, false);
}

int32_t SharedObjectObject::writeQmf3Body(player::RecordStream& stream, bool local) {
    if (!data_) return -1;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    BytesOutput out(t);
    int32_t written = 0;
    TryFrame frame(c);
    try {
        ScriptObject* data = data_.get();
        for (int32_t i = data->enumNextIndex(0); i > 0; i = data->enumNextIndex(i)) {
            const Atom value = data->enumValue(i);
            if (isFunctionValue(value)) continue;
            String* name = c->coerceToString(data->enumName(i));
            out.writeString(name);
            out.writeAtom(value);
            uint8_t state = 0;
            if (!local) {
                auto flags = dirty_.find(std::string(UTF8StringCopy(name).c_str()));
                if (flags != dirty_.end()) state = uint8_t(flags->second);
            }
            out.writeU8(state);
            ++written;
        }
    } catch (const ScriptThrow&) {
        // A value the encoding refuses (nested too deep, a failing
        // writeExternal): nothing is stored.
        frame.resumeAfterThrow();
        return -1;
    }
    stream.writeU32(3);
    if (!out.bytes.empty()) stream.writeBytes(out.bytes.data(), out.bytes.size());
    // A write the buffer refused leaves the body short: it is not stored.
    if (stream.overran()) return -1;
    return written > 0 ? 1 : 0;
}

namespace {

bool holdsAliasedInstance(Toplevel* t, const player::ScriptQmfClasses& classes, Atom value,
                          std::unordered_set<ScriptObject*>& seen, int depth) {
    if (!atomIsObject(value) || atomIsNull(value) || depth > 64) return false;
    ScriptObject* o = QvmCore::atomToScriptObject(value);
    if (!seen.insert(o).second || isFunctionValue(value)) return false;
    if (classes.xmlDocument && o->isSubtypeOf(classes.xmlDocument->itraits())) return false;
    if (!o->asArrayObject() && o->traits() != t->objectClass()->itraits()) {
        String* alias = t->getAliasName(o->traits());
        return alias && alias->length() > 0;
    }
    for (int32_t i = o->enumNextIndex(0); i > 0; i = o->enumNextIndex(i))
        if (holdsAliasedInstance(t, classes, o->enumValue(i), seen, depth + 1)) return true;
    return false;
}

} // namespace

void SharedObjectObject::wrapClassInstances(player::ScriptObject* legacyData) {
    player::CorePlayer* p = player();
    if (!p || !legacyData || !data_) return;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    const player::ScriptQmfClasses classes = player::ScriptQmfClasses::of(t);
    player::VariableIterator variables(legacyData);
    while (player::ScriptVariable* slot = variables.next()) {
        if ((slot->flags() & player::kVarHidden) || !slot->value.unboxed().isObject()) continue;
        const std::string name = p->legacy().atomToText(player::ScriptObject::nameAtomOf(slot));
        Atom value = undefinedAtom;
        TryFrame frame(c);
        try {
            value = t->getPublicProperty(data_->atom(), c->internFromUTF8(name.data(), int32_t(name.size())));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            continue;
        }
        std::unordered_set<ScriptObject*> seen;
        if (!holdsAliasedInstance(t, classes, value, seen, 0)) continue;
        player::LegacySeenMap wrappers;
        player::RCScriptAtom wrapped;
        player::wrapToLegacyAtom(wrapped.slot(), t, value, wrappers);
        player::ScriptAtom::assignCounted(&slot->value, wrapped.get());
    }
}

bool SharedObjectObject::readQmf3Body(const uint8_t* bytes, int32_t length, bool local) {
    resetData();
    if (length <= 0) return false;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    BytesInput in(t, bytes, uint32_t(length));
    bool dirty = false;
    TryFrame frame(c);
    try {
        while (in.available() > 0) {
            String* name = c->internStringObject(in.readString());
            const Atom value = in.readAtom();
            const uint8_t state = in.available() > 0 ? in.readUnsignedByte() : 0;
            data_->setPropertyByName(name->atom(), value);
            if (local) continue;
            const std::string key(UTF8StringCopy(name).c_str());
            if (state) {
                dirty_[key] = so::kPropertyChanged;
                dirty = true;
            } else {
                dirty_.erase(key);
            }
        }
    } catch (const ScriptThrow&) {
        // A body cut short or damaged: what came before stays.
        frame.resumeAfterThrow();
    }
    return dirty;
}

bool SharedObjectObject::readQmf3Value(const uint8_t* bytes, int32_t length, const std::string& name,
                                       player::RCScriptAtom* out) {
    if (length <= 0) return false;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    BytesInput in(t, bytes, uint32_t(length));
    TryFrame frame(c);
    try {
        const Atom value = in.readAtom();
        player::LegacySeenMap seen;
        player::convertToLegacyAtom(out->slot(), t, value, &seen);
        // The legacy copy keeps only what the older model has: the value
        // itself goes into the data once the message is applied.
        if (!incoming_) incoming_ = static_cast<ObjectClass*>(t->objectClass())->newObject();
        incoming_->setPropertyByName(c->internFromUTF8(name.data(), int32_t(name.size()))->atom(), value);
        return true;
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
}

bool SharedObjectObject::writeChangeEvents(player::RecordStream& stream, player::ScriptObject* legacyData,
                                           bool newerEncoding) {
    if (!legacyData || !data_) return false;
    player::CorePlayer* p = player();
    if (!p) return false;
    bool wrote = false;
    player::VariableIterator variables(legacyData);
    while (player::ScriptVariable* slot = variables.next()) {
        const player::ScriptAtom legacyValue = slot->value.unboxed();
        if ((slot->flags() & player::kVarHidden) && !legacyValue.isUndefined()) continue;
        if (player::ScriptObject::isFunctionAtom(legacyValue)) continue;
        const uint8_t marks = slot->extraFlags();
        if (!(marks & so::kPropertyChanged) || (marks & so::kPropertySent)) continue;
        const std::string name = p->legacy().atomToText(player::ScriptObject::nameAtomOf(slot));
        if (name.size() > player::Qmf0Stream::kMaxNameBytes) continue;
        const bool deleted = legacyValue.isUndefined() || legacyValue.isNull();
        std::vector<uint8_t> encoded;
        // A value the encoding refuses stays unsent.
        if (!deleted && !sentFormOf(name, newerEncoding, &encoded)) continue;
        const int32_t start = stream.position();
        const bool shortBefore = stream.overran();
        stream.writeU8(deleted ? player::Qmf0Stream::kSlotDeleted : player::Qmf0Stream::kSlotChanged);
        stream.writeU32(uint32_t(2 + name.size() + encoded.size()));
        stream.writeU16(uint16_t(name.size()));
        stream.writeBytes(name.data(), name.size());
        if (!deleted) stream.writeBytes(encoded.data(), encoded.size());
        if (stream.overran()) {
            // The buffer could not take the event: it is dropped and the
            // property stays unsent, so that the next send carries it (a
            // stream short before the event stays so).
            stream.moveTo(start);
            if (!shortBefore) stream.clearOverran();
            continue;
        }
        slot->setExtraFlags(so::kPropertySent);
        wrote = true;
    }
    return wrote;
}

void SharedObjectObject::callServerHandler(const char* name, const player::ScriptAtom* arguments,
                                           int32_t count) {
    for (const char* own : kStoreHandlerNames)
        if (player::equalsIgnoringAsciiCase(name, own)) return;
    ScriptObject* target = clientObject();
    // The members of the class itself (invoke, setDirty, flush, the event
    // dispatcher's) are never run for a server; what content adds is.
    if (dynamic_cast<SharedObjectObject*>(target))
        if (SharedObjectClass* cls = sharedObjectClassOf(this)) {
            Multiname m(core()->internFromUTF8(name, int32_t(std::strlen(name))),
                        core()->currentPublicNamespace());
            if (toplevel()->lookupBinding(cls->ivtable()->traits(), m) != 0) return;
        }
    callClientFunction(this, target, name, arguments, count, nullptr);
}

void SharedObjectObject::dispatchSync(player::ScriptObject* changes) {
    if (!changes) return;
    const Atom list =
        player::convertFromLegacyAtom(toplevel(), player::ScriptAtom::fromObjectPointer(changes));
    ScriptObject* changeList =
        atomIsObject(list) && !atomIsNull(list) ? QvmCore::atomToScriptObject(list) : nullptr;
    dispatchSyncEvent(this, core()->internStaticLatin1("sync"), false, false, changeList);
}

ScriptObject* SharedObjectObject::get_data() {
    return data_.get();
}

uint32_t SharedObjectObject::get_objectEncoding() {
    if (!legacyPeer()) toplevel()->raiseError(kInvalidObjectError);
    // A remote object not connected yet answers what a new connection
    // would use.
    if (isRemote() && !core_->connection)
        if (auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core()))
            if (ClassClosure* connections = playerCore->playerClass(toplevel(), "vantel.net:NetConnection"))
                return core()->atomToUint32(toplevel()->getPublicProperty(
                    connections->atom(), core()->internStaticLatin1("defaultObjectEncoding")));
    return core_ ? core_->objectEncoding() : objectEncoding_;
}

void SharedObjectObject::set_objectEncoding(uint32_t version) {
    if (version != 0 && version != 3)
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "objectEncoding");
    if (!legacyPeer()) toplevel()->raiseError(kInvalidObjectError);
    if (isRemote())
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kWriteReadOnlyPropertyError,
                                      core()->internStaticLatin1("objectEncoding"),
                                      core()->internStaticLatin1("vantel.net::SharedObject"));
    objectEncoding_ = version;
}

Atom SharedObjectObject::get_client() {
    return clientObject()->atom();
}

void SharedObjectObject::set_client(Atom client) {
    if (!atomIsObject(client) || atomIsNull(client))
        toplevel()->raiseOfClassIndex(Toplevel::kClassTypeError, kInvalidParameterError);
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

void SharedObjectObject::convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen) {
    if (wrapArguments_)
        QvmBridgeObject::convertArgument(out, value, seen);
    else
        storeValue(out, toplevel(), value, seen);
}

Atom SharedObjectObject::invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray) {
    return QvmBridgeObject::invoke(code, argv, argc);
}

Atom SharedObjectObject::invokeWithArgsArray(uint32_t code, ArrayObject* args) {
    struct Wrapping {
        bool& flag;
        bool was;
        ~Wrapping() { flag = was; }
    } wrapping{wrapArguments_, wrapArguments_};
    wrapArguments_ = code == uint32_t(so::kSendMethod);
    return QvmBridgeObject::invokeWithArgsArray(code, args);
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
    if (p->urlChecks().localSandboxMode() == kLocalSandboxNoNetworking)
        t->raiseOfClassIndex(
            Toplevel::kClassSecurityError, kNetworkingNoneError,
            textOf(core(), caller ? caller->urlText() : std::string()),
            core()->internStaticLatin1(remote ? "SharedObject.getRemote" : "SharedObject.getLocal"),
            textOf(core(), p->urlChecks().allowNetworkingText()));
    // Opening may make the store's folders: the backup flag they carry is
    // put back as it read before.
    const bool backupBefore = get_preventBackupImpl();
    player::SecurityContextScope scope(player::securityOf(p), caller);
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
    find.player = &p->legacy();
    find.argumentCount = remote ? 4 : 3;
    find.arguments = findArguments;
    find.nativeData = remote ? so::kFindRemoteMethod : so::kFindLocalMethod;
    so::legacySharedObjectNatives(p->legacy(), find);
    if (so::SharedObjectCore* found = so::sharedObjectCoreOf(find.result.unboxed().asObject()))
        if (void* object = found->scriptObject()) return static_cast<SharedObjectObject*>(object);

    ClassClosure* self = this;
    Atom constructArgs[1] = {self->atom()};
    auto* made = static_cast<SharedObjectObject*>(QvmCore::atomToScriptObject(construct(0, constructArgs)));
    player::ScriptObject* peer = p->legacy().createScriptObject(player::ScriptObject::kMinimumCapacity);
    if (!peer) t->raiseError(kCannotCreateError);
    made->setPeer(peer);
    player::ScriptAtom createArguments[5] = {
        player::ScriptAtom::fromObjectPointer(peer), legacyName.get(), legacyPath.get(),
        remote ? legacyPersistence.get() : legacySecure.get(), legacySecure.get()};
    player::LegacyNativeCall create;
    create.player = &p->legacy();
    create.argumentCount = remote ? 5 : 4;
    create.arguments = createArguments;
    create.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    create.nativeData = remote ? so::kCreateRemoteScriptMethod : so::kCreateLocalScriptMethod;
    create.bridge = made;
    so::legacySharedObjectNatives(p->legacy(), create);
    if (!p->legacy().atomToBoolean(create.result) || !made->storeCore()) {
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
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(t));
    player::LegacySeenMap seen;
    player::RCScriptAtom legacyUrl;
    player::convertToLegacyAtom(legacyUrl.slot(), t, url->atom(), &seen);
    player::ScriptAtom arguments[1] = {legacyUrl.get()};
    player::LegacyNativeCall call;
    call.player = &p->legacy();
    call.argumentCount = 1;
    call.arguments = arguments;
    call.nativeData = deleting ? so::kDeleteAllMethod : so::kDiskUsageMethod;
    so::legacySharedObjectNatives(p->legacy(), call);
    p->legacy().runPendingActions();
    const player::ScriptAtom result = call.result.unboxed();
    if (result.kind() != player::ScriptAtom::kInteger && result.kind() != player::ScriptAtom::kNumber)
        t->raiseIllegalOperationError(kNotAvailableError);
    return p->legacy().atomToInt32(result);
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
        rule_ = std::make_unique<player::SharedObjectBackupRule>(files ? p->application().apiLevel() : 0,
                                                                 *folders_);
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
