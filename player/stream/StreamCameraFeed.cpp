#include "player/stream/StreamCameraFeed.h"

#include "player/core/CorePlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/media/CoreCamera.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/SparkVideoEncoder.h"
#include "player/media/StreamMessage.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/stream/NetStreamCore.h"

namespace player {

StreamCameraFeed::StreamCameraFeed(NetStreamCore& stream, LegacyCamera& camera, int32_t snapshotMs)
    : stream_(stream), camera_(&camera) {
    if (snapshotMs >= 0) {
        snapshotState_ = 1;
        snapshotMs_ = snapshotMs;
    }
    camera.attachStream(this);
}

StreamCameraFeed::~StreamCameraFeed() {
    release(false);
}

void StreamCameraFeed::release(bool pump) {
    LegacyCamera* camera = camera_;
    if (!camera) return;
    camera_ = nullptr;
    if (pump)
        camera->detachStream(this);
    else
        camera->forgetStream(this);
}

bool StreamCameraFeed::publishesVideo() {
    return stream_.mode() == NetStreamCore::kPublishing;
}

bool StreamCameraFeed::readyForVideo() {
    NetConnection* connection = stream_.connection();
    if (!connection || connection->nullConnection() || !connection->isConnected()) return false;
    // A direct publisher hands its frames to its subscribers' streams.
    if (stream_.directPublisher()) return true;
    if (!stream_.streamId()) return false;
    MessageChannel* video = stream_.channel(1);
    return video && video->outgoingCount() < kMaxQueuedFrames;
}

uint32_t StreamCameraFeed::videoClockMs() {
    return uint32_t(stream_.clock().now(stream_.playerClockMs()));
}

int32_t StreamCameraFeed::sendCameraFrame(const EncoderInput& input, const uint32_t* buffer, uint32_t stamp,
                                          int32_t* motion) {
    if (motion) *motion = -1;
    if (!buffer || input.width <= 0 || input.height <= 0) return 0;
    if (!encoder_) {
        CorePlayer* player = stream_.player();
        CTGlobals* globals = player ? player->globals() : nullptr;
        NetStreamCore* core = &stream_;
        encoder_ = std::make_unique<SparkVideoEncoder>([core] { return double(core->playerClockMs()); },
                                                       globals ? globals->creationLock : nullptr);
    }
    const CameraFrame frame = cameraFrameOf(input, buffer);
    int32_t reported = 0;
    StreamMessage* message = encoder_->encode(frame, &reported);
    if (!message) return 0;
    const int32_t length = int32_t(message->payloadLength());
    message->setTimestamp(stamp);
    message->setStreamId(stream_.streamId());
    stream_.routeMessage(message, 1, true);
    stream_.updatePublishTime(true);
    return length;
}

void StreamCameraFeed::sendVideoMessage(const uint8_t* bytes, int32_t length, uint32_t stamp) {
    if (length < 0) return;
    MessageChannel* video = stream_.channel(1);
    if (!video) return;
    stream_.routeMessage(video->makeMessage(kRtmpVideo, bytes, uint32_t(length), stamp), 1, true);
}

uint8_t StreamCameraFeed::videoCodecId() {
    return uint8_t(encoder_ ? encoder_->codecId() : SparkVideoEncoder::kCodecId);
}

void StreamCameraFeed::countDroppedFrame() {
    stream_.countDroppedFrame();
}

} // namespace player
