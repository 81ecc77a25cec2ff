// The typed reads and writes a script data stream's class declares as natives
// (booleans, bytes, shorts, ints, floats, doubles, UTF-8 text, objects),
// written once for every class that forwards them to a DataInput or
// DataOutput of its own. A class derives from DataReadNatives<Self> and names
// the stream in `dataReader()` (DataWriteNatives<Self>: `dataWriter()`),
// which raises the class's own error when the object cannot be read or
// written. The reads and writes that check their arguments (bytes, code-page
// text, strings) stay the class's own; a class whose read differs declares
// its own, which hides the common one. The members are defined in
// DataIONativesImpl.h, which the class's source includes and instantiates
// where the stream's type is complete.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class String;

template <class Self>
class DataReadNatives {
public:
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    Atom readObject();

private:
    Self& self() { return *static_cast<Self*>(this); }
};

template <class Self>
class DataWriteNatives {
public:
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);

private:
    Self& self() { return *static_cast<Self*>(this); }
};

} // namespace qvmplus
