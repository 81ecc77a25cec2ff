#include "vm/classes/ByteArrayObject.h"

#include <cstring>
#include <vector>

#include "bytes/ByteOrder.h"
#include "gc/GC-inline.h"
#include "gc/IMemorySampler.h"
#include "vm/classes/ByteArrayClass.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

// ---- Construction

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* prototype, ByteArrayClass* cls)
    : ScriptObject(ivtable, prototype), byteArray_(ivtable->toplevel()) {
    if (cls) byteArray_.objectEncoding = cls->get_defaultObjectEncoding();
    announce();
}

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* prototype, ByteArray::Buffer* buffer)
    : ScriptObject(ivtable, prototype), byteArray_(ivtable->toplevel(), buffer, false) {
    announce();
}

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* prototype, const ByteArray& other)
    : ScriptObject(ivtable, prototype), byteArray_(ivtable->toplevel(), other) {
    announce();
}

void ByteArrayObject::announce() {
    byteArray_.setContainer(this);
    nativePart_.array = &byteArray_;
    nativePart_.size = sizeof(ByteArray);
    toplevel()->byteArrayCreated(this);
}

ByteArrayObject::~ByteArrayObject() {
    nativePart_ = NativePart{};
}

bool ByteArrayObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0 && byteArray_.owner()) gc->tracePointer(byteArray_.owner());
    return more;
}

uint64_t ByteArrayObject::memorySize() {
    return ScriptObject::memorySize() + byteArray_.bytesOwned();
}

void ByteArrayObject::visitStorage(HXgc::IMemorySampler* sampler) {
    ScriptObject::visitStorage(sampler);
    if (sampler) sampler->storageChanged(&byteArray_);
}

// ---- Indexed access

bool ByteArrayObject::indexOf(Atom name, uint32_t* index) {
    if (atomIsIntptr(name)) {
        const int32_t v = atomGetInt(name);
        if (v < 0) return false;
        *index = uint32_t(v);
        return true;
    }
    if (atomIsString(name) && !atomIsNull(name))
        return static_cast<String*>(atomPtr(name))->toArrayIndex(*index);
    return false;
}

bool ByteArrayObject::indexOf(const Multiname& m, uint32_t* index) {
    if (m.isAttribute() || m.isRuntimeName() || !m.getName()) return false;
    bool isPublic = false;
    for (int32_t i = 0; i < m.namespaceCount() && !isPublic; ++i)
        isPublic = m.namespaceAt(i) && m.namespaceAt(i)->isPublicNamespace();
    return isPublic && m.getName()->toArrayIndex(*index);
}

Atom ByteArrayObject::getPropertyByIndex(uint32_t index) {
    if (index < byteArray_.getLength()) return intToAtom(byteArray_.bytes()[index]);
    return undefinedAtom;
}

void ByteArrayObject::setPropertyByIndex(uint32_t index, Atom value) {
    // Converted before the store: the conversion may run script code.
    const int32_t v = core()->atomToInt32(value);
    *byteArray_.writableAt(index) = uint8_t(v);
}

bool ByteArrayObject::hasPropertyByIndex(uint32_t index) {
    return index < byteArray_.getLength();
}

Atom ByteArrayObject::getPropertyByName(Atom name) {
    uint32_t i;
    if (indexOf(name, &i)) return getPropertyByIndex(i);
    return ScriptObject::getPropertyByName(name);
}

void ByteArrayObject::setPropertyByName(Atom name, Atom value) {
    uint32_t i;
    if (indexOf(name, &i)) return setPropertyByIndex(i, value);
    ScriptObject::setPropertyByName(name, value);
}

bool ByteArrayObject::hasPropertyByName(Atom name) {
    uint32_t i;
    if (!indexOf(name, &i)) return ScriptObject::hasPropertyByName(name);
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    if (flags && flags->isSet(kIndexTestSwitch)) return hasPropertyByIndex(i);
    // Older content: an own property of that name, else whether reading the
    // index gives a byte.
    return ScriptObject::hasPropertyByName(name) || getPropertyByIndex(i) != undefinedAtom;
}

Atom ByteArrayObject::getPropertyByMultiname(const Multiname& m) {
    uint32_t i;
    if (indexOf(m, &i)) return getPropertyByIndex(i);
    return ScriptObject::getPropertyByMultiname(m);
}

void ByteArrayObject::setPropertyByMultiname(const Multiname& m, Atom value) {
    uint32_t i;
    if (indexOf(m, &i)) return setPropertyByIndex(i, value);
    ScriptObject::setPropertyByMultiname(m, value);
}

bool ByteArrayObject::hasPropertyByMultiname(const Multiname& m) {
    uint32_t i;
    if (indexOf(m, &i)) return hasPropertyByIndex(i);
    return ScriptObject::hasPropertyByMultiname(m);
}

// ---- Properties

String* ByteArrayObject::get_endian() {
    return byteArray_.isLittleEndian() ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}

void ByteArrayObject::set_endian(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        byteArray_.endian = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        byteArray_.endian = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "type");
}

void ByteArrayObject::set_objectEncoding(uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "objectEncoding");
    byteArray_.objectEncoding = encoding;
}

// ---- Typed reads and writes on the storage

const uint8_t* ByteArrayObject::readable(uint32_t n) {
    const uint32_t position = byteArray_.getPosition();
    if (uint64_t(position) + n > byteArray_.getLength()) byteArray_.throwEOFError();
    byteArray_.setPosition(position + n);
    return byteArray_.bytes() + position;
}

uint8_t* ByteArrayObject::writable(uint32_t n) {
    const uint32_t position = byteArray_.getPosition();
    const uint64_t end = uint64_t(position) + n;
    if (end > 0xFFFFFFFFu) byteArray_.throwMemoryError();
    if (end > byteArray_.getLength()) byteArray_.setLength(uint32_t(end), false);
    uint8_t* p = byteArray_.writableAt(position);
    byteArray_.setPosition(uint32_t(end));
    return p;
}

uint32_t ByteArrayObject::read16() {
    const uint8_t* p = readable(2);
    return byteArray_.isLittleEndian() ? bytes::loadLe16(p) : bytes::loadBe16(p);
}

uint32_t ByteArrayObject::read32() {
    const uint8_t* p = readable(4);
    return byteArray_.isLittleEndian() ? bytes::loadLe32(p) : bytes::loadBe32(p);
}

double ByteArrayObject::readFloat() {
    const uint32_t bits = read32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double ByteArrayObject::readDouble() {
    const uint8_t* p = readable(8);
    const uint64_t v = byteArray_.isLittleEndian() ? bytes::loadLe64(p) : bytes::loadBe64(p);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void ByteArrayObject::writeShort(int32_t value) {
    const uint16_t v = uint16_t(value);
    uint8_t* p = writable(2);
    byteArray_.isLittleEndian() ? bytes::storeLe16(p, v) : bytes::storeBe16(p, v);
}

void ByteArrayObject::write32(uint32_t v) {
    uint8_t* p = writable(4);
    byteArray_.isLittleEndian() ? bytes::storeLe32(p, v) : bytes::storeBe32(p, v);
}

void ByteArrayObject::writeFloat(double value) {
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    write32(bits);
}

void ByteArrayObject::writeDouble(double value) {
    uint64_t v;
    std::memcpy(&v, &value, 8);
    uint8_t* p = writable(8);
    byteArray_.isLittleEndian() ? bytes::storeLe64(p, v) : bytes::storeBe64(p, v);
}

// ---- Stream forms

String* ByteArrayObject::readUTF() {
    return byteArray_.readUTF();
}

String* ByteArrayObject::readUTFBytes(uint32_t length) {
    return byteArray_.readUTFBytes(length);
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return byteArray_.readMultiByte(length, charSet);
}

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    if (length == 0) length = byteArray_.available();
    byteArray_.readBytes(bytes->byteArray_, offset, length);
}

void ByteArrayObject::writeUTF(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    byteArray_.writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    byteArray_.writeUTFBytes(value);
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    byteArray_.writeMultiByte(value, charSet);
}

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    // Unsigned on purpose: an offset past the source's end leaves a length no
    // range can hold, which the stream refuses.
    if (length == 0) length = bytes->byteArray_.getLength() - offset;
    byteArray_.writeBytes(bytes->byteArray_, offset, length);
}

// ---- Whole-array operations

void ByteArrayObject::clear() {
    byteArray_.clear();
    byteArray_.setPosition(0);
}

int32_t ByteArrayObject::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue,
                                                   int32_t newValue) {
    return byteArray_.compareAndSwapIntAt(uint32_t(byteIndex), expectedValue, newValue);
}

int32_t ByteArrayObject::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength) {
    return int32_t(byteArray_.compareAndSwapLength(uint32_t(expectedLength), uint32_t(newLength)));
}

ByteArray::Algorithm ByteArrayObject::algorithmOf(String* name) {
    if (!name) toplevel()->raiseNullArgumentError("algorithm");
    if (name->matchesLatin1("zlib", 4)) return ByteArray::kZlib;
    if (name->matchesLatin1("deflate", 7)) return ByteArray::kDeflate;
    if (name->matchesLatin1("lzma", 4)) return ByteArray::kLzma;
    toplevel()->raiseIOError(kDecompressionError);
}

void ByteArrayObject::_compress(String* algorithm) {
    byteArray_.compress(algorithmOf(algorithm));
}

void ByteArrayObject::_uncompress(String* algorithm) {
    byteArray_.uncompress(algorithmOf(algorithm));
}

String* ByteArrayObject::_toString() {
    QvmCore* c = core();
    const uint32_t len = byteArray_.getLength();
    const uint8_t* p = byteArray_.bytes();
    if (len > 2) {
        const bool le = p[0] == 0xFF && p[1] == 0xFE;
        const bool be = p[0] == 0xFE && p[1] == 0xFF;
        if (le || be) {
            const uint32_t units = (len - 2) / 2;
            std::vector<char16_t> text(units);
            std::memcpy(text.data(), p + 2, size_t(units) * 2);
            return c->stringFromUTF16ByteOrder(le, text.data(), int32_t(units));
        }
        if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            return c->stringFromUTF8(reinterpret_cast<const char*>(p + 3), int32_t(len - 3));
    }
    if (len == 0) return c->kstr_empty;
    std::vector<char> terminated(p, p + len);
    if (terminated.back() != 0) terminated.push_back(0);
    if (String* s = toplevel()->decodeSystemCodePage(terminated.data())) return s;
    return c->stringFromUTF8(reinterpret_cast<const char*>(p), int32_t(len));
}

} // namespace qvmplus
