// The VM's stream interfaces. A stream implements how many bytes can be read,
// reading n bytes and writing n bytes; the typed reads and writes (numbers in
// the stream's byte order, UTF-8 strings, code-page text, byte ranges) are
// built on those. DataIOBase is the shared virtual base, so a class that is
// both an input and an output has one byte order and one object encoding.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class ByteArray;
class DataInput;
class DataOutput;
class String;
class Toplevel;

// What a Toplevel offers for text in other character sets. The embedder's
// Toplevel implements it beside Toplevel; without it code page 0 reads the
// bytes as no text and writes nothing.
class CodePageStreams {
public:
    virtual ~CodePageStreams() = default;
    // Reads n bytes of input (already checked available) as text in codePage.
    virtual String* readCodePage(DataInput& input, uint32_t n, uint32_t codePage) = 0;
    virtual void writeCodePage(DataOutput& output, String* text, uint32_t codePage) = 0;
};

class DataIOBase {
public:
    static constexpr uint32_t kBigEndian = 0;
    static constexpr uint32_t kLittleEndian = 1;

    virtual ~DataIOBase() = default;
    // The Toplevel that raises the stream's errors and converts its text.
    virtual Toplevel* toplevel() const = 0;

    bool isLittleEndian() const { return endian == kLittleEndian; }

    [[noreturn]] void throwEOFError() const;
    [[noreturn]] void throwRangeError() const;
    [[noreturn]] void throwMemoryError() const;

    uint32_t objectEncoding = 3;
    uint32_t endian = kBigEndian;
};

class DataInput : public virtual DataIOBase {
public:
    // Bytes that can be read now.
    virtual uint32_t available() = 0;
    // Exactly n bytes into dst, or EOFError 2030 when fewer are available.
    virtual void read(void* dst, uint32_t n) = 0;

    void requireAvailable(uint32_t n);

    bool readBoolean();
    uint8_t readUnsignedByte();
    uint16_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    float readFloat();
    double readDouble();
    // A 16-bit length in stream order, then that many bytes of UTF-8.
    String* readUTF();
    // n bytes: a leading byte-order mark (n > 2) is skipped, the text ends at
    // the first zero byte; all n bytes are consumed.
    String* readUTFBytes(uint32_t n);
    String* readMultiByte(uint32_t n, String* charSet);
    // length 0: everything available. The target grows to offset + length.
    void readBytes(ByteArray& target, uint32_t offset, uint32_t length);
    // One value in the stream's object encoding, through its Toplevel.
    Atom readObject();
};

class DataOutput : public virtual DataIOBase {
public:
    // Appends n bytes at the stream's position.
    virtual void write(const void* src, uint32_t n) = 0;

    void writeU8(uint8_t v) { write(&v, 1); }
    void writeBoolean(bool v) { writeU8(v ? 1 : 0); }
    void writeShort(uint16_t v);
    void writeInt(int32_t v) { writeUnsignedInt(uint32_t(v)); }
    void writeUnsignedInt(uint32_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    // RangeError 2006 when the UTF-8 form is longer than 65535 bytes.
    void writeUTF(String* s);
    void writeUTFBytes(String* s);
    void writeMultiByte(String* s, String* charSet);
    // The offset is clamped to the source's length; length 0 means the rest.
    void writeBytes(ByteArray& source, uint32_t offset, uint32_t length);
    // One value in the stream's object encoding, through its Toplevel.
    void writeObject(Atom value);
};

} // namespace qvmplus
