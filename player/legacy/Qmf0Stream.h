// The legacy object encoding: one legacy value as a marker byte and a
// big-endian body, a graph of objects written once each through a
// per-stream reference table. One class writes and reads; every body has a
// single routine that serializes in a writer and deserializes in a reader,
// so the two directions cannot drift apart. Remote calls, shared-object
// files and their change events, and local-connection messages are carried
// in it.
//
// A writer's stream grows its own buffer; a reader views bytes the caller
// owns. The reference index of an object is kept in its native block while
// it is in a writer's table, so a second occurrence is found in constant
// time.
//
// Limits that keep hostile input and oversized values sound: at most
// kMaxDepth nested objects either way (a deeper input ends the value with
// the overflow flag set, a deeper value is refused by the writer), at most
// kMaxObjects objects in one table and names shorter than 65,536 bytes (a
// value past either is refused by the writer: writeValue answers false and
// nothing of it stays in the stream). An XML document takes no table place
// on either side, so a second occurrence is written in full.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/RecordStream.h"
#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GCRoot;
}

namespace player {

class LegacyPlayer;
class ScriptObject;
class ScriptVariable;

// What the shared-object bodies need of a shared object: its legacy script
// object (whose "data" variable holds the data object), its format word,
// its no-sync flag and its dirty flag, which a read sets.
struct Qmf0SharedObject {
    ScriptObject* object = nullptr;
    uint32_t formatWord = 0;
    bool noSync = false;
    bool dirty = false;
};

class Qmf0Stream {
public:
    enum Marker : uint8_t {
        kNumberMarker = 0,
        kBooleanMarker = 1,
        kStringMarker = 2,
        kObjectMarker = 3,
        kTextMarker = 4,
        kNullMarker = 5,
        kUndefinedMarker = 6,
        kReferenceMarker = 7,
        kAssociativeArrayMarker = 8,
        kObjectEndMarker = 9,
        kStrictArrayMarker = 10,
        kDateMarker = 11,
        kLongStringMarker = 12,
        kUnsupportedMarker = 13,
        kReservedMarker = 14,
        kXmlDocumentMarker = 15,
        kTypedObjectMarker = 16,
        kQvmValueMarker = 17,
    };
    // Types of the change events of remote shared objects.
    enum ChangeType : uint8_t {
        kSlotChanged = 3,
        kSlotDeleted = 10,
    };
    static constexpr int32_t kMaxDepth = 256;
    // Table places 0 to kMaxObjects - 1; the next object is refused.
    static constexpr int32_t kMaxObjects = 65535;
    static constexpr uint32_t kMaxNameBytes = 65535;
    // A strict-array candidate with more missing elements than this is
    // written as an associative array.
    static constexpr int64_t kMaxStrictHoles = 65536;

    // A writer over a new, empty stream. strictArrays makes arrays whose
    // enumerable names are all indexes go as strict arrays.
    Qmf0Stream(LegacyPlayer* player, uint8_t strictArrays);
    // A reader over length bytes at data, which the caller keeps.
    Qmf0Stream(const uint8_t* data, int32_t length, LegacyPlayer* player, uint8_t strictArrays);
    virtual ~Qmf0Stream();
    Qmf0Stream(const Qmf0Stream&) = delete;
    Qmf0Stream& operator=(const Qmf0Stream&) = delete;

    bool isWriter() const { return stream_.isWriter(); }
    RecordStream& stream() { return stream_; }
    LegacyPlayer* player() const { return player_; }
    // What a writer wrote so far.
    const uint8_t* data() const { return stream_.data(); }
    int32_t size() const { return stream_.position(); }
    // A reader ran past its data (or an input nested too deep).
    bool overflow() const { return stream_.overran(); }
    int32_t referenceCount() const { return int32_t(references_.size()); }

    // Writes or reads one value: the entry's name first when name is given
    // (a name atom; a reader stores the interned name there). Answers the
    // marker written or read.
    int32_t transfer(ScriptAtom* slot, ScriptAtom* name);
    // One top-level value, then the table cleared when clear is set. A
    // writer answers false (and keeps nothing of the value) when the value
    // is refused or the buffer cannot grow; a buffer that refused a write
    // leaves overflow() set, so that the message is not sent as whole. A
    // reader answers false after an overflow.
    bool writeValue(ScriptAtom* slot, bool clear);
    bool readValue(ScriptAtom* slot, bool clear);
    // One named entry (the shared-object code's single slots).
    bool transferNamedValue(ScriptAtom* name, ScriptAtom* slot, bool clear);
    // Every object of the table leaves it (writers' indexes back to -1).
    void clearReferences();

    // The shared-object bodies. writeDataObject answers whether a variable
    // was written; writeChangedSlots whether an event was. readDataObject
    // reads entries up to the stream position end.
    bool writeDataObject(Qmf0SharedObject& shared, bool clear);
    void readDataObject(Qmf0SharedObject& shared, int32_t end, bool clear);
    virtual bool writeChangedSlots(Qmf0SharedObject& shared, bool clear);

    // The per-marker bodies, after the marker (the name of an entry, in
    // a reader interned into name).
    void transferNumber(ScriptAtom* slot);
    void transferBoolean(ScriptAtom* slot);
    void transferString(ScriptAtom* slot, int32_t marker);
    void transferReference(ScriptAtom* slot);
    void transferDate(ScriptAtom* slot);
    void transferPropertyName(ScriptAtom* name);
    void transferObject(ScriptAtom* slot, int32_t marker);

protected:
    // The current machine's value in a wrapper (kind 39). The base writes
    // undefined (marker 6) for it and reads nothing after a marker 17.
    // Answers the marker written.
    virtual int32_t transferQvmValue(ScriptAtom* slot);
    virtual int32_t transferTypedObject(ScriptAtom* slot);
    virtual int32_t transferXmlDocument(ScriptAtom* slot);

    // Table places that objects written by another encoder of the same
    // message took (a current value written in the older encoding), so
    // that the places of later objects count them too.
    void reservePlaces(size_t count);
    // The object at a table place (null for a place another encoder took
    // or past the table), and a place entered for an object another
    // encoder read (null takes the place only).
    ScriptObject* referenceAt(size_t place) const {
        return place < references_.size() ? references_[place] : nullptr;
    }
    void enterPlace(ScriptObject* object);
    // The table is cut back to count places (a refused value, a cleared
    // table): another encoder of the message forgets its places past it.
    virtual void referencesDropped(size_t /*count*/) {}
    // The writer gives up the current top-level value.
    void refuse() { refused_ = true; }
    bool refused() const { return refused_; }

private:
    int32_t chooseMarker(ScriptAtom value);
    // Enters an object in the table (a writer's index stored in it); false
    // when the writer's table is full.
    bool enterReference(ScriptObject* object);
    void dropReferencesFrom(size_t count);
    void writeObjectBody(ScriptObject* object, int32_t marker);
    void readObjectBody(ScriptObject* object, int32_t marker);
    void writeUtf8(const std::string& text, bool longLength);
    // The shared object's data object, or null.
    ScriptObject* dataObjectOf(Qmf0SharedObject& shared);
    bool finishTopLevel(int32_t start, size_t tableSize, bool clear);
    // The interned name of n bytes of UTF-8 at text (up to a NUL), without
    // a heap copy for ASCII names.
    ScriptAtom internBytes(const uint8_t* text, int32_t n);
    // The name of an array index.
    ScriptAtom indexName(int32_t index);
    // The UTF-8 of a name atom, remembered for the names met again.
    const std::string& nameText(ScriptAtom name);
    // Texts a reader met recently: names and short string values by their
    // bytes, their strings rooted while cached, so that repeated names and
    // labels are decoded once.
    static constexpr int32_t kMaxCachedText = 64;
    static constexpr size_t kCachedTexts = 128;
    struct CachedText {
        std::string bytes;
        bool isName = false;
        ScriptAtom atom = ScriptAtom::undefined();
    };
    CachedText& cachedText(const uint8_t* bytes, int32_t n, bool name);
    void cacheText(CachedText& entry, ScriptAtom atom);
    void forgetCachedTexts();
    // The class and prototype a read object gets from the global "Object",
    // looked up once a stream.
    void giveObjectPrototype(ScriptObject* object);
    // Whether a prototype chain has variables a writer writes (remembered
    // for the last chain met).
    bool chainHasVariables(ScriptObject* prototype);

    RecordStream stream_;
    LegacyPlayer* player_;
    std::vector<ScriptObject*> references_; // counted
    uint8_t strictArrays_;
    int32_t depth_ = 0;
    bool refused_ = false;
    // The text chooseMarker made of the string being written.
    std::string stringText_;
    std::u16string units_;
    CachedText cachedTexts_[kCachedTexts];
    // The names of the first indexes, made on first use.
    static constexpr int32_t kCachedIndexes = 256;
    ScriptAtom indexNames_[kCachedIndexes];
    void* cachedRoots_[kCachedTexts + kCachedIndexes] = {};
    std::unique_ptr<HXgc::GCRoot> cacheRoot_;
    struct NameText {
        const void* name = nullptr;
        std::string text;
    };
    NameText nameTexts_[64];
    ScriptAtom constructorName_ = ScriptAtom::undefined();
    ScriptAtom hiddenConstructorName_ = ScriptAtom::undefined();
    bool objectClassLooked_ = false;
    ScriptObject* objectClass_ = nullptr;
    ScriptObject* objectPrototype_ = nullptr;
    const ScriptObject* lastChain_ = nullptr;
    bool lastChainHasVariables_ = false;
};

} // namespace player
