// Any bytes as a JPEG XR file shown as a bitmap: the header read (size,
// alpha, alpha plane), then the decode into the bitmap's pixels, which the
// library does in a child process; a bitmap that decoded has the header's
// size. Images of up to 65,536 pixels are decoded (larger ones have only
// their header read): a few hundred bytes declaring millions of pixels took
// seconds an input under the sanitizers, most of it converting pixels, the
// same loop a small image runs.
#include <cstddef>
#include <cstdint>

#include "player/3d/texture/TextureImageCodecs.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace player;
    if (size > (1u << 20)) return 0;
    TextureImageCodecs codecs;
    int32_t width = 0, height = 0;
    bool needsDecode = false, alpha = false;
    if (!codecs.readHeader(kImageJpegXr, data, int32_t(size), &width, &height, &needsDecode, &alpha))
        return 0;
    if (int64_t(width) * height > (1 << 16)) return 0;
    SBitmapCore bitmap;
    if (codecs.decode(kImageJpegXr, data, int32_t(size), &bitmap) &&
        (bitmap.width() != width || bitmap.height() != height))
        __builtin_trap();
    return 0;
}
