// The decoder of screen video (codec 3) and screen video 2 (codec 6) in a
// video node: a block grid over zlib whose blocks persist between frames,
// rendered into the node's bitmap. It binds no hardware decoder and never
// presents on a GPU surface.
#pragma once

#include <cstdint>

#include "player/media/ScreenVideoGrid.h"
#include "player/media/VideoCodec.h"

namespace player {

class ScreenVideoCodec : public VideoCodec {
public:
    static constexpr int32_t kCodecId = 3;
    static constexpr int32_t kCodecId2 = 6;

    ScreenVideoCodec(VideoCodecHost* host, SObject* node, int32_t ownerValue);

    // 3 for index 0, 6 for index 1, else -1.
    int32_t codecId(int32_t index) const override {
        return index == 0 ? kCodecId : index == 1 ? kCodecId2 : -1;
    }
    // A whole video message: the frame byte (frame type, codec), the sizes,
    // then the blocks. decodeOnly: the blocks change, nothing is drawn.
    bool decodeMessage(SObject* node, const uint8_t* data, int32_t length, bool decodeOnly);
    // A frame embedded in a timeline: the message without its frame byte,
    // of the codec the node's character names.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size) override;
    // A message is a key frame by its frame byte; an embedded frame when
    // it carries every block of the grid.
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) override;

    const ScreenVideoGrid& grid() const { return grid_; }
    int32_t decodedFrames() const { return decodedFrames_; }

private:
    // The packet from its sizes on (byte 1 of a message).
    bool decodePacket(SObject* node, const uint8_t* sizes, int32_t length, int32_t codec, bool keyFrame,
                      bool decodeOnly);
    // Whether the packet's first block set carries every cell of its grid.
    static bool carriesEveryBlock(const uint8_t* sizes, int32_t length, int32_t codec);
    int32_t embeddedCodec(SObject* node) const;

    ZlibScreenVideoGrid grid_;
    int32_t decodedFrames_ = 0;
};

} // namespace player
