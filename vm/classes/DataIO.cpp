#include "vm/classes/DataIO.h"

#include <cstring>
#include <memory>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"
#include "vm/classes/ByteArray.h"
#include "vm/core/QvmCore.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

void DataIOBase::throwEOFError() const {
    toplevel()->raiseEOFError(kEndOfFileEncounteredError);
}
void DataIOBase::throwRangeError() const {
    toplevel()->raiseRangeError(kIndexOutOfBoundsError);
}
void DataIOBase::throwMemoryError() const {
    toplevel()->raiseMemoryError(kOutOfMemoryError);
}

// ---- Input

void DataInput::requireAvailable(uint32_t n) {
    if (available() < n) throwEOFError();
}

bool DataInput::readBoolean() {
    return readUnsignedByte() != 0;
}

uint8_t DataInput::readUnsignedByte() {
    uint8_t v;
    read(&v, 1);
    return v;
}

uint16_t DataInput::readUnsignedShort() {
    uint8_t b[2];
    read(b, 2);
    return isLittleEndian() ? bytes::loadLe16(b) : bytes::loadBe16(b);
}

int32_t DataInput::readInt() {
    return int32_t(readUnsignedInt());
}

uint32_t DataInput::readUnsignedInt() {
    uint8_t b[4];
    read(b, 4);
    return isLittleEndian() ? bytes::loadLe32(b) : bytes::loadBe32(b);
}

float DataInput::readFloat() {
    const uint32_t bits = readUnsignedInt();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double DataInput::readDouble() {
    uint8_t b[8];
    read(b, 8);
    const uint64_t v = isLittleEndian() ? bytes::loadLe64(b) : bytes::loadBe64(b);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

String* DataInput::readUTF() {
    return readUTFBytes(readUnsignedShort());
}

String* DataInput::readUTFBytes(uint32_t n) {
    requireAvailable(n);
    if (n == 0xFFFFFFFFu) throwMemoryError();
    std::unique_ptr<char, void (*)(void*)> buffer(
        static_cast<char*>(HXgc::systemMalloc(size_t(n) + 1, HXgc::kSystemCanFail)), HXgc::systemFree);
    if (!buffer) throwMemoryError();
    char* text = buffer.get();
    read(text, n);
    text[n] = 0;
    if (n > 2 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF) text += 3;
    return toplevel()->core()->stringFromUTF8(text, int32_t(std::strlen(text)));
}

String* DataInput::readMultiByte(uint32_t n, String* charSet) {
    requireAvailable(n);
    Toplevel* t = toplevel();
    const uint32_t codePage = t->codePageFor(charSet);
    if (auto* streams = dynamic_cast<CodePageStreams*>(t)) return streams->readCodePage(*this, n, codePage);
    // No code-page conversion here: the bytes are consumed as no text.
    for (uint8_t scratch[256]; n;) {
        const uint32_t chunk = n < sizeof scratch ? n : uint32_t(sizeof scratch);
        read(scratch, chunk);
        n -= chunk;
    }
    return t->core()->kstr_empty;
}

void DataInput::readBytes(ByteArray& target, uint32_t offset, uint32_t length) {
    if (length == 0) length = available();
    requireAvailable(length);
    const uint64_t end = uint64_t(offset) + length;
    if (end > 0xFFFFFFFFu) throwRangeError();
    if (end >= target.getLength()) target.setLength(uint32_t(end), false);
    if (length) read(target.writableAt(offset), length);
}

// ---- Output

void DataOutput::writeShort(uint16_t v) {
    uint8_t b[2];
    isLittleEndian() ? bytes::storeLe16(b, v) : bytes::storeBe16(b, v);
    write(b, 2);
}

void DataOutput::writeUnsignedInt(uint32_t v) {
    uint8_t b[4];
    isLittleEndian() ? bytes::storeLe32(b, v) : bytes::storeBe32(b, v);
    write(b, 4);
}

void DataOutput::writeFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    writeUnsignedInt(bits);
}

void DataOutput::writeDouble(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    uint8_t b[8];
    isLittleEndian() ? bytes::storeLe64(b, v) : bytes::storeBe64(b, v);
    write(b, 8);
}

void DataOutput::writeUTF(String* s) {
    UTF8StringCopy utf8(s);
    if (utf8.length > 0xFFFF) throwRangeError();
    writeShort(uint16_t(utf8.length));
    write(utf8.bytes, uint32_t(utf8.length));
}

void DataOutput::writeUTFBytes(String* s) {
    UTF8StringCopy utf8(s);
    write(utf8.bytes, uint32_t(utf8.length));
}

void DataOutput::writeMultiByte(String* s, String* charSet) {
    Toplevel* t = toplevel();
    const uint32_t codePage = t->codePageFor(charSet);
    if (auto* streams = dynamic_cast<CodePageStreams*>(t)) streams->writeCodePage(*this, s, codePage);
}

void DataOutput::writeBytes(ByteArray& source, uint32_t offset, uint32_t length) {
    const uint32_t sourceLength = source.getLength();
    if (offset > sourceLength) offset = sourceLength;
    if (length == 0) length = sourceLength - offset;
    if (length > sourceLength - offset) throwRangeError();
    if (length) write(source.bytes() + offset, length);
}

Atom DataInput::readObject() {
    return toplevel()->readObject(objectEncoding, this);
}

void DataOutput::writeObject(Atom value) {
    toplevel()->writeObject(objectEncoding, this, value);
}

} // namespace qvmplus
