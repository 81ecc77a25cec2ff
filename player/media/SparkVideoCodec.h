// The decoder of Spark video (codec 2) in a video node: a software decoder
// behind the Spark adapter, made at 320 x 240 and made again at each change
// of the picture size, converting straight into the node's bitmap. A heap
// that aborts for lack of memory takes the kit's shared tables back.
#pragma once

#include <cstdint>
#include <string>

#include "gc/OOMCallback.h"
#include "player/media/VideoCodec.h"

namespace player {

class SparkVideoCodec : public VideoCodec, public HXgc::OOMCallback {
public:
    static constexpr int32_t kCodecId = 2;

    SparkVideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue);
    ~SparkVideoCodec() override;

    // 2 for index 0, else -1.
    int32_t codecId(int32_t index) const override { return index == 0 ? kCodecId : -1; }
    // A frame of an embedded stream: a hardware decoder first (none is
    // offered for this codec here), then the software one.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size) override;
    bool decode(SObject* node, const uint8_t* data, int32_t length, bool preferGpu, bool decodeOnly);
    // True without a decoder, else an intra picture.
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t length) override;
    const VideoDecoderHandle* currentPicture() const override { return handle_; }
    bool codecInfo(std::string& out) const override;
    void memoryStatusChange(int32_t from, int32_t to) override;

    const VideoDecoderHandle* handle() const { return handle_; }
    int32_t decodedFrames() const { return decodedFrames_; }
    int32_t lastDeblocking() const { return lastDeblocking_; }

private:
    void createHandle(int32_t width, int32_t height);
    void destroyHandle();

    VideoDecoderHandle* handle_ = nullptr;
    bool registered_ = false;
    int32_t decodedFrames_ = 0;
    int32_t lastDeblocking_ = -1;
};

} // namespace player
