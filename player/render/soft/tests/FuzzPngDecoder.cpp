// PNG data of any shape through the header and the full decode.
#include <cstddef>
#include <cstdint>

#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/PngDecoder.h"
#include "player/render/soft/tests/TestRenderHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    player::TestRenderHost host;
    host.maxPixels = 1 << 20;
    player::SBitmapCore store(&host);
    player::PngDecoder decoder(data, uint32_t(size), &store, &host);
    if (decoder.readHeader()) decoder.decode();
    return 0;
}
