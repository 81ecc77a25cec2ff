// The decoder of VP6 video (codec 4) and VP6 with an alpha channel (codec
// 5) in a video node: a main decoder handle, and an alpha handle while
// alpha frames arrive, behind the VP6 adapter. Embedded frames show at the
// size of the node's video character; a stream message carries its own
// cropping in its second byte. The first message decides once whether a
// worker thread runs beside the decoder (two processors or more); frames
// always decode on the calling thread, so the worker only waits to be
// started until it is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/media/VideoCodec.h"

namespace hostcodeckits {
struct Vp6Kit;
}

namespace player {

class TSafeThread;
class WaitEvent;

class Vp6VideoCodec : public VideoCodec {
public:
    static constexpr int32_t kCodecId = 4;
    static constexpr int32_t kCodecIdAlpha = 5;
    static constexpr int32_t kWorkerThreadKind = 109;
    static constexpr uint32_t kWorkerStopMs = 2000;
    enum WorkerMode : int32_t { kNoWorker = 0, kWorkerRunning = 1, kWorkerUndecided = 2 };

    // kit null: the platform's VP6 kit.
    Vp6VideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue,
                  const hostcodeckits::Vp6Kit* kit = nullptr);
    ~Vp6VideoCodec() override;

    // 4 for index 0, 5 for index 1, else -1.
    int32_t codecId(int32_t index) const override {
        return index == 0 ? kCodecId : index == 1 ? kCodecIdAlpha : -1;
    }
    // A stream message: type 9 only; its payload is the frame byte (frame
    // type and codec), the cropping byte (horizontal in the high nibble,
    // vertical in the low one), then the frame.
    bool decodeMessage(SObject* node, int32_t type, const uint8_t* payload, int32_t length, bool preferGpu,
                       bool decodeOnly);
    // A frame embedded in a timeline, shown at the character's size.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size) override;
    // The frame's first byte (after the alpha offset for codec 5) has its
    // top bit clear.
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) override;
    const VideoDecoderHandle* currentPicture() const override { return main_; }
    bool codecInfo(std::string& out) const override;
    // One frame; alphaForm: the alpha offset, the main frame, the alpha
    // frame.
    bool decode(SObject* node, const uint8_t* data, int32_t length, bool alphaForm, bool preferGpu,
                bool decodeOnly);

    const VideoDecoderHandle* mainHandle() const { return main_; }
    const VideoDecoderHandle* alphaHandle() const { return alpha_; }
    int32_t displayWidth() const { return displayWidth_; }
    int32_t displayHeight() const { return displayHeight_; }
    int32_t workerMode() const { return workerMode_; }
    bool workerRunning() const;
    int32_t decodedFrames() const { return decodedFrames_; }

private:
    static int32_t workerLoop(void* self);
    void decideWorker();
    void stopWorker();
    // The character's deblocking setting 0 to 7, or -1 without one.
    static int32_t deblockingOf(SObject* node);
    bool adjustmentsKnown() const { return horizontalAdjust_ != -1 || verticalAdjust_ != -1; }
    // A key frame's coded size less the adjustments becomes the display
    // size; false when the header does not parse.
    bool displaySizeFrom(VideoDecoderHandle* handle, const uint8_t* frame, int32_t length);

    const hostcodeckits::Vp6Kit* kit_;
    VideoDecoderHandle* main_ = nullptr;
    VideoDecoderHandle* alpha_ = nullptr;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    int32_t horizontalAdjust_ = 0;
    int32_t verticalAdjust_ = 0;
    int32_t workerMode_ = kWorkerUndecided;
    std::unique_ptr<WaitEvent> start_;
    std::unique_ptr<WaitEvent> done_;
    std::unique_ptr<TSafeThread> worker_;
    std::atomic<bool> stop_{false};
    int32_t decodedFrames_ = 0;
};

} // namespace player
