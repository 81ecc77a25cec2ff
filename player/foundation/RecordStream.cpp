#include "player/foundation/RecordStream.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"

namespace player {

RecordStream::~RecordStream() {
    if (owned_) HXgc::systemFreeIfSet(out_);
}

void RecordStream::clearFields() {
    if (owned_) HXgc::systemFreeIfSet(out_);
    in_ = bytes::ByteCursor();
    overran_ = owned_ = recordLong_ = false;
    out_ = nullptr;
    capacity_ = at_ = recordStart_ = 0;
    recordType_ = 0;
}

void RecordStream::initWriter() {
    clearFields();
    owned_ = true;
}

void RecordStream::initReader(const uint8_t* data, int32_t dataLength) {
    clearFields();
    in_ = bytes::ByteCursor(data, size_t(std::max<int32_t>(dataLength, 0)));
}

void RecordStream::moveTo(int64_t position) {
    if (owned_) {
        if (position >= 0 && position <= capacity_)
            at_ = int32_t(position);
        else
            overran_ = true;
        return;
    }
    if (position < 0 || uint64_t(position) > in_.size()) {
        // As a read past the end: what follows reads nothing.
        overran_ = true;
        in_.seek(in_.size());
        in_.fail();
        return;
    }
    // A fresh cursor over the same bytes: reads go on from here.
    in_ = bytes::ByteCursor(in_.data(), in_.size());
    in_.seek(size_t(position));
}

const uint8_t* RecordStream::take(int64_t n) {
    if (owned_ || n < 0) {
        overran_ = true;
        in_.fail();
        return nullptr;
    }
    const uint8_t* p = in_.bytes(size_t(n));
    if (in_.failed()) {
        overran_ = true;
        return nullptr;
    }
    // n == 0 answers the position itself.
    return p ? p : in_.current();
}

bool RecordStream::ensureCapacity(int64_t n) {
    // In 64 bits: the position + n must not wrap into a small size.
    const int64_t need = int64_t(at_) + n;
    if (n < 0 || !owned_) return false;
    if (need <= capacity_) return true;
    if (need > kMaxLength) return false;
    int64_t size = capacity_ <= 65536 ? int64_t(capacity_) * 2 : int64_t(capacity_) + 65536;
    size = std::max<int64_t>(size, 256);
    if (size < need) size = need + 1024;
    size = std::min(size, kMaxLength);
    auto* grown = static_cast<uint8_t*>(HXgc::systemMalloc(size_t(size), HXgc::kSystemCanFail));
    if (!grown) return false;
    if (at_ > 0) std::memcpy(grown, out_, size_t(at_));
    HXgc::systemFreeIfSet(out_);
    out_ = grown;
    capacity_ = int32_t(size);
    return true;
}

bool RecordStream::writable(int64_t n) {
    if (ensureCapacity(n)) return true;
    // A writer's bytes are short from here on: the stream says so.
    if (owned_) overran_ = true;
    return false;
}

void RecordStream::writeU8(uint8_t v) {
    if (!writable(1)) return;
    out_[at_++] = v;
}

void RecordStream::writeU16(uint16_t v) {
    if (!writable(2)) return;
    bytes::storeBe16(out_ + at_, v);
    at_ += 2;
}

void RecordStream::writeU32(uint32_t v) {
    if (!writable(4)) return;
    bytes::storeBe32(out_ + at_, v);
    at_ += 4;
}

void RecordStream::writeDouble(double v) {
    if (!writable(8)) return;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bytes::storeBe64(out_ + at_, bits);
    at_ += 8;
}

int32_t RecordStream::writeBytes(const void* bytes, size_t n) {
    if (n > size_t(kMaxLength) || !writable(int64_t(n))) {
        if (owned_) overran_ = true;
        return at_;
    }
    if (n) std::memcpy(out_ + at_, bytes, n);
    at_ += int32_t(n);
    return at_;
}

void RecordStream::writeString(const char* text, int marker) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n > size_t(kMaxLength)) {
        if (owned_) overran_ = true;
        return;
    }
    if (marker == 2) {
        if (!writable(int64_t(n) + 2)) return;
        writeU16(uint16_t(n));
    } else if (marker == 12) {
        if (!writable(int64_t(n) + 4)) return;
        writeU32(uint32_t(n));
    } else {
        return;
    }
    writeBytes(text, n);
}

uint8_t RecordStream::readU8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint16_t RecordStream::readU16() {
    const uint8_t* p = take(2);
    return p ? bytes::loadBe16(p) : 0;
}

uint32_t RecordStream::readU32() {
    const uint8_t* p = take(4);
    return p ? bytes::loadBe32(p) : 0;
}

double RecordStream::readDouble() {
    const uint8_t* p = take(8);
    if (!p) return 0.0;
    const uint64_t bits = bytes::loadBe64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

char* RecordStream::readString(int marker) {
    const int32_t n = marker == 2 ? int32_t(readU16()) : int32_t(readU32());
    return readText(n);
}

char* RecordStream::readText(int64_t n) {
    const uint8_t* p = n >= 0 ? take(n) : nullptr;
    if (!p) {
        // A negative length moves nothing; one past the end leaves the rest.
        overran_ = true;
        auto* empty = static_cast<char*>(HXgc::systemMalloc(1));
        empty[0] = 0;
        return empty;
    }
    auto* text = static_cast<char*>(HXgc::systemMalloc(size_t(n) + 1));
    if (n) std::memcpy(text, p, size_t(n));
    text[n] = 0;
    return text;
}

void RecordStream::beginRecord(uint16_t type, bool longForm) {
    recordType_ = type;
    recordStart_ = at_;
    recordLong_ = longForm;
    writeU16(0);
    if (longForm) writeU32(0);
}

void RecordStream::endRecord() {
    const int32_t end = at_;
    const int32_t body = end - recordStart_ - (recordLong_ ? 6 : 2);
    // A record whose header could not be written has nothing to patch.
    if (owned_ && body >= 0 && recordStart_ >= 0 &&
        int64_t(recordStart_) + (recordLong_ ? 6 : 2) <= capacity_) {
        at_ = recordStart_;
        if (recordLong_) {
            writeU16(uint16_t((recordType_ << 6) | 0x3F));
            writeU32(uint32_t(body));
        } else {
            writeU16(uint16_t((recordType_ << 6) | body));
        }
        at_ = end;
    }
    recordType_ = 0;
}

int32_t RecordStream::readRecordHeader(int32_t* outLength) {
    const uint16_t h = readU16();
    if (overran_) return -1;
    int32_t n = h & 0x3F;
    if (n == 0x3F) n = int32_t(readU32());
    if (outLength) *outLength = n;
    return h >> 6;
}

} // namespace player
