#include "vm/core/StringBuffer.h"

#include <cstring>

#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;

StringBuffer::StringOutputStream::~StringOutputStream() {
    root_.reset();
    if (buffer) gc->free(buffer);
    gc = nullptr;
    buffer = nullptr;
    length = 0;
}

void StringBuffer::StringOutputStream::write(const char* text) {
    writeN(text, size_t(checkedStrlen(text)));
}

void StringBuffer::StringOutputStream::writeN(const char* bytes, size_t count) {
    writeBytes(bytes, count);
}

void StringBuffer::StringOutputStream::writeBytes(const char* bytes, size_t count) {
    if (count > 0x7FFFFFFF - size_t(length)) HXgc::GC::abortObjectTooLarge();
    grow(length + uint32_t(count));
    if (count) std::memcpy(buffer + length, bytes, count);
    length += uint32_t(count);
    buffer[length] = 0;
}

void StringBuffer::StringOutputStream::grow(uint32_t request) {
    uint64_t needed = uint64_t(length) + request;
    if (buffer && needed < HXgc::GCBlockHeader::of(buffer)->size) return;
    uint64_t size = needed * 2 + 2;
    if (size > 0xFFFFFFFFull) HXgc::GC::abortObjectTooLarge();
    auto* grown = static_cast<char*>(gc->allocate(uint32_t(size), 0));
    if (buffer) {
        std::memcpy(grown, buffer, length);
        gc->free(buffer);
    }
    // Inside a managed object the store goes through the barrier with that
    // object as the container; elsewhere it is a plain store, and the buffer
    // field becomes a root.
    if (gc->pageType(this) != HXgc::kPageNone)
        if (const void* container = gc->findObjectStart(this)) {
            gc->barrierStore(container, &buffer, grown);
            return;
        }
    buffer = grown;
    if (!root_) root_.emplace(gc, &buffer, uint32_t(sizeof(buffer)));
}

StringBuffer::StringBuffer(QvmCore* core) : out_(core->gc()) {
    stream = &out_;
    this->core = core;
}

String* StringBuffer::toString(StringCore* core) const {
    return String::fromUTF8(core, c_str(), int32_t(length()), String::kAuto, false, false);
}

} // namespace qvmplus
