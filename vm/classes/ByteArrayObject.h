// An instance of the script class ByteArray: a script object embedding a
// ByteArray. Its natives are the typed reads and writes at the cursor (on
// the storage directly), the stream forms of text and byte ranges,
// compression, conversion to text and the atomic operations; indexes
// address single bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/classes/ByteArray.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ByteArrayClass;
class ChannelItem;

class ByteArrayObject : public ScriptObject {
public:
    // The compatibility bit (set for content above level 1) under which
    // "index in byteArray" answers from the length alone.
    static constexpr uint32_t kIndexTestSwitch = 1;

    // A new empty byte array with the class's default object encoding.
    ByteArrayObject(VTable* ivtable, ScriptObject* prototype, ByteArrayClass* cls);
    // Around an existing buffer, not shareable.
    ByteArrayObject(VTable* ivtable, ScriptObject* prototype, ByteArray::Buffer* buffer);
    // A copy of another byte array: shareable storage stays shared.
    ByteArrayObject(VTable* ivtable, ScriptObject* prototype, const ByteArray& other);
    ~ByteArrayObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ByteArray& byteArray() { return byteArray_; }

    // ---- Overridden virtual operations
    uint64_t memorySize() override;
    void visitStorage(HXgc::IMemorySampler* sampler) override;
    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool hasPropertyByName(Atom name) override;
    Atom getPropertyByMultiname(const Multiname& m) override;
    void setPropertyByMultiname(const Multiname& m, Atom value) override;
    bool hasPropertyByMultiname(const Multiname& m) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool hasPropertyByIndex(uint32_t index) override;

    // ---- Natives
    uint32_t get_length() { return byteArray_.getLength(); }
    void set_length(uint32_t value) { byteArray_.setLength(value, true); }
    uint32_t get_position() { return byteArray_.getPosition(); }
    void set_position(uint32_t value) { byteArray_.setPosition(value); }
    uint32_t get_bytesAvailable() { return byteArray_.available(); }
    String* get_endian();
    void set_endian(String* type);
    uint32_t get_objectEncoding() { return byteArray_.objectEncoding; }
    void set_objectEncoding(uint32_t encoding);
    bool get_shareable() { return byteArray_.isShareable(); }
    void set_shareable(bool value) { byteArray_.setShareable(value); }

    bool readBoolean() { return *readable(1) != 0; }
    int32_t readByte() { return int8_t(*readable(1)); }
    uint32_t readUnsignedByte() { return *readable(1); }
    int32_t readShort() { return int16_t(read16()); }
    uint32_t readUnsignedShort() { return read16(); }
    int32_t readInt() { return int32_t(read32()); }
    uint32_t readUnsignedInt() { return read32(); }
    double readFloat();
    double readDouble();
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);

    void writeBoolean(bool value) { *writable(1) = value ? 1 : 0; }
    void writeByte(int32_t value) { *writable(1) = uint8_t(value); }
    void writeShort(int32_t value);
    void writeInt(int32_t value) { write32(uint32_t(value)); }
    void writeUnsignedInt(uint32_t value) { write32(value); }
    void writeFloat(double value);
    void writeDouble(double value);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeMultiByte(String* value, String* charSet);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    // One value in the object encoding, at the cursor.
    Atom readObject() { return byteArray_.readObject(); }
    void writeObject(Atom value) { byteArray_.writeObject(value); }

    // The item that carries this byte array to another worker: its own
    // storage when shareable, else a private copy. The object is registered
    // under the item's storage, so the same storage coming back yields it.
    ChannelItem* makeChannelItem();

    void clear();
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();

private:
    // n bytes at the cursor, which then moves past them: EOFError 2030 when
    // they pass the length.
    const uint8_t* readable(uint32_t n);
    // n writable bytes at the cursor, the length grown first when needed.
    uint8_t* writable(uint32_t n);
    uint32_t read16();
    uint32_t read32();
    void write32(uint32_t v);
    ByteArray::Algorithm algorithmOf(String* name);
    // An index named by an atom or a multiname, when it names one.
    bool indexOf(Atom name, uint32_t* index);
    bool indexOf(const Multiname& m, uint32_t* index);
    void announce();

    // The embedded native part, recorded for memory accounting.
    struct NativePart {
        ByteArray* array = nullptr;
        size_t size = 0;
        bool visitedEarly = false;
    } nativePart_;
    ByteArray byteArray_;
};

} // namespace qvmplus
