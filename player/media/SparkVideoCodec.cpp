#include "player/media/SparkVideoCodec.h"

#include "gc/GCHeap.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/VideoDecoderHandle.h"

namespace player {

namespace {

// The kit's shared tables are taken and given back under the globals'
// first section.
template <typename Work>
void underCreationLock(VideoCodecHost* host, Work work) {
    CTGlobals* globals = host ? host->globals() : nullptr;
    if (globals && globals->creationLock) {
        CriticalSectionGuard hold(globals->creationLock);
        work();
    } else {
        work();
    }
}

} // namespace

SparkVideoCodec::SparkVideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue)
    : VideoCodec(host, ownerValue) {
    chooseDecoder(node, kCodecId);
    if (!hardwareDecoder()) {
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
            heap->registerOOMCallback(this);
            registered_ = true;
        }
    }
    createHandle(320, 240);
}

SparkVideoCodec::~SparkVideoCodec() {
    destroyHandle();
    if (registered_)
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->unregisterOOMCallback(this);
}

void SparkVideoCodec::createHandle(int32_t width, int32_t height) {
    underCreationLock(host(), [&] { handle_ = createSparkDecoder(width, height); });
    setColourMatrix(0, false);
}

void SparkVideoCodec::destroyHandle() {
    if (!handle_) return;
    VideoDecoderHandle* handle = handle_;
    handle_ = nullptr;
    underCreationLock(host(), [&] { destroySparkDecoder(handle); });
}

void SparkVideoCodec::memoryStatusChange(int32_t from, int32_t to) {
    (void)from;
    // An aborted heap: the shared tables go; decodes fail until the decoder
    // is made again.
    if (to == HXgc::kMemAbort) destroyHandle();
}

bool SparkVideoCodec::decodeFrame(SObject* node, const uint8_t* data, int32_t size) {
    return decode(node, data, size, true, false);
}

bool SparkVideoCodec::isKeyFrame(SObject* node, const uint8_t* data, int32_t length) {
    (void)node;
    if (!handle_) return true;
    int32_t type = -1, w = 0, h = 0;
    return parseSparkHeader(handle_, data, length, &type, &w, &h) == 0 && type == 0;
}

bool SparkVideoCodec::decode(SObject* node, const uint8_t* data, int32_t length, bool preferGpu,
                             bool decodeOnly) {
    if (!handle_) return false;
    if (node && node->character && node->character->kind == kVideoChar) {
        const int32_t setting = (node->character->videoFlags >> 1) & 7;
        lastDeblocking_ = setting == 0 ? 0 : setting == 1 ? 1 : 2;
        if (setSparkOption(handle_, {SparkOption::kDeblocking, lastDeblocking_}) != 0) return false;
    }
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        int32_t type = 0, width = 0, height = 0;
        if (parseSparkHeader(handle_, data, length, &type, &width, &height) != 0) return false;
        // A display list the GPU draws keeps the wish for GPU output;
        // elsewhere only frames larger than the stage ask for it.
        const bool gpu = preferGpu && ((node && gpuInterfaceOf(node)) || isLargeFrame(width, height, node));
        const bool stageVideo = host() && node && host()->stageVideoEntry(node);
        if (node) updateSurface(node, width, height, stageVideo || gpu, false, kBitmapArgb32);
        SBitmapCore* surface = bitmap();
        const bool present = !decodeOnly && node && surface->bits() && surface->format() != kBitmapExternal &&
                             surface->width() >= width && surface->height() >= height;
        int32_t result;
        if (present) {
            surface->lockBits(1);
            RgbImage out{RgbImage::kFormatArgb32, surface->width(), surface->height(), 0,
                         surface->rowBytes(),     surface->bits()};
            result = decodeSparkFrame(handle_, data, length, &out);
            if (result == 0) surface->invalidateLevels(0, surface->width() - 1, 0, surface->height() - 1);
            surface->unlockBits();
        } else {
            result = decodeSparkFrame(handle_, data, length, nullptr);
        }
        if (result == hostcodeckits::kKitSizeChanged && attempt == 0) {
            // A new picture size: a decoder of that size, and the same data
            // again.
            destroyHandle();
            if (width > kMaxVideoSide || height > kMaxVideoSide) return false;
            createHandle(width, height);
            if (!handle_) return false;
            if (node && node->character && node->character->kind == kVideoChar)
                setSparkOption(handle_, {SparkOption::kDeblocking, lastDeblocking_});
            continue;
        }
        if (result != 0) return false;
        // A GPU sink takes the planes; the renderer converts them.
        if (!decodeOnly && node && !present) deliverToSink(frameSinkSurface(), handle_);
        ++decodedFrames_;
        return true;
    }
    return false;
}

bool SparkVideoCodec::codecInfo(std::string& out) const {
    out = hardwareDecoder() ? hardwareDecoder()->description() : "Software,Sorenson,Sorenson,,";
    return true;
}

} // namespace player
