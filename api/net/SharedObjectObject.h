// The native half of vantel.net:SharedObject. The shared object itself is
// an object of the player's shared-object store (legacy class 2106): its
// legacy peer carries the store's core, and the core made for a script
// object (ScriptSharedObjectCore) reads and writes this object's data
// through the peer's "data" whenever the store encodes or decodes it. The
// core keeps this object alive while the store holds it, so every getLocal
// of one stored object answers the same script object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/system/shared/QvmBridgeObject.h"
#include "gc/GCMember.h"
#include "player/legacy/ScriptAtom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace player {
class BackupFolders;
class CorePlayer;
class RecordStream;
class ScriptObject;
class SharedObjectBackupRule;
namespace sharedobjects {
class SharedObjectCore;
}
} // namespace player

namespace qvmplus {

class ArrayObject;
class ScriptSharedObjectCore;

class SharedObjectObject : public QvmBridgeObject {
public:
    static constexpr int32_t kInvalidObjectError = 2159;

    SharedObjectObject(VTable* ivtable, ScriptObject* prototype);
    ~SharedObjectObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    ScriptObject* get_data();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    Atom get_client();
    void set_client(Atom client);
    void setDirty(String* propertyName);
    Atom invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray);
    Atom invokeWithArgsArray(uint32_t code, ArrayObject* args);

    // ---- The binding
    void setPeer(player::ScriptObject* peer);
    ScriptSharedObjectCore* storeCore() const { return core_; }
    // The store's object it is attached to, or null.
    player::sharedobjects::SharedObjectCore* storeObject() const;
    void setStoreCore(ScriptSharedObjectCore* core) { core_ = core; }
    bool isRemote() const;
    // The encoding its values are stored and sent in (no peer check).
    uint32_t encodingWord() const { return objectEncoding_; }
    // The store's encoding of the values: this object's data copied into
    // the peer's "data" before, and read back from it after.
    void copyDataToPeer();
    void copyDataFromPeer();
    void resetData();
    // The body of the store's file in the newer encoding: the encoding word
    // 3, then per stored property of data its name, its value and one
    // state byte (0 for a local object, the property's dirty flags for a
    // remote one). 1 when a property was written, 0 for none, -1 when a
    // value could not be encoded.
    int32_t writeQmf3Body(player::RecordStream& stream, bool local);
    // Puts a wrapper of the script value in place of each stored property
    // of the legacy data whose copy would lose an instance of an aliased
    // class (its class and declared properties), there or inside the
    // arrays and plain objects it holds: the script-aware writer writes the
    // script value in its place. copyDataToPeer makes the plain copy again.
    void wrapClassInstances(player::ScriptObject* legacyData);
    // Reads such a body's properties (after the word) into a new data
    // object; input that ends early or fails to decode keeps what came
    // before it. True when something marked a property dirty.
    bool readQmf3Body(const uint8_t* bytes, int32_t length, bool local);
    // One value of the newer encoding, as a legacy value; false when the
    // bytes do not hold one.
    // The value is kept for the data until endIncoming.
    bool readQmf3Value(const uint8_t* bytes, int32_t length, const std::string& name,
                       player::RCScriptAtom* out);
    void endIncoming();
    // The bytes a change event carries of data's property name, in the
    // newer encoding (marker 17 first) or the older one; false when the
    // encoding refuses the value.
    bool sentFormOf(const std::string& name, bool newerEncoding, std::vector<uint8_t>* out);
    // The same of a value the server set for name in the message being
    // applied, as the data will hold it after their round trip (the value
    // that came in the newer encoding, else the current form of the legacy
    // value); {0xFF} when the encoding refuses it.
    std::vector<uint8_t> sentFormOfServerValue(const std::string& name, player::ScriptAtom value,
                                               bool newerEncoding);
    // The change events of the properties changed and not sent, each value
    // from this object's data: in the newer encoding as marker 17 and its
    // bytes, else in the older encoding in place. The legacy data carry the
    // synchronisation state.
    bool writeChangeEvents(player::RecordStream& stream, player::ScriptObject* legacyData,
                           bool newerEncoding);
    // A server's call of a handler: names the store handles and members
    // of the shared-object class are never called; others go to the
    // client.
    void callServerHandler(const char* name, const player::ScriptAtom* arguments, int32_t count);
    // "sync" with the legacy change list converted.
    void dispatchSync(player::ScriptObject* changes);
    // "netStatus" with {code, level[, description][, details]}.
    void dispatchStatus(const char* code, const char* level, const char* description, const char* details);
    // The receiver of the server's calls: the client, or this object.
    ScriptObject* clientObject() { return client_ ? client_.get() : this; }

protected:
    // Bridges go to the store as their peers, the values of a send as
    // wrappers of themselves (the message carries them in the object's
    // encoding), other values as copies: the store encodes what it is
    // given.
    void convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen) override;

private:
    // Inside send: its values are wrapped.
    bool wrapArguments_ = false;
    uint32_t objectEncoding_ = 3;
    HXgc::GCRCMember<ScriptObject> data_;
    HXgc::GCRCMember<ScriptObject> client_;
    // Values of the message being applied that came in the newer encoding.
    HXgc::GCRCMember<ScriptObject> incoming_;
    // The data the last copy to the peer was made of, and the legacy
    // objects it made by name: a name whose legacy object is still the one
    // made then keeps the data's own value when the data come back (the
    // copy keeps only what the older model has: a class instance's class
    // and declared properties would be lost).
    HXgc::GCRCMember<ScriptObject> copiedFrom_;
    std::map<std::string, std::unique_ptr<player::RCScriptAtom>> copied_;
    // Per property of a remote object: 1 changed by script and not sent.
    std::map<std::string, int32_t> dirty_;
    ScriptSharedObjectCore* core_ = nullptr;
};

class SharedObjectClass : public ClassClosure {
public:
    explicit SharedObjectClass(VTable* cvtable);
    ~SharedObjectClass() override;

    SharedObjectObject* getLocal(String* name, String* localPath, bool secure);
    SharedObjectObject* getRemote(String* name, String* remotePath, Atom persistence, bool secure);
    int32_t deleteAll(String* url);
    int32_t getDiskUsage(String* url);
    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void set_defaultObjectEncoding(uint32_t version) { defaultObjectEncoding_ = version; }
    bool get_preventBackupImpl();
    void set_preventBackupImpl(bool prevent);

private:
    SharedObjectObject* open(String* name, Atom path, Atom persistence, bool secure, bool remote);
    int32_t urlOperation(String* url, bool deleting);
    player::SharedObjectBackupRule& backupRule();

    uint32_t defaultObjectEncoding_ = 3;
    std::unique_ptr<player::BackupFolders> folders_;
    std::unique_ptr<player::SharedObjectBackupRule> rule_;
};

} // namespace qvmplus
