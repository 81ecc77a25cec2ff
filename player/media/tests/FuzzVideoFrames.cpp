// Arbitrary frames through a video adapter (FUZZ_VIDEO_KIT 1 Spark, 2 VP6):
// a handle of the size in the first four bytes, then frames each preceded
// by a 16-bit length, parsed, decoded, converted into an output of the
// handle's size and read back at positions taken from the data. A VP6
// frame's length is followed by a byte whose low bit sends it through the
// alpha split with a second handle; every VP6 frame then goes to a video
// node's VP6 decoder as a stream message (frame byte, cropping byte and
// frame taken from the data as they come).
// Checks: no crash and no access outside the data, the planes or the output
// (AddressSanitizer), and readers that stay in the frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/media/VideoDecoderHandle.h"
#include "player/media/Vp6VideoCodec.h"

using namespace player;

namespace {

constexpr int32_t kMaxFuzzSide = 512;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | (at < size ? data[at++] : 0);
        return v;
    }
};

void readBack(VideoDecoderHandle* handle, Input& in) {
    uint32_t row[40];
    uint16_t narrow[40];
    const int32_t x = int32_t(in.take(3)), y = int32_t(in.take(3)) << 4;
    const int32_t count = int32_t(in.take(1) % 40);
    readFrameRow32(handle, x, y, count, row);
    readFrameRow16(handle, x, y, count, narrow, 4 + int32_t(in.take(1) & 1));
    uint32_t pixel = 0;
    readFramePixel32(handle, x >> 12, y >> 16, &pixel);
    uint16_t small = 0;
    readFramePixel16(handle, x >> 12, y >> 16, &small, kLayout565);
    if (!handle->hasFrame()) check(count == 0 || row[0] == 0xFF000000u);
}

void convert(VideoDecoderHandle* handle) {
    if (!handle->hasFrame()) return;
    std::vector<uint32_t> out(size_t(handle->width) * size_t(handle->height));
    RgbImage image{3, handle->width,     handle->height,
                   0, handle->width * 4, reinterpret_cast<uint8_t*>(out.data())};
    check(convertHandleFrame(handle, &image) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    int32_t w = int32_t(in.take(2) % kMaxFuzzSide) + 1, h = int32_t(in.take(2) % kMaxFuzzSide) + 1;
#if FUZZ_VIDEO_KIT == 1
    VideoDecoderHandle* handle = createSparkDecoder(w, h);
#else
    VideoDecoderHandle* handle = createVp6Decoder();
    VideoDecoderHandle* alpha = nullptr;
    Vp6VideoCodec codec(nullptr, nullptr, 0);
#endif
    if (!handle) return 0;
    while (in.at < size) {
        const size_t length = in.take(2);
#if FUZZ_VIDEO_KIT == 2
        const bool alphaForm = in.take(1) & 1;
#endif
        const size_t n = std::min(length, size - in.at);
        std::vector<uint8_t> frame(data + in.at, data + in.at + n); // exactly sized for the sanitizer
        in.at += n;
        const int32_t len = int32_t(frame.size());
#if FUZZ_VIDEO_KIT == 1
        int32_t type = 0, pw = 0, ph = 0;
        if (parseSparkHeader(handle, frame.data(), len, &type, &pw, &ph) == 0) check(type >= 0 && type <= 2);
        const int32_t r = decodeSparkFrame(handle, frame.data(), len, nullptr);
        if (r == 30 && pw > 0 && ph > 0 && pw <= kMaxFuzzSide && ph <= kMaxFuzzSide) {
            destroySparkDecoder(handle);
            handle = createSparkDecoder(pw, ph);
            if (!handle) return 0;
            decodeSparkFrame(handle, frame.data(), len, nullptr);
        }
        if (r == 0) check(handle->hasFrame());
#else
        const uint8_t* main = frame.data();
        int32_t mainLength = len;
        const uint8_t* alphaData = nullptr;
        int32_t alphaLength = 0;
        if (alphaForm &&
            splitVp6AlphaFrame(frame.data(), len, &main, &mainLength, &alphaData, &alphaLength)) {
            check(main + mainLength <= frame.data() + len && alphaData + alphaLength == frame.data() + len);
            if (!alpha) alpha = createVp6Decoder();
            if (alpha && decodeVp6Frame(alpha, alphaData, alphaLength) == 0 &&
                getVp6Frame(alpha, nullptr, w, h, nullptr, nullptr) == 0)
                pairVp6Alpha(handle, alpha);
            else
                pairVp6Alpha(handle, nullptr);
        } else {
            pairVp6Alpha(handle, nullptr);
        }
        int32_t cw = 0, ch = 0;
        if (parseVp6Header(handle, main, mainLength, &cw, &ch) == 0) check(cw > 0 && ch > 0);
        setVp6Postprocessing(handle, int32_t(in.take(1) % 9) - 1, in.take(1) & 1);
        if (decodeVp6Frame(handle, main, mainLength) == 0)
            getVp6Frame(handle, nullptr, w, h, nullptr, nullptr);
        if (codec.decodeMessage(nullptr, 9, frame.data(), len, false, false)) {
            const VideoDecoderHandle* shown = codec.mainHandle();
            check(shown && shown->width == codec.displayWidth() && shown->height == codec.displayHeight());
            check(codec.displayWidth() <= kMaxVideoSide && codec.displayHeight() <= kMaxVideoSide);
            convert(const_cast<VideoDecoderHandle*>(shown));
        }
#endif
        convert(handle);
        readBack(handle, in);
    }
#if FUZZ_VIDEO_KIT == 1
    destroySparkDecoder(handle);
#else
    destroyVp6Decoder(handle);
    destroyVp6Decoder(alpha);
#endif
    return 0;
}
