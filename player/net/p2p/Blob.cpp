#include "player/net/p2p/Blob.h"

#include <cstring>

#include "player/foundation/FixedMalloc.h"

namespace rtmfp {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Blob::Blob(const void* bytes, uint32_t length, uint32_t options) {
    init(bytes, length, options);
}

Blob::~Blob() {
    if (bits_ & kOwns) player::fixedAllocFree(bytes_);
}

int Blob::init(const void* bytes, uint32_t length, uint32_t options) {
    if (bytes_) return 0;
    keyHashKnown_ = false;
    if (options & kView) {
        if (!bytes) return 0;
        bytes_ = static_cast<uint8_t*>(const_cast<void*>(bytes));
    } else {
        auto* fresh = static_cast<uint8_t*>(player::fixedAllocAlloc(length ? length : 1, 1));
        if (!fresh) return 0;
        if (bytes && length) std::memcpy(fresh, bytes, length);
        bytes_ = fresh;
        bits_ = kOwns | kReallocatable;
    }
    length_ = length;
    capacity_ = length;
    if (options & kAdoptOwns) bits_ |= kOwns;
    if (options & kAdoptGrows) bits_ |= kReallocatable;
    if (options & kCap) bits_ |= kCapped;
    return 1;
}

int Blob::setLength(uint32_t length) {
    if (!bytes_) return init(nullptr, length, 0);
    // Every change of the contents by the blob's own operations comes
    // through here before the bytes are written.
    keyHashKnown_ = false;
    if ((bits_ & kCapped) && capacity_ < length) return 0;
    if (bits_ & kReallocatable) {
        if (length_ < length) {
            auto* grown = static_cast<uint8_t*>(player::fixedAllocRealloc(bytes_, length));
            if (!grown) return 0;
            std::memset(grown + length_, 0, length - length_);
            bytes_ = grown;
        }
    } else if (length > capacity_) {
        // A view (or an adopted block of fixed size) cannot grow past what
        // it was given.
        return 0;
    }
    length_ = length;
    return 1;
}

int Blob::extend(uint32_t count) {
    if (count > UINT32_MAX - length_) return 0;
    return setLength(length_ + count);
}

int Blob::append(const void* bytes, uint32_t count) {
    uint32_t at = length_;
    if (!extend(count)) return 0;
    if (bytes && count) std::memmove(bytes_ + at, bytes, count);
    return 1;
}

int Blob::appendBlob(const Blob* other) {
    if (!other) return 0;
    return append(other->bytes_, other->length_);
}

int Blob::appendHex(const void* bytes, uint32_t count) {
    if (count == 0) return 1;
    if (count > (UINT32_MAX - length_) / 2) return 0;
    uint32_t at = length_;
    if (!extend(2 * count)) return 0;
    static const char kDigits[] = "0123456789abcdef";
    uint8_t* out = bytes_ + at;
    if (!bytes) {
        std::memset(out, '0', 2 * size_t(count));
        return 1;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = uint8_t(kDigits[in[i] >> 4]);
        out[2 * i + 1] = uint8_t(kDigits[in[i] & 15]);
    }
    return 1;
}

int Blob::appendHexOfBlob(const Blob* other) {
    if (!other) return 0;
    return appendHex(other->bytes_, other->length_);
}

int Blob::appendFromHex(const char* text) {
    if (!text) return 1;
    size_t textLength = std::strlen(text);
    if (textLength & 1) return 0;
    if (textLength == 0) return 1;
    if (textLength / 2 > UINT32_MAX - length_) return 0;
    uint32_t at = length_;
    if (!extend(uint32_t(textLength / 2))) return 0;
    for (size_t i = 0; i < textLength; i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            setLength(at);
            return 0;
        }
        bytes_[at + i / 2] = uint8_t(high << 4 | low);
    }
    return 1;
}

int Blob::compareBytes(const void* bytes, uint32_t count) const {
    if (count != 0 && !bytes) return 1;
    uint32_t common = length_ < count ? length_ : count;
    if (common) {
        int order = std::memcmp(bytes_, bytes, common);
        if (order) return order < 0 ? -1 : 1;
    }
    if (length_ == count) return 0;
    return length_ < count ? -1 : 1;
}

int Blob::compare(const Blob* other) const {
    if (!other) return -1;
    return compareBytes(other->bytes_, other->length_);
}

int Blob::equalsBytes(const void* bytes, uint32_t count) const {
    return compareBytes(bytes, count) == 0;
}

int Blob::equals(const Blob* other) const {
    if (!other) return 0;
    return compare(other) == 0;
}

uint32_t Blob::hash() const {
    return hashBytes(bytes_, length_);
}

uint32_t Blob::keyHash() const {
    if (!keyHashKnown_) {
        keyHash_ = hashBytes(bytes_, length_);
        keyHashKnown_ = true;
    }
    return keyHash_;
}

uint32_t hashBytes(const void* bytes, uint32_t count) {
    if (!bytes || count == 0) return 0;
    const auto* in = static_cast<const int8_t*>(bytes);
    uint32_t h = 0;
    for (uint32_t i = 0; i < count; ++i) h = h * 65587u + uint32_t(int32_t(in[i]));
    return h;
}

} // namespace rtmfp
