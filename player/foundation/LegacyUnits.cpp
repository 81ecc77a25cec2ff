#include "player/foundation/LegacyUnits.h"

#include <cstdint>

#include "bytes/ByteOrder.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "host/corefoundation/HostCFString.h"

namespace player {

namespace {

// The lead bytes of the system's code page; none when it is single-byte.
struct SystemLeadBytes {
    SystemLeadBytes() { doubleByte = hostcf::encodingLeadBytes(hostcf::systemEncoding(), lead); }
    bool doubleByte = false;
    bool lead[256] = {};
};

const SystemLeadBytes& systemLeadBytes() {
    static const SystemLeadBytes table;
    return table;
}

} // namespace

char16_t* bytesToLegacyUnits(const char* text, int offset, int length) {
    if (length < 0) length = 0;
    if (length >= INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
    char16_t* units = static_cast<char16_t*>(HXgc::systemMalloc((size_t(length) + 1) * sizeof(char16_t)));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text + offset : nullptr);
    const SystemLeadBytes& leads = systemLeadBytes();
    int n = 0;
    for (int i = 0; p && i < length; ++i) {
        if (leads.doubleByte && leads.lead[p[i]]) {
            if (i + 1 >= length) break;
            units[n++] = char16_t(bytes::loadBe16(p + i));
            ++i;
        } else {
            units[n++] = p[i];
        }
    }
    units[n] = 0;
    return units;
}

char* legacyUnitsToBytes(const char16_t* units, int offset, int count) {
    if (count < 0) count = 0;
    if (count >= INT32_MAX / 2) HXgc::GCHeap::abortObjectTooLarge();
    char* bytes = static_cast<char*>(HXgc::systemMalloc(size_t(count) * 2 + 1));
    int n = 0;
    for (int i = 0; units && i < count; ++i) {
        char16_t u = units[offset + i];
        if (u >= 256) bytes[n++] = char(u >> 8);
        bytes[n++] = char(u);
    }
    bytes[n] = 0;
    return bytes;
}

} // namespace player
