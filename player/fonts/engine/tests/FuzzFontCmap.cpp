// Bytes as a cmap table: every subtable opened and looked up, with the
// variation sequences over each.
#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/CharacterMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    TableStream* stream = createMemoryStream(allocator, &err, data, static_cast<int64_t>(size));
    CmapDirectory* directory = readCmapDirectory(allocator, &err, stream);
    const uint32_t codes[] = {0,      0x20,   0x41,   0x7F,    0x80,    0xA0,    0xFF,     0x100,     0x8140,
                              0x2014, 0x4E00, 0xFFFF, 0x10000, 0x10400, 0x1F600, 0x10FFFF, 0xFFFFFFFF};
    for (uint32_t i = 0; directory && i < directory->count && i < 16; ++i) {
        err = 0;
        CmapSubtable* subtable = openCmapSubtable(directory, &err, static_cast<int32_t>(i));
        err = 0;
        VariationSubtable* variations = openVariationSubtable(directory, &err, static_cast<int32_t>(i));
        for (uint32_t c : codes) {
            err = 0;
            cmapLookup(subtable, &err, c);
            err = 0;
            if (variations) glyphForVariation(variations, &err, subtable, c, 0xFE00);
        }
        closeVariationSubtable(directory, variations);
        closeCmapSubtable(directory, subtable);
    }
    destroyCmapDirectory(directory);
    destroyStream(stream);
    return 0;
}
