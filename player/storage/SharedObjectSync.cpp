// The synchronisation of remote shared objects: change rounds sent at the
// update rate, close and detach, and the server's messages with their
// events, each read through a reader bounded by the event's own length.
#include <cmath>
#include <limits>
#include <set>

#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/RecordStream.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectChannel.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"
#include "player/storage/SharedObjectPaths.h"

namespace player::sharedobjects {

namespace {

enum ServerEvent : uint8_t {
    kUseEvent = 1,
    kReleaseEvent = 2,
    kChangeEvent = 4,
    kSuccessEvent = 5,
    kMessageEvent = 6,
    kStatusEvent = 7,
    kClearEvent = 8,
    kRemoveEvent = 9,
    kUseSuccessEvent = 11,
};

bool isStorable(ScriptVariable* slot) {
    const ScriptAtom value = slot->value.unboxed();
    if ((slot->flags() & kVarHidden) && !value.isUndefined()) return false;
    return !ScriptObject::isFunctionAtom(value);
}

// The message header: the name as a u16 string, then version, flags and
// reserved word.
void writeHeader(RecordStream& stream, SharedObjectCore& object, const std::string& name) {
    stream.writeString(name.c_str(), 2);
    stream.writeU32(object.version);
    stream.writeU32(object.flags);
    stream.writeU32(object.reserved);
}

double clockOf(CorePlayer* player) {
    return player ? double(player->clockMs()) : 0;
}

// A message with no data events beyond one of length 0 (use, release).
void sendBareEvent(SharedObjectCore& object, const std::string& name, uint8_t event) {
    if (!object.connection) return;
    Qmf0Stream writer(&object.player()->legacy(), 0);
    RecordStream& stream = writer.stream();
    const bool qmf3 = object.objectEncoding() >= 3;
    if (qmf3) stream.writeU8(0);
    writeHeader(stream, object, name);
    stream.writeU8(event);
    stream.writeU32(0);
    if (stream.overran()) return;
    object.connection->sendSharedObjectMessage(qmf3 ? kSharedObjectMessageQmf3 : kSharedObjectMessageQmf0,
                                               writer.data(), writer.size(), clockOf(object.player()));
}

std::string nameText(CorePlayer* player, ScriptVariable* slot) {
    return player->legacy().atomToText(ScriptObject::nameAtomOf(slot));
}

// The u16 string at the stream's position, checked against end.
bool readText(RecordStream& stream, int32_t end, std::string* out) {
    if (end - stream.position() < 2) return false;
    const int32_t n = stream.readU16();
    if (stream.overran() || end - stream.position() < n) return false;
    out->assign(reinterpret_cast<const char*>(stream.take(n)), size_t(n));
    return true;
}

// One item of the change list handed to "onSync".
ScriptObject* changeItem(CorePlayer* player, ScriptObject* list, const std::string* name, const char* code) {
    ScriptObject* item = player->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!item) return nullptr;
    if (name) item->setStringVariable("name", name->c_str());
    item->setStringVariable("code", code);
    list->appendElement(ScriptAtom::fromObjectPointer(item));
    return item;
}

} // namespace

std::vector<uint8_t> SharedObjectCore::encodeValue(ScriptAtom value) {
    Qmf0Stream writer(&player()->legacy(), 0);
    ScriptAtom slot = value;
    if (!writer.writeValue(&slot, true)) return {0xFF};
    return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

void SharedObjectCore::markChangedVariables() {
    if (!isLocal()) refreshLegacyData();
    ScriptObject* data = dataObject();
    if (!data || !player() || isLocal()) return;
    std::set<std::string> present;
    VariableIterator variables(data);
    while (ScriptVariable* slot = variables.next()) {
        if (!isStorable(slot)) continue;
        const std::string key = nameText(player(), slot);
        present.insert(key);
        const bool removal = slot->value.unboxed().isUndefined() && (slot->flags() & kVarHidden);
        if (removal) continue;
        std::vector<uint8_t> encoded = encodeCurrentValue(key, slot->value);
        auto known = synced.find(key);
        if (known != synced.end() && known->second == encoded) continue;
        synced[key] = std::move(encoded);
        slot->setExtraFlags(uint8_t(slot->extraFlags() | kPropertyChanged));
        toSend = true;
    }
    // A variable the server has and the data lost: its removal is sent.
    for (auto it = synced.begin(); it != synced.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        if (ScriptVariable* slot = data->setVariable(player()->legacy().nameToAtom(it->first.c_str()),
                                                     ScriptAtom::undefined(), kVarHidden)) {
            slot->setExtraFlags(kPropertyChanged);
            toSend = true;
        }
        it = synced.erase(it);
    }
}

bool SharedObjectCore::writeChangeEvents(Qmf0Stream& writer) {
    Qmf0SharedObject shared{legacyObject(), version, isLocal(), false};
    return writer.writeChangedSlots(shared, true);
}

void sendChanges(SharedObjectCore& object, bool force) {
    if (!object.connection || object.awaitingAck || object.initialSync) return;
    object.markChangedVariables();
    if (!object.toSend) return;
    const double now = clockOf(object.player());
    if (!force) {
        if (std::isinf(object.sendInterval)) return;
        if (object.lastSendTime + object.sendInterval > now) return;
        object.lastSendTime = now;
    }
    Qmf0Stream writer(&object.player()->legacy(), 0);
    RecordStream& stream = writer.stream();
    const bool qmf3 = object.objectEncoding() >= 3;
    if (qmf3) stream.writeU8(0);
    writeHeader(stream, object, object.name);
    const bool wrote = object.writeChangeEvents(writer);
    // A message the buffer could not take is not sent; its changes stay
    // unsent for the next round.
    if (stream.overran()) return;
    object.toSend = false;
    if (!wrote) return;
    object.connection->sendSharedObjectMessage(qmf3 ? kSharedObjectMessageQmf3 : kSharedObjectMessageQmf0,
                                               writer.data(), writer.size(), now);
    object.awaitingAck = true;
}

void detachFromConnection(SharedObjectCore& object) {
    if (!object.connection) return;
    SharedObjectChannel* channel = object.connection;
    object.connection = nullptr;
    object.awaitingAck = false;
    object.initialSync = false;
    // What was sent and not acknowledged goes again with the next connect.
    if (ScriptObject* data = object.dataObject()) {
        VariableIterator variables(data);
        while (ScriptVariable* slot = variables.next())
            if (slot->extraFlags() & kPropertySent) {
                slot->setExtraFlags(kPropertyChanged);
                object.toSend = true;
            }
    }
    channel->sharedObjectDetached(&object);
}

void closeSharedObject(SharedObjectCore& object) {
    if (object.inCallback) {
        object.closeDeferred = true;
        return;
    }
    CorePlayer* player = object.player();
    if (!player || player->closing()) return;
    if (player->globals() && player->globals()->outOfMemory.load()) return;
    if (object.persistedLocally()) flushSharedObject(object, 0, false);
    if (object.isLocal()) return;
    if (object.connection) {
        sendChanges(object, true);
        sendBareEvent(object, object.name, kReleaseEvent);
    }
    detachFromConnection(object);
}

void connectSharedObject(SharedObjectCore& object, SharedObjectChannel* channel,
                         const std::string& parameter) {
    object.connection = channel;
    channel->sharedObjectAttached(&object);
    std::string name = object.name;
    if (!parameter.empty()) name += "?" + parameter;
    sendBareEvent(object, name, kUseEvent);
    object.awaitingAck = true;
    object.initialSync = true;
}

void SharedObjectCore::processServerEvents(Qmf0Stream& reader, int32_t end) {
    CorePlayer* owner = player();
    if (!owner || !legacyObject()) return;
    const SecurityContext* previous = owner->legacy().exchangeSecurityContext(context);
    ScriptObject* changes = owner->legacy().createArray(4);
    if (!changes) {
        owner->legacy().exchangeSecurityContext(previous);
        return;
    }
    const ScriptAtom changesAtom = ScriptAtom::fromObjectPointer(changes);
    ScriptAtom::retain(changesAtom);
    RecordStream& stream = reader.stream();
    end = std::min(end, stream.length());
    bool acknowledged = false, notify = false;
    while (stream.remaining() >= 5 && end - stream.position() >= 5) {
        const uint8_t type = stream.readU8();
        const uint32_t length = stream.readU32();
        if (length > uint32_t(end - stream.position())) break;
        const int32_t eventEnd = stream.position() + int32_t(length);
        const uint8_t* eventBytes = stream.data() + stream.position();
        if (initialSync && type != kUseSuccessEvent) {
            stream.moveTo(eventEnd);
            continue;
        }
        ScriptObject* data = dataObject();
        switch (type) {
        case kChangeEvent: {
            ScriptAtom name = ScriptAtom::undefined();
            RCScriptAtom value;
            if (!readChangedValue(eventBytes, int32_t(length), &name, &value) || !data ||
                !name.isStringLike())
                break;
            const std::string key = owner->legacy().atomToText(name);
            ScriptVariable* slot = data->findVariable(name);
            const bool existed = slot != nullptr;
            RCScriptAtom old;
            uint8_t state = 0;
            if (slot) {
                ScriptAtom::assignCounted(old.slot(), slot->value);
                state = slot->extraFlags();
            }
            if (state & kPropertySent) acknowledged = true;
            if (ScriptVariable* stored = data->setVariable(name, value.get(), 0)) stored->setExtraFlags(0);
            synced[key] = encodeServerValue(key, value.get());
            if (ScriptObject* item = changeItem(owner, changes, &key, state ? "reject" : "change"))
                if (existed) item->setVariable(owner->legacy().nameToAtom("oldValue"), old.get(), 0);
            break;
        }
        case kSuccessEvent: {
            acknowledged = true;
            std::string key;
            while (stream.position() < eventEnd && readText(stream, eventEnd, &key)) {
                ScriptVariable* slot =
                    data ? data->findVariable(owner->legacy().nameToAtom(key.c_str())) : nullptr;
                if (!slot) continue;
                const uint8_t state = slot->extraFlags();
                if (state == kPropertySent) {
                    if (slot->value.unboxed().isUndefined() && (slot->flags() & kVarHidden)) {
                        data->deleteVariable(owner->legacy().nameToAtom(key.c_str()));
                        synced.erase(key);
                    } else {
                        slot->setExtraFlags(0);
                    }
                    changeItem(owner, changes, &key, "success");
                } else if (state == (kPropertySent | kPropertyChanged)) {
                    slot->setExtraFlags(kPropertyChanged);
                    toSend = true;
                }
            }
            break;
        }
        case kMessageEvent:
            inCallback = true;
            callServerHandler(eventBytes, int32_t(length));
            inCallback = false;
            break;
        case kStatusEvent: {
            std::string code, level;
            if (readText(stream, eventEnd, &code) && readText(stream, eventEnd, &level))
                reportStatus(code.c_str(), level.c_str(), nullptr, nullptr);
            acknowledged = true;
            break;
        }
        case kClearEvent:
            resetData();
            synced.clear();
            changeItem(owner, changes, nullptr, "clear");
            acknowledged = notify = true;
            break;
        case kRemoveEvent: {
            std::string key;
            if (!readText(stream, eventEnd, &key) || !data) break;
            const ScriptAtom name = owner->legacy().nameToAtom(key.c_str());
            if (ScriptVariable* slot = data->findVariable(name))
                if (slot->extraFlags() & kPropertySent) acknowledged = true;
            data->deleteVariable(name);
            synced.erase(key);
            changeItem(owner, changes, &key, "delete");
            break;
        }
        case kUseSuccessEvent:
            initialSync = false;
            acknowledged = notify = true;
            break;
        default:
            break;
        }
        stream.moveTo(eventEnd);
    }
    if (changes->arrayLength() > 0 || notify) {
        inCallback = true;
        deliverSync(changes);
        inCallback = false;
        if (persistedLocally()) locallyChanged = true;
    }
    if (acknowledged) awaitingAck = false;
    ScriptAtom::release(changesAtom);
    owner->legacy().exchangeSecurityContext(previous);
}

void SharedObjectCore::deliverSync(ScriptObject* changes) {
    const ScriptAtom changesAtom = ScriptAtom::fromObjectPointer(changes);
    callMethod("onSync", &changesAtom, 1);
}

bool SharedObjectCore::readChangedValue(const uint8_t* bytes, int32_t length, ScriptAtom* name,
                                        RCScriptAtom* value) {
    // A current-script object's values (an aliased class, a switch to
    // the newer encoding) are read as its own.
    const QmfStreamRef event = QmfStreamRef::makeReader(qmfOwner(), bytes, length, &player()->legacy(), 0);
    event->transfer(value->slot(), name);
    return !event->overflow();
}

void SharedObjectCore::callServerHandler(const uint8_t* bytes, int32_t length) {
    if (connection) connection->callHandler(legacyObject(), bytes, length);
}

bool dispatchSharedObjectMessage(SharedObjectList& list, uint8_t type, const uint8_t* bytes, int32_t length,
                                 SharedObjectChannel* channel) {
    if (!channel || !bytes || length <= 0) return false;
    if (type != kSharedObjectMessageQmf0 && type != kSharedObjectMessageQmf3) return false;
    CorePlayer* player = list.player();
    if (!player) return false;
    Qmf0Stream reader(bytes, length, &player->legacy(), 0);
    RecordStream& stream = reader.stream();
    if (type == kSharedObjectMessageQmf3 && (stream.readU8() != 0 || channel->objectEncoding() < 3))
        return false;
    std::string name;
    if (!readText(stream, length, &name) || length - stream.position() < 12) return false;
    const uint32_t version = stream.readU32();
    const uint32_t flags = stream.readU32();
    const uint32_t reserved = stream.readU32();
    const std::string uri = channel->connectionUri();
    SharedObjectPathRequest request;
    request.context = channel->securityContext();
    request.remoteUri = uri.c_str();
    request.name = name.c_str();
    request.resolve = false;
    request.secure = (flags & kSecureObject) != 0;
    SharedObjectPaths paths;
    if (!buildSharedObjectPaths(list, request, &paths)) return false;
    SharedObjectCore* object =
        list.find(paths.key, uri.c_str(), (flags & kPersistentOnServer) != 0, (flags & kSecureObject) != 0);
    if (!object || object->connection != channel) return false;
    object->version = version;
    object->reserved = reserved;
    object->qmf3Message = type == kSharedObjectMessageQmf3;
    object->processServerEvents(reader, length);
    return true;
}

void closeSharedObjectsOf(SharedObjectList& list, SharedObjectChannel* channel) {
    for (SharedObjectCore* object = list.first(); object; object = object->next)
        if (object->connection == channel) detachFromConnection(*object);
    list.removeChannel(channel);
}

} // namespace player::sharedobjects
