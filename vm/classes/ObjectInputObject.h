// The script view of an object-encoding reader that externalizable classes
// read their bodies through: the typed reads and readObject consume the
// stream being decoded and share its reference tables. A view is bound only
// while the reader's readExternal call runs; afterwards (and for a view made
// by script) every member raises 2037, so a kept view never reaches a
// reader that is gone.
#pragma once

#include <cstdint>

#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ByteArrayObject;
class QvmPlusObjectInput;

class ObjectInputClass : public ClassClosure {
public:
    explicit ObjectInputClass(VTable* cvtable);
    static ScriptObject* createInstance(ClassClosure* cls);
};

class ObjectInputObject : public ScriptObject, public DataReadNatives<ObjectInputObject> {
public:
    ObjectInputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    void bind(QvmPlusObjectInput* reader) { reader_ = reader; }
    QvmPlusObjectInput* reader() const { return reader_; }

    // ---- Natives
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    uint32_t get_bytesAvailable();
    // The reader's own object read (in place of the common one).
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);

private:
    friend class DataReadNatives<ObjectInputObject>;
    QvmPlusObjectInput& dataReader() { return r(); }
    QvmPlusObjectInput& r();
    QvmPlusObjectInput* reader_ = nullptr;
};
extern template class DataReadNatives<ObjectInputObject>;

} // namespace qvmplus
