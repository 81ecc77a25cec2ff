// The codec a camera's local preview is shown with while the camera does
// not encode: the preview is drawn in software from the camera's RGB
// frames, so it decodes nothing; it answers codec id 0 and describes
// itself as such.
#pragma once

#include <cstdint>
#include <string>

#include "player/media/VideoCodec.h"

namespace player {

class CameraPreviewCodec : public VideoCodec {
public:
    static constexpr int32_t kCodecId = 0;
    static constexpr const char* kDescription = "Software,RGB,Corvane,,";

    explicit CameraPreviewCodec(VideoCodecHost* host) : VideoCodec(host, 0) {}

    int32_t codecId(int32_t index) const override { return index == 0 ? kCodecId : -1; }
    bool codecInfo(std::string& out) const override {
        out = kDescription;
        return true;
    }
};

// The preview codec a camera wants for the codec id of what it encodes (0
// while it encodes nothing): `current` when its id for index 0 already is
// that one, else a new one (a Spark decoder for 2, the camera preview codec
// otherwise) that replaces it. The result holds one reference.
VideoCodec* previewCodecFor(VideoCodec* current, int32_t codec, VideoCodecHost* host);

} // namespace player
