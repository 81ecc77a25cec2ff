#include "api/services/ProcessPipeObjects.h"

#include <cstring>

#include "api/services/NativeProcessObject.h"
#include "bytes/ByteOrder.h"
#include "gc/GC.h"
#include "player/foundation/PlatformProcessInterface.h"
#include "player/foundation/ProcessRingBuffer.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kNotRunningError = 3212;

String* endianName(QvmCore* core, uint32_t endian) {
    return endian == DataIOBase::kLittleEndian ? core->kstr_littleEndian : core->kstr_bigEndian;
}

// The endian named by type: 2007 for null, 2008 ("type") for another name.
uint32_t endianOf(Toplevel* toplevel, String* type) {
    if (!type) toplevel->raiseNullArgumentError("endian");
    QvmCore* core = toplevel->core();
    if (String::equals(type, core->kstr_bigEndian)) return DataIOBase::kBigEndian;
    if (String::equals(type, core->kstr_littleEndian)) return DataIOBase::kLittleEndian;
    toplevel->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
}

uint32_t encodingOf(Toplevel* toplevel, uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "objectEncoding");
    return encoding;
}

} // namespace

// ---- InboundPipe

InboundPipeObject::InboundPipeObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate), buffer_(std::make_unique<player::ProcessRingBuffer>(kCapacity)) {}

InboundPipeObject::~InboundPipeObject() = default;

ScriptObject* InboundPipeObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(InboundPipeObject)))
        InboundPipeObject(cls->ivtable(), cls->prototype());
}

uint32_t InboundPipeObject::Input::available() {
    return uint32_t(owner_->buffer_->count());
}

void InboundPipeObject::Input::read(void* dst, uint32_t n) {
    if (n == 0) return;
    // Too few bytes: 2030, and nothing is taken.
    if (owner_->buffer_->count() < n) throwEOFError();
    owner_->buffer_->read(static_cast<uint8_t*>(dst), n);
}

DataInput& InboundPipeObject::readable() {
    if (buffer_->count() == 0 && !(process_ && process_->isRunning()))
        toplevel()->raiseIllegalOperationError(kNotRunningError);
    return input_;
}

void InboundPipeObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    readable().readBytes(bytes->byteArray(), offset, length);
}

String* InboundPipeObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return readable().readMultiByte(length, charSet);
}

String* InboundPipeObject::readUTF() {
    DataInput& input = readable();
    // The length and its text are taken together or not at all.
    uint8_t prefix[2];
    if (buffer_->peek(prefix, 2) == 2) {
        const uint32_t length = input.isLittleEndian() ? bytes::loadLe16(prefix) : bytes::loadBe16(prefix);
        if (buffer_->count() < 2 + length) input.throwEOFError();
    }
    return input.readUTF();
}

uint32_t InboundPipeObject::get_bytesAvailable() {
    return uint32_t(buffer_->count());
}

void InboundPipeObject::set_objectEncoding(uint32_t encoding) {
    input_.objectEncoding = encodingOf(toplevel(), encoding);
}

String* InboundPipeObject::get_endian() {
    return endianName(core(), input_.endian);
}

void InboundPipeObject::set_endian(String* type) {
    input_.endian = endianOf(toplevel(), type);
}

// ---- OutboundPipe

OutboundPipeObject::~OutboundPipeObject() = default;

ScriptObject* OutboundPipeObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(OutboundPipeObject)))
        OutboundPipeObject(cls->ivtable(), cls->prototype());
}

bool OutboundPipeObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) owner_.trace(gc);
    return more;
}

void OutboundPipeObject::attach(NativeProcessObject* owner) {
    owner_ = owner;
}

void OutboundPipeObject::Output::write(const void* src, uint32_t n) {
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (buffering) {
        spool.insert(spool.end(), bytes, bytes + n);
        return;
    }
    if (NativeProcessObject* owner = owner_->owner_.get()) owner->writeInput(bytes, n);
}

DataOutput& OutboundPipeObject::writable() {
    NativeProcessObject* owner = owner_.get();
    if (!owner || !owner->get_running()) toplevel()->raiseIllegalOperationError(kNotRunningError);
    return output_;
}

template <typename Body>
void OutboundPipeObject::buffered(Body body) {
    output_.buffering = true;
    output_.spool.clear();
    try {
        body();
    } catch (...) {
        // The encoding failed: nothing of it is sent.
        output_.buffering = false;
        output_.spool.clear();
        throw;
    }
    output_.buffering = false;
    std::vector<uint8_t> bytes;
    bytes.swap(output_.spool);
    output_.write(bytes.data(), uint32_t(bytes.size()));
}

void OutboundPipeObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    writable().writeBytes(bytes->byteArray(), offset, length);
}

void OutboundPipeObject::writeMultiByte(String* value, String* charSet) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    writable().writeMultiByte(value, charSet);
}

void OutboundPipeObject::writeUTF(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    DataOutput& output = writable();
    buffered([&] { output.writeUTF(value); });
}

void OutboundPipeObject::writeUTFBytes(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    writable().writeUTFBytes(value);
}

void OutboundPipeObject::writeObject(Atom value) {
    // No running check: a process that went reports "standardInputIoError".
    buffered([&] { output_.writeObject(value); });
}

void OutboundPipeObject::set_objectEncoding(uint32_t encoding) {
    output_.objectEncoding = encodingOf(toplevel(), encoding);
}

String* OutboundPipeObject::get_endian() {
    return endianName(core(), output_.endian);
}

void OutboundPipeObject::set_endian(String* type) {
    output_.endian = endianOf(toplevel(), type);
}

template class DataReadNatives<InboundPipeObject>;
template class DataWriteNatives<OutboundPipeObject>;

} // namespace qvmplus
