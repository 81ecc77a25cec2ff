// JPEG data of any shape through the library at full size and at 1/4; the
// first byte chooses the scale. Images of up to 65,536 pixels are decoded
// and larger ones refused by the size rule (a limit of this target: the
// player's is larger): a progressive image of a few hundred bytes
// declaring a million pixels took seconds an input under the sanitizers
// and kept the fuzzer shallow.
#include <cstddef>
#include <cstdint>

#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/tests/TestRenderHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    player::TestRenderHost host;
    host.maxPixels = 1 << 16;
    player::TagReader reader;
    reader.attach(data + 1, 0, int32_t(size - 1), int32_t(size - 1));
    player::JpegDecoder decoder(&host);
    player::SBitmapCore store(&host);
    bool fatal = false;
    if (decoder.open(&reader, &fatal)) decoder.decodeInto(&store, &fatal, data[0], (data[0] & 1) ? 4 : 1);
    return 0;
}
