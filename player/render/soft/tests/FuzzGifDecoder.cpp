// GIF data of any shape through the header and the first image, with and
// without a store.
#include <cstddef>
#include <cstdint>

#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/GifDecoder.h"
#include "player/render/soft/tests/TestRenderHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    player::TestRenderHost host;
    host.maxPixels = 1 << 20;
    player::SBitmapCore store(&host);
    player::GifDecoder decoder(data, uint32_t(size), &store, &host);
    if (decoder.readHeader()) decoder.decode();
    player::GifDecoder check(data, uint32_t(size), nullptr);
    if (check.readHeader()) check.decode();
    return 0;
}
