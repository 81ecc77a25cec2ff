// Packets are outside input: any bytes walked as an option list (each
// option's length checked against the end before its type and value are
// read), as a run of VLUs and as a run of addresses never make a reader
// look past the end, and what decodes encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/WireCodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    for (const uint8_t* at = data; at < end;) {
        uint32_t length = 0;
        uint32_t used = rtmfp::decodeVluLength(at, &length, end);
        if (!used) break;
        const uint8_t* value = at + used;
        if (length) {
            uint64_t type = 0;
            uint32_t typeUsed = rtmfp::decodeVlu(value, &type, value + length);
            if (typeUsed > length) std::abort();
        }
        at = value + length;
    }
    for (const uint8_t* at = data; at < end;) {
        uint64_t value = 0;
        uint32_t used = rtmfp::decodeVlu(at, &value, end);
        if (!used) break;
        uint32_t narrow = 0;
        if (rtmfp::decodeVlu32(at, &narrow, end) != used) std::abort();
        if (value != ~uint64_t(0)) {
            uint8_t again[rtmfp::kMaxVluLength];
            uint32_t length = rtmfp::encodeVlu(value, again);
            // Only the shortest form re-encodes to itself; leading 0x80
            // groups are a longer spelling of the same value.
            if (at[0] != 0x80 && (length != used || std::memcmp(again, at, used) != 0)) std::abort();
        }
        at += used;
    }
    for (const uint8_t* at = data; at < end;) {
        rtmfp::NetAddress address;
        uint32_t used = address.decode(at, end);
        if (!used) break;
        uint8_t again[rtmfp::NetAddress::kEncodedIPv6];
        if (address.encode(again) != used || (again[0] & 0x83) != (at[0] & 0x83) ||
            std::memcmp(again + 1, at + 1, used - 1) != 0)
            std::abort();
        char text[rtmfp::NetAddress::kMaxTextLength + 1];
        if (address.toText(text, 0) > rtmfp::NetAddress::kMaxTextLength) std::abort();
        at += used;
    }
    return 0;
}
