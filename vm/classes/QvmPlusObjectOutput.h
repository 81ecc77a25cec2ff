// The writer of the binary object encoding: one value at a time to its own
// byte sink, with string, traits and object reference tables that last for
// the writer's life, so later values may refer back to earlier ones.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bytes/ByteOrder.h"
#include "vm/classes/DataIO.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class DictionaryObject;
class VectorBaseObject;
class QvmCore;
class ScriptObject;

// The writer's reference tables, kept apart from the stream interfaces.
class ObjectOutput : public DataOutput {
public:
    ~ObjectOutput() override;

protected:
    // One record per class written.
    struct TraitsRecord {
        Traits* traits = nullptr;
        String* alias = nullptr;
        bool dynamic = false;
        bool externalizable = false;
        std::vector<String*> sealed;
    };
    ObjectOutput() = default;

    std::vector<TraitsRecord> traitsRecords_;
    std::unordered_map<Atom, uint32_t> strings_;
    std::unordered_map<const Traits*, uint32_t> traits_;
    std::unordered_map<Atom, uint32_t> objects_;
    // Keeps the table keys alive while the writer exists: a collected key's
    // address could otherwise come back as a different value.
    struct KeepAlive;
    std::unique_ptr<KeepAlive> keep_;
};

class QvmPlusObjectOutput : public ObjectOutput {
public:
    explicit QvmPlusObjectOutput(Toplevel* toplevel, const ObjectEncodingTypes& types = {});
    ~QvmPlusObjectOutput() override;

    // Values nested deeper than this raise the stack-overflow error 1023.
    static constexpr uint32_t kMaxDepth = 1024;

    // Writes one value.
    void writeAtom(Atom value);
    // A name and a value of an object's dynamic part: TypeError 2007 for a
    // null name; nothing for the empty name, which would end the list.
    virtual void writeDynamicProperty(String* name, Atom value);
    // Offered every value first; answering true means it was written.
    virtual bool writeAtomHook(Atom value) {
        (void)value;
        return false;
    }

    void writeString(String* s);
    void writeU29(uint32_t v);

    // The sealed members an object of type t writes, in the order written:
    // public variables and read-write accessors, the class's own first,
    // none marked "Transient".
    static void serializableMembers(QvmCore* core, Traits* t, std::vector<String*>* names);

    const ObjectEncodingTypes& types() const { return types_; }

protected:
    QvmCore* core() const;
    // Enters o in the object table and answers false, or writes the
    // reference to it and answers true.
    bool writeReference(Atom o);
    // An object's traits, sealed members and dynamic members, after its
    // marker and the reference test.
    void writePlainObject(ScriptObject* o);
    void writeBytes(const void* p, uint32_t n) { write(p, n); }

private:
    void writeObjectValue(ScriptObject* o);
    void writeArray(ScriptObject* a);
    void writeDictionary(DictionaryObject* d);
    // Markers 13 to 16, after the marker and the reference test.
    void writeVector(VectorBaseObject* v);
    // n words of get(i) in the writer's byte order, in blocks rather than
    // one sink call per element.
    template <class Word, class Get>
    void writeWords(uint32_t n, Get get) {
        constexpr int kWidth = int(sizeof(Word));
        uint8_t block[512 * kWidth];
        const bool little = isLittleEndian();
        for (uint32_t i = 0; i < n;) {
            const uint32_t m = n - i < 512 ? n - i : 512;
            for (uint32_t k = 0; k < m; ++k) {
                const Word w = get(i + k);
                uint8_t* at = block + size_t(k) * kWidth;
                little ? bytes::storeLe(at, w, kWidth) : bytes::storeBe(at, w, kWidth);
            }
            writeBytes(block, m * uint32_t(kWidth));
            i += m;
        }
    }
    // An externalizable object's body, written by its writeExternal.
    void writeExternal(ScriptObject* o);
    // The dynamic members, chosen by the ObjectEncoding's writer.
    void writeDynamicPropertiesThrough(ScriptObject* custom, ScriptObject* o);
    // argv[0] is set to the receiver.
    Atom callPublicMethod(ScriptObject* receiver, const char* name, int32_t argc, Atom* argv);
    const TraitsRecord& recordFor(Traits* t, uint32_t* index, bool* isNew);
    bool isFunction(Atom v) const;

    ObjectEncodingTypes types_;
    Toplevel* toplevel_;
    uint32_t depth_ = 0;
};

} // namespace qvmplus
