// Script values to and from the telemetry codec's values: a custom metric's
// value and a command's result go out, a command's parameters come in.
//
// One ScriptValueMap serves a whole top-level conversion: every value made
// from a script object is entered under the object, so shared references
// and cycles stay shared (the writer then sends references). Objects other
// than the VM's special kinds are not copied: a ScriptObjectValue reads
// their members while the writer writes them, through the same map, so the
// map outlives the write. Clearing the map ends the conversion: the values
// it made are emptied and released.
//
// Nesting is bounded both ways: values deeper than kMaxNesting levels go
// out as null, and come in as null, so the stream never holds more levels
// than the session's reader takes and no script value recurses without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gc/GCRoot.h"
#include "player/foundation/HashTable.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfValue.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"

namespace player {
class TelemetryQmfWriter;
}

namespace qvmplus {

class ClassClosure;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class ScriptValueMap {
public:
    // Levels of composite values a conversion goes down before it writes
    // null (the record around a value takes levels of its own).
    static constexpr uint32_t kMaxNesting = 200;

    // contentVersion: the root content's, which decides how a Dictionary
    // travels (above 9 as a dictionary, else as a plain object).
    ScriptValueMap(Toplevel* toplevel, uint32_t contentVersion);
    ~ScriptValueMap();
    ScriptValueMap(const ScriptValueMap&) = delete;
    ScriptValueMap& operator=(const ScriptValueMap&) = delete;

    Toplevel* toplevel() const { return toplevel_; }
    uint32_t contentVersion() const { return contentVersion_; }
    // The value made for the object, retained into out; false when none.
    bool find(Atom object, player::QmfValue* out) const;
    // Enters the container made for the object (the map takes a reference
    // and keeps the object alive).
    void enter(Atom object, player::QmfCounted* container);
    // Keeps an atom alive for the map's life.
    void keepAlive(Atom value) { keep_.keys.add(value); }
    // Ends the conversion: every value made is emptied and released.
    void clear();

    // The nesting of the value being converted.
    uint32_t depth() const { return depth_; }
    struct Level {
        explicit Level(ScriptValueMap* map) : map(map) { ++map->depth_; }
        ~Level() { --map->depth_; }
        ScriptValueMap* map;
    };

    // The player classes whose instances convert specially (null when the
    // globals have none).
    Traits* movieClipTraits() const { return movieClip_; }
    Traits* xmlDocumentTraits() const { return xmlDocument_; }

private:
    class Table : public player::HashTable {
    public:
        Table() : HashTable(kDefaultBuckets) {}
        ~Table() override { release(); }

    protected:
        void onRemove(uintptr_t key, uintptr_t value) override;
    };
    struct KeepAlive {
        explicit KeepAlive(HXgc::GC* gc) : keys(gc, 16), root(gc, &keys, uint32_t(sizeof keys)) {}
        ~KeepAlive() { keys.destroy(); }
        AtomList keys;
        HXgc::GCRoot root;
    };

    Toplevel* toplevel_;
    uint32_t contentVersion_;
    Table table_;
    KeepAlive keep_;
    uint32_t depth_ = 0;
    Traits* movieClip_ = nullptr;
    Traits* xmlDocument_ = nullptr;
};

// The traits of a script object as the codec sees them: the class name (the
// class's alias, or empty for an unaliased class), the serialisable sealed
// members of the aliased class (or of the object's own class) and whether
// it is dynamic. Transient: every object writes its traits inline.
class ScriptTraitsValue : public player::QmfTraits {
public:
    ScriptTraitsValue(Toplevel* toplevel, ScriptObject* object);
    ~ScriptTraitsValue() override;

    const char* className() const override { return className_; }
    uint32_t memberCount() const override { return uint32_t(members_.size()); }
    const char* memberName(uint32_t index) const override {
        return index < members_.size() ? members_[index] : nullptr;
    }
    bool isDynamic() const override { return dynamic_; }
    bool transient() const override { return true; }

private:
    char* className_;
    std::vector<char*> members_;
    bool dynamic_ = false;
};

// Walks the enumerable dynamic properties of an object from an enumeration
// index on, skipping empty names and Function values (whose values are
// never converted): each accepted name as a NUL-terminated UTF-8 copy, and
// on request that property's value converted and written. At the end the
// walk starts again from its start index.
class TelemetryPropertyIterator {
public:
    // The largest name copy, its NUL included: longer names are cut.
    static constexpr size_t kMaxNameCopy = 268435455;
    // The size of the copy (NUL included) of a name of byteLength bytes.
    static size_t nameCopySize(size_t byteLength) {
        return byteLength + 1 >= (size_t(1) << 28) ? kMaxNameCopy : byteLength + 1;
    }

    // object must outlive the iterator; map is the running conversion's.
    TelemetryPropertyIterator(ScriptObject* object, int32_t startIndex, ScriptValueMap* map)
        : object_(object), index_(startIndex), startIndex_(startIndex), map_(map) {}
    ~TelemetryPropertyIterator();
    TelemetryPropertyIterator(const TelemetryPropertyIterator&) = delete;
    TelemetryPropertyIterator& operator=(const TelemetryPropertyIterator&) = delete;

    // The next accepted name, or null at the end. The name stays valid
    // until the next name is handed out or the iterator goes.
    const char* nextName();
    // The value of the name handed out last, and it converted and written.
    Atom value() const;
    void writeValue(player::TelemetryQmfWriter& writer) const;
    int32_t index() const { return index_; }

private:
    char* name_ = nullptr;
    ScriptObject* object_;
    int32_t index_;
    int32_t startIndex_;
    ScriptValueMap* map_;
};

// A live script object written as an object value (kind 10): its sealed
// members read by name, its dynamic members as they enumerate (or as the
// ObjectEncoding's dynamic-property writer writes them), each converted
// with the shared map as it is written.
class ScriptObjectValue : public player::QmfObject {
public:
    // traits null: made from the object and owned.
    ScriptObjectValue(ScriptObject* object, ScriptTraitsValue* traits, ScriptValueMap* map);
    ~ScriptObjectValue() override;

    const player::QmfTraits* getTraits() const override { return traits_; }
    void writeMembers(player::TelemetryQmfWriter& writer) const override;
    const char* nextDynamicName() const override;
    void writeDynamicValue(player::TelemetryQmfWriter& writer) const override;

private:
    // The object whose dynamic properties are written: the object itself,
    // or the holder the dynamic-property writer filled.
    ScriptObject* dynamicSource() const;

    ScriptObject* object_;
    ScriptTraitsValue* traits_;
    bool ownsTraits_;
    ScriptValueMap* map_;
    // The walk over the dynamic members, made at the first request.
    mutable std::unique_ptr<TelemetryPropertyIterator> dynamic_;
};

// One value: a new value the caller deletes.
player::QmfValue* toTelemetryValue(ScriptValueMap& map, Atom value);
// Converts and writes one value, then deletes the converted value.
void writeScriptValue(player::TelemetryQmfWriter& writer, ScriptValueMap& map, Atom value);

// Objects made for values of the codec, by value, so that cycles come back
// as cycles; the made objects stay alive while the map lives.
class ScriptReverseMap {
public:
    explicit ScriptReverseMap(Toplevel* toplevel);
    bool find(const player::QmfCounted* value, Atom* out) const;
    void enter(const player::QmfCounted* value, Atom made);
    uint32_t depth = 0;

private:
    struct KeepAlive {
        explicit KeepAlive(HXgc::GC* gc) : atoms(gc, 16), root(gc, &atoms, uint32_t(sizeof atoms)) {}
        ~KeepAlive() { atoms.destroy(); }
        AtomList atoms;
        HXgc::GCRoot root;
    };
    std::unordered_map<const player::QmfCounted*, Atom> made_;
    KeepAlive keep_;
};

// A codec value as a script value made in the toplevel's globals: class
// aliases resolve in those globals only, and every member store runs in a
// catch-all frame (a failing store is skipped). map null: one for this call.
Atom toScriptValue(const player::QmfValue& value, Toplevel* toplevel, ScriptReverseMap* map = nullptr);

} // namespace qvmplus
