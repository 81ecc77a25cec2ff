// A kind byte, then the bytes of one table: kern (0), name (1), BASE (2),
// hdmx (3), VORG (4) or OS/2 (5), read by its readers.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "player/fonts/engine/BaseTable.h"
#include "player/fonts/engine/KernTable.h"
#include "player/fonts/engine/MetricsTable.h"
#include "player/fonts/engine/NameTable.h"

namespace {

int32_t visitName(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t* s, uint32_t length, void*) {
    uint16_t out[64];
    fonts::decodeNameString(s, length, length & 1, out, 64);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    if (size < 1) return 0;
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    TableStream* s = createMemoryStream(allocator, &err, data + 1, static_cast<int64_t>(size - 1));
    switch (data[0] % 6) {
    case 0: {
        KernTable* kern = readKernTable(allocator, &err, s);
        for (uint32_t l = 0; kern && l < 24; ++l) {
            int32_t dx, dy;
            err = 0;
            kernPairValue(&err, kern, l, (l * 7) % 24, &dx, &dy);
        }
        destroyKernTable(kern);
        break;
    }
    case 1: {
        NameTableLock lock;
        if (lockNameTable(s, &err, &lock)) {
            uint32_t length;
            findNameRecord(&lock, &err, 3, 1, 0x409, 1, &length);
            err = 0;
            findNameRecord(&lock, &err, 1, 0, 0, 5, &length);
            err = 0;
            forEachNameRecord(&err, &lock, 0xFFFF, visitName, nullptr);
            unlockNameTable(&lock);
        }
        break;
    }
    case 2:
        for (uint32_t tag :
             {fontTag('r', 'o', 'm', 'n'), fontTag('i', 'd', 'e', 'o'), fontTag('i', 'd', 't', 'p')}) {
            int32_t value;
            err = 0;
            readBaseCoordinate(allocator, &err, s, fontTag('D', 'F', 'L', 'T'), tag, false, &value);
            err = 0;
            readBaseCoordinate(allocator, &err, s, fontTag('l', 'a', 't', 'n'), tag, true, &value);
        }
        break;
    case 3:
        for (uint32_t g = 0; g < 8; ++g) hdmxWidth(s, g, 12 + g);
        break;
    case 4:
        for (uint32_t g = 0; g < 8; ++g) {
            err = 0;
            vorgOrigin(s, &err, g);
        }
        break;
    case 5: {
        Os2Values values;
        readOs2(&err, s, &values);
        break;
    }
    }
    destroyStream(s);
    return 0;
}
