#include "player/render/gl/device/TextureUpload.h"

#include <algorithm>

namespace player {

namespace {

constexpr uint8_t kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
constexpr int32_t kRun = 256;

} // namespace

int32_t resampleRows(PixelRowAdapter& source, PixelRowAdapter& destination) {
    const int32_t sw = source.width(), sh = source.height();
    const int32_t dw = destination.width(), dh = destination.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 1;
    // Positions scale exactly: a truncated 8.8 step (85/256 for 100 rows
    // into 300) drifts and gives some source rows four copies, others two.
    uint32_t buffer[kRun];
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = int32_t(int64_t(y) * sh / dh);
        if (sw == dw) {
            for (int32_t x = 0; x < dw; x += kRun) {
                const int32_t n = std::min(kRun, dw - x);
                source.readRun(x, sy, n, buffer);
                destination.writeRun(x, y, n, buffer);
            }
            continue;
        }
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t sx = int32_t(int64_t(x) * sw / dw);
            source.readRun(sx, sy, 1, buffer);
            destination.writeRun(x, y, 1, buffer);
        }
    }
    return 1;
}

void ditherPixels(uint32_t* pixels, int32_t x, int32_t y, int32_t count) {
    if (!pixels) return;
    const uint8_t* row = kDither + (y & 3) * 4;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t d = row[(x + i) & 3];
        uint32_t p = pixels[i], out = 0;
        for (int32_t shift = 0; shift < 32; shift += 8)
            out |= std::min<uint32_t>(((p >> shift) & 0xFF) + d, 255) << shift;
        pixels[i] = out;
    }
}

int32_t videoFrameWidth(const DecodedFrameSource* source) {
    const DecodedVideoFrame* f = source ? source->decodedFrame() : nullptr;
    return f ? f->width : 0;
}

int32_t videoFrameHeight(const DecodedFrameSource* source) {
    const DecodedVideoFrame* f = source ? source->decodedFrame() : nullptr;
    return f ? f->height : 0;
}

const DecodedVideoFrame* currentVideoFrame(const DecodedFrameSource* source) {
    const DecodedVideoFrame* f = source ? source->decodedFrame() : nullptr;
    return f && f->planes[0] ? f : nullptr;
}

int32_t isVideoKeyFrame(int32_t codec, const uint8_t* data, size_t length) {
    if (codec == kVideoCodecPlanar) return length > 0 && data && (data[0] & 0x80) == 0 ? 1 : 0;
    if (codec == kVideoCodecScreen) {
        if (length < 5 || !data) return 0;
        const int32_t s = data[3] >> 5;
        const size_t k = s == 0 ? 3 : s == 1 ? 5 : 1;
        // The test byte and the one after it lie inside the frame.
        if (k + 1 >= length) return 0;
        return data[k] == 0 && data[k + 1] < 32 ? 1 : 0;
    }
    return 1;
}

} // namespace player
