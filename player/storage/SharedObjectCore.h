// The native side of one shared object: its name, key and file paths, its
// persistence flags, the legacy object (kind 19) whose "data" variable
// holds the shared values (a data object, kind 20), the encoded image of
// its last check, and the connection of a remote object with the state of
// its synchronisation rounds. The player's SharedObjectList keeps every
// open one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/legacy/ScriptAtom.h"
#include "player/storage/SharedObjectPaths.h"

namespace HXgc {
class GCRoot;
}

namespace player {
class CorePlayer;
class QmfOwner;
class Qmf0Stream;
class ScriptObject;
class SecurityContext;
} // namespace player

namespace player::sharedobjects {

class SharedObjectChannel;
class SharedObjectList;

// The kind of a shared object's legacy object.
constexpr uint8_t kSharedObjectKind = 19;

enum SharedObjectFlag : uint16_t {
    kPersistedLocally = 1,
    kPersistentOnServer = 2,
    kLocalObject = 4,
    kSecureObject = 8,
};

// The synchronisation state of a data variable (its extra flags): changed
// here and not sent, sent and not acknowledged.
enum PropertyState : uint8_t {
    kPropertyChanged = 1,
    kPropertySent = 2,
};

class SharedObjectCore {
public:
    explicit SharedObjectCore(SharedObjectList& list);
    virtual ~SharedObjectCore();
    SharedObjectCore(const SharedObjectCore&) = delete;
    SharedObjectCore& operator=(const SharedObjectCore&) = delete;

    // Before deletion: flushed and released, detached from the legacy
    // object and from the list.
    virtual void closeAndDetach();
    // The object of the current script machine; none selects QMF0 and the
    // legacy body.
    virtual void* scriptObject() const { return nullptr; }
    // The encoding of its values and messages: 0 (QMF0, the legacy body)
    // unless a script object selects 3.
    virtual uint32_t objectEncoding() const { return 0; }
    // The owner a message's current values are written for (a script
    // object's), or null for legacy values only.
    virtual QmfOwner* qmfOwner() { return nullptr; }
    // A new empty data object.
    virtual void resetData();
    // Calls a method of the legacy object by name with the arguments;
    // false when nothing ran.
    virtual bool callMethod(const char* name, const ScriptAtom* arguments, int32_t count);
    // The body of the file: the version and the data variables, each with
    // its state byte. Answers 1 when a variable was written, 0 when there
    // was none to write, -1 when the data could not be encoded.
    virtual int32_t writeBody(Qmf0Stream& writer);
    virtual void readBody(Qmf0Stream& reader, int32_t end);
    // Rebuilds what reading leaves to do (owner links of nested objects).
    virtual void afterRead() {}
    // The events of one server message, from the reader's position to end.
    virtual void processServerEvents(Qmf0Stream& reader, int32_t end);
    // Calls "onStatus" with {code, level[, description][, details]}; a
    // connected object's unhandled error goes to its connection.
    virtual void reportStatus(const char* code, const char* level, const char* description,
                              const char* details);
    // The change events of the variables changed and not sent.
    virtual bool writeChangeEvents(Qmf0Stream& writer);
    // The change list of one server message (an array of {name, code
    // [, oldValue]} items), once the message's events are applied: the
    // legacy object's "onSync".
    virtual void deliverSync(ScriptObject* changes);
    // A change event's name and value (bytes are its data); false when the
    // event cannot be read.
    virtual bool readChangedValue(const uint8_t* bytes, int32_t length, ScriptAtom* name,
                                  RCScriptAtom* value);
    // A server's "send" event: bytes are its data, QMF0 values with the
    // handler's name first.
    virtual void callServerHandler(const uint8_t* bytes, int32_t length);

    SharedObjectList& list() const { return list_; }
    CorePlayer* player() const { return player_; }
    ScriptObject* legacyObject() const { return legacyObject_; }
    // The data object in the legacy object's "data", or null.
    ScriptObject* dataObject() const;
    // Takes the legacy object (counted and rooted while this core holds
    // it), marks it kind 19 with this core as native data.
    void attachLegacyObject(ScriptObject* object);

    bool isLocal() const { return (flags & kLocalObject) != 0; }
    bool persistedLocally() const { return (flags & kPersistedLocally) != 0; }
    bool isSecure() const { return (flags & kSecureObject) != 0; }

    // Encodes the object into a fresh file image; *empty when no variable
    // was written. Empty bytes when it cannot be encoded.
    std::vector<uint8_t> encode(bool* empty, bool* failed = nullptr);
    // Compares a fresh image with the snapshot; a difference replaces the
    // snapshot and marks the object locally changed.
    void detectChanges();
    // The snapshot refreshed without touching the changed mark.
    void refreshSnapshot();

    // Paths and names.
    SharedObjectPaths paths;
    std::string name;
    std::string remoteUri;
    std::string originUrl;
    const SecurityContext* context = nullptr;
    uint32_t sandboxType = 0;
    bool privileged = false;

    uint32_t version = 0;
    uint32_t reserved = 0;
    double lastSendTime = 0;
    double sendInterval = 0;
    uint32_t serial = 0;
    SharedObjectChannel* connection = nullptr;
    uint16_t flags = 0;
    bool awaitingAck = false;
    bool initialSync = false;
    bool locallyChanged = false;
    bool toSend = false;
    bool inCallback = false;
    bool closeDeferred = false;
    // The message being processed came in the newer encoding's type.
    bool qmf3Message = false;
    std::vector<uint8_t> snapshot;
    // A remote object's variables as the server last had them (each value's
    // encoding): a variable that differs is marked changed, one that is
    // gone becomes an undefined hidden variable whose removal is sent.
    std::map<std::string, std::vector<uint8_t>> synced;
    SharedObjectCore* next = nullptr;

    // Marks the data variables that differ from the server's copy.
    void markChangedVariables();
    // Brings the legacy data up to date before they are compared (an
    // object whose values live elsewhere copies them in).
    virtual void refreshLegacyData() {}
    // The encoding the synchronised copy keeps of one value.
    std::vector<uint8_t> encodeValue(ScriptAtom value);
    // What a round compares of the data variable name holding value: the
    // value as a change event would carry it (an object whose values live
    // elsewhere encodes its own value, which the legacy copy may lose).
    virtual std::vector<uint8_t> encodeCurrentValue(const std::string& name, ScriptAtom value) {
        (void)name;
        return encodeValue(value);
    }
    // The same of a value the server set, in the form later rounds compare
    // (an object whose values live elsewhere compares the value its data
    // will hold, not the value as it was read).
    virtual std::vector<uint8_t> encodeServerValue(const std::string& name, ScriptAtom value) {
        (void)name;
        return encodeValue(value);
    }

protected:
    // The legacy object died first (its release routine).
    static void legacyObjectReleased(ScriptObject* object, uintptr_t nativeData);

private:
    void dropLegacyObject();

    SharedObjectList& list_;
    CorePlayer* player_;
    ScriptObject* legacyObject_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> root_;
};

// The core of a legacy object of kind 19, or null.
SharedObjectCore* sharedObjectCoreOf(ScriptObject* object);

// Writes the object when it changed (or when minimumDiskSpace asks for
// room): false when the domain's limit leaves too little room or the file
// cannot be replaced, and the object then stays marked changed. A flush
// that is part of a close ignores the limit.
bool flushSharedObject(SharedObjectCore& object, int32_t minimumDiskSpace, bool closing);
// Sends the changes not yet sent (at the update rate unless forced).
void sendChanges(SharedObjectCore& object, bool force);
// Flushes a local object; a remote one sends what is pending and releases
// its connection. Deferred while a callback of the object runs.
void closeSharedObject(SharedObjectCore& object);
// Records the connection and sends the use request (the name followed by
// "?" and the parameter when one is given).
void connectSharedObject(SharedObjectCore& object, SharedObjectChannel* channel,
                         const std::string& parameter);
// Forgets the connection (properties sent and not acknowledged go back to
// changed), without messages.
void detachFromConnection(SharedObjectCore& object);

} // namespace player::sharedobjects
