#include "player/stream/PlatformVideoDecoder.h"

#include <cstring>

#include "player/media/PlatformVideoSession.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/stream/DecodePipeline.h"

namespace player {
namespace VantelVideo {

namespace {

// An AVC video payload: the frame type and codec byte, the packet type,
// the 24-bit composition offset, then the body.
constexpr int32_t kAvcHeader = 5;
constexpr uint8_t kSequenceHeader = 0, kCodedUnit = 1, kEndOfSequence = 2;

} // namespace

PlatformVideoDecoder::PlatformVideoDecoder(std::unique_ptr<PlatformVideoSession> session)
    : session_(std::move(session)) {}

PlatformVideoDecoder::~PlatformVideoDecoder() {
    while (!ready_.empty()) {
        giveBack(ready_.front());
        ready_.pop_front();
    }
}

void PlatformVideoDecoder::giveBack(DecodedFrame& frame) {
    if (format_.host)
        format_.host->returnFrame(frame);
    else
        frame = DecodedFrame();
}

bool PlatformVideoDecoder::queryCapabilities(int32_t reserved, MediaCapabilities& caps) {
    (void)reserved;
    caps.kind = 2;
    return true;
}

bool PlatformVideoDecoder::configure(const DecoderConfig& format, ComponentOpenInfo& info) {
    if (!session_ || format.videoCodec != PlatformVideoSession::kCodec || format.audioFormat != kNoCodec)
        return false;
    format_ = format;
    std::strncpy(info.name, session_->description(), ComponentOpenInfo::kNameLength - 1);
    info.name[ComponentOpenInfo::kNameLength - 1] = 0;
    return true;
}

bool PlatformVideoDecoder::push(DecodeUnit* unit, int32_t allowReorder) {
    (void)allowReorder;
    if (!unit) return true;
    if (unit->kind != DecodeUnit::kVideo) {
        unit->release();
        return true;
    }
    // Pictures not yet taken hold the next unit back.
    if (ready_.size() >= kMaxHeld || (!ready_.empty() && unit->frameClass != DecodeUnit::kNeedsNoKey))
        return false;
    const uint8_t* p = unit->data;
    const int32_t size = unit->size;
    if (p && size >= 2 && (p[0] & 0x0F) == PlatformVideoSession::kCodec) {
        const uint8_t type = p[1];
        const uint8_t* body = p + kAvcHeader;
        const int32_t length = size - kAvcHeader;
        if (type == kSequenceHeader) {
            if (length <= 0 || !session_->configure(body, length)) ++failedUnits_;
        } else if (type == kCodedUnit) {
            if (length <= 0 || !session_->decode(body, length, unit->presentationTime())) ++failedUnits_;
        } else if (type == kEndOfSequence) {
            session_->drain();
        }
        takePictures();
        // A drained session takes units again once flushed.
        if (type == kEndOfSequence) session_->flush();
    } else {
        ++failedUnits_;
    }
    unit->release();
    return true;
}

void PlatformVideoDecoder::takePictures() {
    hostav::DecompressedPicture picture;
    while (session_->nextPicture(picture)) {
        if (picture.timeMs < minOutputTime_) continue;
        // The picture in the layout the frames copy from.
        const uint8_t* planes[4] = {picture.planes[0], picture.planes[1], picture.planes[2], nullptr};
        VideoDecoderHandle handle;
        handle.planes = planes;
        handle.width = picture.width;
        handle.height = picture.height;
        handle.yStride = picture.strides[0];
        handle.chromaStride = picture.strides[1];
        if (picture.strides[2] != picture.strides[1]) continue;
        DecodedFrame frame;
        frame.matrixType = picture.matrix;
        frame.fullRange = picture.fullRange;
        if (!format_.host ||
            !outputFrame(frame, &handle, format_.host, picture.width, picture.height, true)) {
            giveBack(frame);
            continue;
        }
        frame.decoder = nullptr;
        frame.timeMs = picture.timeMs;
        frame.platformDecoded = true;
        if (picture.width != width_ || picture.height != height_) {
            width_ = picture.width;
            height_ = picture.height;
            if (format_.listener) format_.listener->videoSizeChanged(width_, height_);
        }
        ++decodedCount_;
        ready_.push_back(frame);
    }
}

void PlatformVideoDecoder::endOfStream() {
    session_->drain();
    takePictures();
    session_->flush();
    if (format_.listener) format_.listener->finished(DecoderEvents::kVideoKind);
}

void PlatformVideoDecoder::flushTo(int32_t ms) {
    while (!ready_.empty()) {
        giveBack(ready_.front());
        ready_.pop_front();
    }
    session_->flush();
    minOutputTime_ = ms;
}

bool PlatformVideoDecoder::getFrame(int32_t ms, DecodedFrame& frame, bool force) {
    (void)ms;
    (void)force;
    if (ready_.empty()) return false;
    frame = ready_.front();
    ready_.pop_front();
    return true;
}

void PlatformVideoDecoder::releaseFrame(DecodedFrame& frame) {
    giveBack(frame);
}

void PlatformVideoDecoder::videoSize(int32_t* width, int32_t* height) {
    *width = width_;
    *height = height_;
}

bool PlatformVideoDecoder::describe(std::string& out) {
    out = session_->description();
    return true;
}

} // namespace VantelVideo
} // namespace player
