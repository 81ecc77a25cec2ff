// The reader of the binary object encoding: one value at a time from its own
// byte source, with string, object and traits tables that last for the
// reader's life. Input is untrusted: nothing is reserved beyond the bytes
// still available, every reference index is checked, and nesting is
// bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vm/classes/DataIO.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class ClassClosure;
class QvmCore;
class ScriptObject;

// The reader's tables, kept apart from the stream interfaces.
class ObjectInput : public DataInput {
public:
    ~ObjectInput() override;

protected:
    struct TraitsRecord {
        String* alias = nullptr;
        bool dynamic = false;
        bool externalizable = false;
        ClassClosure* cls = nullptr;
        std::vector<String*> sealed;
    };
    ObjectInput();
    void initTables(Toplevel* toplevel);

    // The strings and objects, held by managed lists the collector sees.
    struct Tables;
    std::unique_ptr<Tables> tables_;
    std::vector<TraitsRecord> traits_;
};

class QvmPlusObjectInput : public ObjectInput {
public:
    // Values nested deeper than this raise the stack-overflow error 1023;
    // the writer refuses the same depth, so what it writes can be read.
    static constexpr uint32_t kMaxDepth = 1024;

    explicit QvmPlusObjectInput(Toplevel* toplevel, const ObjectEncodingTypes& types = {});
    ~QvmPlusObjectInput() override;

    Atom readAtom();
    String* readString();
    uint32_t readU29();
    // Offered every marker right after it is read; answering true makes
    // *value the result.
    virtual bool readAtomHook(uint8_t marker, Atom* value) {
        (void)marker;
        (void)value;
        return false;
    }

    const ObjectEncodingTypes& types() const { return types_; }

protected:
    // The header of markers 7 to 17: the referenced object (answering true)
    // or the inline bits.
    bool readReference(Atom* ref, uint32_t* bits);
    uint32_t enterObject(Atom o);

private:
    QvmCore* core() const;
    Atom readValue(uint8_t marker);
    Atom readObjectBody(uint32_t header);
    Atom readArrayBody(uint32_t count);
    Atom readDictionaryBody(uint32_t count);
    // Markers 13 to 15: count elements of 4 or 8 bytes after the fixed byte.
    Atom readNumericVectorBody(uint8_t marker, uint32_t count);
    // Marker 16: the fixed byte, the element type's alias, count values.
    Atom readObjectVectorBody(uint32_t count);
    // An externalizable object's body, read by its readExternal.
    void readExternal(ScriptObject* o);
    // A property set while reading: its error is logged and reading goes on.
    void setPropertyLogged(ScriptObject* o, String* name, Atom value);
    // What may still be reserved for n elements of at least minBytes each.
    uint32_t reservable(uint32_t n, uint32_t minBytes);

    ObjectEncodingTypes types_;
    Toplevel* toplevel_;
    uint32_t depth_ = 0;
};

} // namespace qvmplus
