#include "player/media/Vp6VideoCodec.h"

#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/VideoDecoderHandle.h"

namespace player {

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

} // namespace

Vp6VideoCodec::Vp6VideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue,
                             const hostcodeckits::Vp6Kit* kit)
    : VideoCodec(host, ownerValue), kit_(kit) {
    chooseDecoder(node, kCodecId);
}

Vp6VideoCodec::~Vp6VideoCodec() {
    stopWorker();
    if (alpha_) pairVp6Alpha(main_, nullptr);
    destroyVp6Decoder(alpha_);
    destroyVp6Decoder(main_);
}

bool Vp6VideoCodec::workerRunning() const {
    return worker_ && worker_->isRunning();
}

// The worker is joined before the events it waits on go: it only ever waits
// for "start", and a stop signals it.
void Vp6VideoCodec::stopWorker() {
    if (worker_) {
        if (workerMode_ == kWorkerRunning && worker_->isRunning()) {
            stop_.store(true);
            start_->signal();
            worker_->stop(kWorkerStopMs);
        }
        // A body still running past the limit is cancelled and waited for
        // here.
        worker_.reset();
    }
    start_.reset();
    done_.reset();
}

int32_t Vp6VideoCodec::workerLoop(void* argument) {
    auto* self = static_cast<Vp6VideoCodec*>(argument);
    TSafeThread* thread = self->worker_.get();
    if (thread->isStopRequested()) return 0;
    while (self->start_ && self->done_) {
        thread->suspendPoint();
        self->start_->wait(kNoLimit);
        if (thread->isStopRequested() || self->stop_.load()) return 0;
        // Frames decode on the main thread: nothing is handed over.
        if (!self->start_ || !self->done_) return 0;
        self->done_->signal();
        if (thread->isStopRequested()) return 0;
    }
    return 0;
}

void Vp6VideoCodec::decideWorker() {
    if (workerMode_ != kWorkerUndecided) return;
    const int32_t processors = host() ? host()->processorCount() : 1;
    if (processors < 2) {
        workerMode_ = kNoWorker;
        return;
    }
    workerMode_ = kWorkerRunning;
    start_ = std::make_unique<WaitEvent>(this);
    done_ = std::make_unique<WaitEvent>(this);
    worker_ = std::make_unique<TSafeThread>(kWorkerThreadKind);
    if (!worker_->start(&Vp6VideoCodec::workerLoop, this, TSafeThread::kModeNormal, "",
                        host() ? host()->threadList() : nullptr)) {
        // No thread: frames decode here as they always do.
        worker_.reset();
    }
}

int32_t Vp6VideoCodec::deblockingOf(SObject* node) {
    if (!node || !node->character || node->character->kind != kVideoChar) return -1;
    return (node->character->videoFlags >> 1) & 7;
}

bool Vp6VideoCodec::displaySizeFrom(VideoDecoderHandle* handle, const uint8_t* frame, int32_t length) {
    int32_t width = 0, height = 0;
    if (parseVp6Header(handle, frame, length, &width, &height) != kVideoOk) return false;
    displayWidth_ = width - horizontalAdjust_;
    displayHeight_ = height - verticalAdjust_;
    return displayWidth_ >= 0 && displayHeight_ >= 0;
}

bool Vp6VideoCodec::decodeMessage(SObject* node, int32_t type, const uint8_t* payload, int32_t length,
                                  bool preferGpu, bool decodeOnly) {
    if (type != kRtmpVideo || !payload || length < 3 || payload[0] < 16) return false;
    horizontalAdjust_ = payload[1] >> 4;
    verticalAdjust_ = payload[1] & 0x0F;
    decideWorker();
    return decode(node, payload + 2, length - 2, (payload[0] & 0x0F) == kCodecIdAlpha, preferGpu, decodeOnly);
}

bool Vp6VideoCodec::decodeFrame(SObject* node, const uint8_t* data, int32_t size) {
    bool alphaForm = false;
    if (node && node->character && node->character->kind == kVideoChar) {
        const SRECT& bounds = node->character->shapeBounds;
        displayWidth_ = bounds.isEmpty() ? 0 : bounds.xmax / 20;
        displayHeight_ = bounds.isEmpty() ? 0 : bounds.ymax / 20;
        alphaForm = node->character->videoCodec == kCodecIdAlpha;
    }
    horizontalAdjust_ = verticalAdjust_ = -1;
    // No platform decoder is offered for this codec (chooseDecoder found
    // none), so the software one decodes.
    return decode(node, data, size, alphaForm, true, false);
}

bool Vp6VideoCodec::isKeyFrame(SObject* node, const uint8_t* data, int32_t size) {
    const bool alphaForm =
        node && node->character && node->character->kind == kVideoChar && node->character->videoCodec == 5;
    const int32_t at = alphaForm ? 3 : 0;
    return data && size > at && !(data[at] & 0x80);
}

bool Vp6VideoCodec::decode(SObject* node, const uint8_t* data, int32_t length, bool alphaForm, bool preferGpu,
                           bool decodeOnly) {
    if (!data || length <= 0) return false;
    const int32_t deblocking = deblockingOf(node);
    const bool threaded = workerMode_ == kWorkerRunning;
    const uint8_t* frame = data;
    int32_t frameLength = length;
    if (alphaForm) {
        const uint8_t* alphaFrame = nullptr;
        int32_t alphaLength = 0;
        if (!splitVp6AlphaFrame(data, length, &frame, &frameLength, &alphaFrame, &alphaLength)) return false;
        if (!alpha_) {
            alpha_ = createVp6Decoder(kit_);
            if (!alpha_) return false;
        }
        if (deblocking >= 0) setVp6Postprocessing(alpha_, deblocking, false);
        if (adjustmentsKnown() && !(frame[0] & 0x80) && !displaySizeFrom(alpha_, alphaFrame, alphaLength))
            return false;
        if (decodeVp6Frame(alpha_, alphaFrame, alphaLength) != kVideoOk) return false;
        if (getVp6Frame(alpha_, nullptr, displayWidth_, displayHeight_, nullptr, nullptr) != kVideoOk)
            return false;
    } else if (alpha_) {
        pairVp6Alpha(main_, nullptr);
        destroyVp6Decoder(alpha_);
        alpha_ = nullptr;
    }

    if (!main_) {
        main_ = createVp6Decoder(kit_);
        if (!main_) return false;
        setVp6Postprocessing(main_, -1, threaded);
        setColourMatrix(0, false);
    }
    if (deblocking >= 0) setVp6Postprocessing(main_, deblocking, threaded);
    if (adjustmentsKnown() && !(frame[0] & 0x80) && !displaySizeFrom(main_, frame, frameLength)) return false;
    if (displayWidth_ > kMaxVideoSide || displayHeight_ > kMaxVideoSide) return false;
    // The main frame's header may have changed the size the alpha picture
    // was fetched at: the alpha plane must cover what is shown.
    if (alphaForm &&
        getVp6Frame(alpha_, nullptr, displayWidth_, displayHeight_, nullptr, nullptr) != kVideoOk)
        return false;

    const bool gpu =
        preferGpu && ((node && gpuInterfaceOf(node)) || isLargeFrame(displayWidth_, displayHeight_, node));
    const bool stageVideo = host() && node && host()->stageVideoEntry(node);
    if (node) updateSurface(node, displayWidth_, displayHeight_, stageVideo || gpu, alphaForm, kBitmapArgb32);
    pairVp6Alpha(main_, alphaForm ? alpha_ : nullptr);

    SBitmapCore* surface = bitmap();
    const bool present = !decodeOnly && node && surface->bits() && surface->format() != kBitmapExternal &&
                         surface->width() >= displayWidth_ && surface->height() >= displayHeight_;
    if (decodeVp6Frame(main_, frame, frameLength) != kVideoOk) return false;
    if (present) {
        surface->lockBits(1);
        RgbImage out{RgbImage::kFormatArgb32, surface->width(), surface->height(), 0,
                     surface->rowBytes(),     surface->bits()};
        const int32_t fetched = getVp6Frame(main_, &out, displayWidth_, displayHeight_, nullptr, nullptr);
        if (fetched == kVideoOk) surface->invalidateLevels(0, surface->width() - 1, 0, surface->height() - 1);
        surface->unlockBits();
        if (fetched != kVideoOk) return false;
    } else if (getVp6Frame(main_, nullptr, displayWidth_, displayHeight_, nullptr, nullptr) != kVideoOk) {
        return false;
    } else if (!decodeOnly && node) {
        // A GPU sink takes the planes; the renderer converts them.
        deliverToSink(frameSinkSurface(), main_);
    }
    ++decodedFrames_;
    return true;
}

bool Vp6VideoCodec::codecInfo(std::string& out) const {
    out = hardwareDecoder() ? hardwareDecoder()->description() : "Software,VP6,On2,,";
    return true;
}

} // namespace player
