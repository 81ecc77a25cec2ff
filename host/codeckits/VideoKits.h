// The video codec kits: the VP6 decoder and the Spark decoder and encoder.
// Each kit is a table of calls, so that the adapters above can be run on
// another kit; videoKitVp6() and videoKitSpark() are the ones provided here
// over libavcodec.
#pragma once

#include <cstdint>

namespace hostcodeckits {

// The codec library's number of the Spark video codec, fixed across its
// releases.
inline constexpr int32_t kSparkCodecNumber = 21;

// Kit results the adapters pass on unchanged.
enum VideoKitResult : int32_t {
    kKitOk = 0,
    kKitBadPicture = 12,     // bad or unsupported Spark picture header
    kKitSizeChanged = 30,    // Spark picture of another size than the decoder's
    kKitNoInstance = 49,     // missing kit instance
    kKitOutputTooSmall = 60, // the encoder's output buffer cannot hold the picture
    kKitFailed = 61,         // any other decoder or encoder failure
};

// A decoded picture: Y, Cb, Cr and alpha planes (alpha null when none),
// their strides, and the picture's size.
struct VideoKitPicture {
    const uint8_t* planes[4] = {};
    int32_t strides[4] = {};
    int32_t width = 0;
    int32_t height = 0;
};

// Rows [first, first + count) of the picture being produced, delivered to a
// sink that wants them at once.
using VideoKitRowCallback = void (*)(void* sink, const VideoKitPicture& picture, int32_t first,
                                     int32_t count);

struct Vp6KitInstance;

struct Vp6Kit {
    // The process-wide tables; called once before the first instance.
    void (*initialise)();
    Vp6KitInstance* (*create)();
    void (*destroy)(Vp6KitInstance* instance);
    // Negative on failure.
    int32_t (*decode)(Vp6KitInstance* instance, const uint8_t* data, int32_t length);
    // The current picture; alpha is the paired alpha plane (or null) that the
    // picture carries. With a callback the rows go to sink as well. Negative
    // when there is no picture.
    int32_t (*frame)(Vp6KitInstance* instance, VideoKitPicture* out, void* sink, VideoKitRowCallback callback,
                     const uint8_t* alpha, int32_t alphaStride);
    // The macroblock rows and columns of a key frame's header; negative when
    // it does not parse.
    int32_t (*parseHeader)(const uint8_t* data, int32_t length, int32_t* rows, int32_t* columns);
    void (*markAlpha)(Vp6KitInstance* instance, bool alpha);
    void (*setFixedPostprocessing)(Vp6KitInstance* instance, int32_t level);
    void (*setAutomaticPostprocessing)(Vp6KitInstance* instance, int32_t budget);
};

const Vp6Kit& videoKitVp6();

struct SparkKitDecoder;
struct SparkKitEncoder;

struct SparkPictureHeader {
    int32_t type = 0; // 0 intra, 1 inter, 2 disposable inter
    int32_t width = 0;
    int32_t height = 0;
};

// What the encoder is asked for one frame.
struct SparkEncodeRequest {
    const uint8_t* planes[3] = {}; // Y, Cb, Cr of the padded size
    int32_t strides[3] = {};
    bool keyFrame = false;
    int32_t frameBytes = 0; // the bytes a frame may take; 0: no limit
    int32_t quality = 0;    // 1 to 100, 0: by frameBytes
    int32_t frameRate = 0;
    uint8_t* output = nullptr;
    int32_t outputCapacity = 0;
};

struct SparkEncodeResult {
    int32_t length = 0;
    int32_t reported = 0; // the quantiser the picture was coded with
    int32_t pictureType = 0;
};

struct SparkKit {
    // The shared decoder tables: held while any decoder exists. release
    // answers the holders left.
    void (*acquireTables)();
    int32_t (*releaseTables)();
    int32_t (*tableHolders)();
    SparkKitDecoder* (*createDecoder)(int32_t width, int32_t height);
    void (*destroyDecoder)(SparkKitDecoder* decoder);
    int32_t (*parseHeader)(const uint8_t* data, int32_t length, SparkPictureHeader* out);
    // Kit results; on 0 the picture is in out.
    int32_t (*decode)(SparkKitDecoder* decoder, const uint8_t* data, int32_t length, VideoKitPicture* out);
    int32_t (*setDeblocking)(SparkKitDecoder* decoder, int32_t value);
    SparkKitEncoder* (*createEncoder)(int32_t width, int32_t height);
    void (*destroyEncoder)(SparkKitEncoder* encoder);
    int32_t (*encode)(SparkKitEncoder* encoder, const SparkEncodeRequest& request, SparkEncodeResult* out);
    // Six parameter words.
    void (*getParameters)(const SparkKitEncoder* encoder, int32_t out[6]);
    void (*setParameters)(SparkKitEncoder* encoder, const int32_t values[6]);
};

const SparkKit& videoKitSpark();

} // namespace hostcodeckits
