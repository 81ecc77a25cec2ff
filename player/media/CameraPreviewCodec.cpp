#include "player/media/CameraPreviewCodec.h"

#include <new>

#include "player/media/SparkVideoCodec.h"

namespace player {

VideoCodec* previewCodecFor(VideoCodec* current, int32_t codec, VideoCodecHost* host) {
    if (current && current->codecId(0) == codec) return current;
    VideoCodec* next = codec == SparkVideoCodec::kCodecId
                           ? static_cast<VideoCodec*>(new (std::nothrow) SparkVideoCodec(host, nullptr, 0))
                           : new (std::nothrow) CameraPreviewCodec(host);
    if (!next) return current;
    next->addRef();
    if (current) current->dropRef();
    return next;
}

} // namespace player
