// The script view of an object-encoding writer that externalizable classes
// write their bodies through: the typed writes and writeObject go to the
// stream being encoded and share its reference tables; a change of byte
// order applies to everything the writer writes afterwards. Bound only
// while the writer's writeExternal call runs; unbound, every member raises
// 2037.
#pragma once

#include <cstdint>

#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ByteArrayObject;
class QvmPlusObjectOutput;

class ObjectOutputClass : public ClassClosure {
public:
    explicit ObjectOutputClass(VTable* cvtable);
    static ScriptObject* createInstance(ClassClosure* cls);
};

class ObjectOutputObject : public ScriptObject, public DataWriteNatives<ObjectOutputObject> {
public:
    ObjectOutputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    void bind(QvmPlusObjectOutput* writer) { writer_ = writer; }
    QvmPlusObjectOutput* writer() const { return writer_; }

    // ---- Natives
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);

private:
    friend class DataWriteNatives<ObjectOutputObject>;
    QvmPlusObjectOutput& dataWriter() { return w(); }
    QvmPlusObjectOutput& w();
    QvmPlusObjectOutput* writer_ = nullptr;
};
extern template class DataWriteNatives<ObjectOutputObject>;

} // namespace qvmplus
