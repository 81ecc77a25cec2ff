#include "player/net/p2p/WireCodings.h"

#include "bytes/ByteOrder.h"
#include "player/net/p2p/Blob.h"

namespace rtmfp {

uint32_t encodeVlu(uint64_t value, uint8_t* out) {
    uint8_t groups[kMaxVluLength];
    uint32_t count = 0;
    do {
        groups[count] = uint8_t(value & 0x7F) | (count ? 0x80 : 0);
        ++count;
        value >>= 7;
    } while (value && count < kMaxVluLength);
    if (out)
        for (uint32_t i = 0; i < count; ++i) out[i] = groups[count - 1 - i];
    return count;
}

uint32_t decodeVlu(const uint8_t* bytes, uint64_t* out, const uint8_t* limit) {
    if (!bytes || (limit && bytes >= limit)) return 0;
    uint64_t value = 0;
    bool overflow = false;
    const uint8_t* at = bytes;
    for (;;) {
        if (limit && at >= limit) return 0;
        uint8_t byte = *at++;
        if (value >> 57) overflow = true;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    if (out) *out = overflow ? ~uint64_t(0) : value;
    return uint32_t(at - bytes);
}

uint32_t decodeVlu32(const uint8_t* bytes, uint32_t* out, const uint8_t* limit) {
    uint64_t value = 0;
    uint32_t used = decodeVlu(bytes, &value, limit);
    if (used && out) *out = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
    return used;
}

uint32_t decodeVluLength(const uint8_t* bytes, uint32_t* out, const uint8_t* limit) {
    if (!limit || !bytes || limit < bytes) return 0;
    uint32_t length = 0;
    uint32_t used = decodeVlu32(bytes, &length, limit);
    if (!used) return 0;
    if (uint64_t(limit - (bytes + used)) < length) return 0;
    if (out) *out = length;
    return used;
}

int appendVlu(uint64_t value, Blob* blob) {
    if (!blob) return 0;
    uint8_t encoded[kMaxVluLength];
    return blob->append(encoded, encodeVlu(value, encoded));
}

int appendOption(uint64_t type, const void* value, uint32_t valueLength, Blob* blob) {
    if (!blob) return 0;
    uint32_t before = blob->length();
    uint8_t typeBytes[kMaxVluLength];
    uint32_t typeLength = encodeVlu(type, typeBytes);
    if (appendVlu(uint64_t(valueLength) + typeLength, blob) && blob->append(typeBytes, typeLength) &&
        blob->append(value, valueLength)) {
        if (!value && valueLength) {
            uint8_t* tail = blob->bytes() + blob->length() - valueLength;
            for (uint32_t i = 0; i < valueLength; ++i) tail[i] = 0;
        }
        return 1;
    }
    if (blob->length() != before) blob->setLength(before);
    return 0;
}

uint16_t internetChecksum(const void* bytes, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint64_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < count; i += 2) sum += bytes::loadBe16(in + i);
    if (i < count) sum += in[i];
    while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(~sum);
}

} // namespace rtmfp
