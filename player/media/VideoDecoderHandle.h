// The decoder handle that puts the VP6 and Spark kits behind one layout: the
// kit instance, a colour converter, the frame size, the plane table and the
// strides. The same layout describes frames that other decoders fill in
// themselves; the frame-to-RGB calls and readers work on any of them.
#pragma once

#include <cstdint>

#include "host/codeckits/VideoKits.h"
#include "player/media/ColorConverter.h"

namespace player {

// Adapter results (kit results 0, 12, 30 and 49 pass through unchanged).
enum VideoAdapterResult : int32_t {
    kVideoOk = 0,
    kVp6HeaderFailed = 5,
    kVideoConversionRefused = 6,
    kVp6DecodeFailed = 7,
    kVideoBadOption = 16,
    kVideoOutputFormat = 50,
};

// Pictures are refused above this many pixels in either direction.
constexpr int32_t kMaxVideoSide = 32766;

struct VideoDecoderHandle {
    enum Plane : int32_t { kY = 0, kCb = 1, kCr = 2, kAlpha = 3 };

    const hostcodeckits::Vp6Kit* vp6Kit = nullptr;
    hostcodeckits::Vp6KitInstance* vp6 = nullptr;
    // The last VP6 decode failed: no frame until the next success.
    bool vp6Failed = false;
    bool alphaDecoder = false;
    const hostcodeckits::SparkKit* sparkKit = nullptr;
    hostcodeckits::SparkKitDecoder* spark = nullptr;
    ColorConverter* converter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // Y, Cb, Cr, alpha; allocated apart from the handle.
    const uint8_t** planes = nullptr;
    int32_t yStride = 0;
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;
    int32_t postprocessing = 0;

    bool hasFrame() const { return planes && planes[kY]; }
};

// ---- VP6 ----
// kit null: the platform's kit.
VideoDecoderHandle* createVp6Decoder(const hostcodeckits::Vp6Kit* kit = nullptr);
void destroyVp6Decoder(VideoDecoderHandle* handle);
int32_t decodeVp6Frame(VideoDecoderHandle* handle, const uint8_t* data, int32_t length);
// The current frame at width x height; converted into output when given.
int32_t getVp6Frame(VideoDecoderHandle* handle, const RgbImage* output, int32_t width, int32_t height,
                    void* sink, hostcodeckits::VideoKitRowCallback callback);
// The coded size of a key frame: macroblock columns and rows times 16.
int32_t parseVp6Header(VideoDecoderHandle* handle, const uint8_t* data, int32_t length, int32_t* width,
                       int32_t* height);
void vp6FrameInfo(const VideoDecoderHandle* handle, const uint8_t* planes[4], int32_t* yStride,
                  int32_t* chromaStride, int32_t* alphaStride);
// The alpha handle's picture becomes the main handle's alpha plane; null
// unpairs.
void pairVp6Alpha(VideoDecoderHandle* main, VideoDecoderHandle* alpha);
// A VP6 frame with alpha: a 24-bit big-endian offset, the main frame of
// that many bytes, then the alpha frame. False when the offset runs past the
// data (or either part would be empty).
bool splitVp6AlphaFrame(const uint8_t* data, int32_t length, const uint8_t** main, int32_t* mainLength,
                        const uint8_t** alpha, int32_t* alphaLength);
// Levels 1 to 5: fixed level - 1; any other: automatic, budget 140 when
// threaded, else 70. A level equal to the stored one changes nothing.
int32_t setVp6Postprocessing(VideoDecoderHandle* handle, int32_t level, bool threaded);

// ---- Spark ----
VideoDecoderHandle* createSparkDecoder(int32_t width, int32_t height,
                                       const hostcodeckits::SparkKit* kit = nullptr);
void destroySparkDecoder(VideoDecoderHandle* handle);
int32_t decodeSparkFrame(VideoDecoderHandle* handle, const uint8_t* data, int32_t length,
                         const RgbImage* output);
int32_t parseSparkHeader(VideoDecoderHandle* handle, const uint8_t* data, int32_t length, int32_t* type,
                         int32_t* width, int32_t* height);
struct SparkOption {
    static constexpr int32_t kDeblocking = 8;
    int32_t tag = 0;
    int32_t value = 0;
};
int32_t setSparkOption(VideoDecoderHandle* handle, const SparkOption& option);
void sparkFrameInfo(const VideoDecoderHandle* handle, const uint8_t* planes[4], int32_t* yStride,
                    int32_t* chromaStride, int32_t* alphaStride);

// ---- Frames to RGB ----
int32_t convertFrameToRgb(const VideoDecoderHandle* handle, int32_t width, int32_t height,
                          const uint8_t* const planes[4], int32_t yStride, int32_t chromaStride,
                          int32_t alphaStride, const RgbImage* output);
int32_t convertHandleFrame(const VideoDecoderHandle* handle, const RgbImage* output);
// x and y in 16.16; outside the frame, opaque black.
void readFrameRow32(const VideoDecoderHandle* handle, int32_t x, int32_t y, int32_t count, uint32_t* out);
void readFramePixel32(const VideoDecoderHandle* handle, int32_t x, int32_t y, uint32_t* out);
// Outside the frame, zeros.
void readFrameRow16(const VideoDecoderHandle* handle, int32_t x, int32_t y, int32_t count, uint16_t* out,
                    int32_t layout);
void readFramePixel16(const VideoDecoderHandle* handle, int32_t x, int32_t y, uint16_t* out, int32_t layout);

} // namespace player
