// Where a legacy camera's frames go and who hears about them: the displays
// that show them, the encoders that compress them, the published streams
// that send them, and the current-API camera object. The display list, the
// codec outputs, the streams and the script API implement these; a pump
// calls them on the main thread while it holds the frame it took.
#pragma once

#include <cstdint>

#include "player/media/VideoEncoder.h"

namespace player {

class CoreCamera;
class PlatformCamera;

// What an encoder is given for every frame (made when capture starts for
// one camera object).
struct EncoderInput {
    // The camera whose settings (bandwidth, quality) the frames follow.
    CoreCamera* camera = nullptr;
    const int* keyFrameInterval = nullptr;
    int width = 0;
    int height = 0;
    float frameRate = 0;
    uintptr_t words[2] = {0, 0};
};

// The frame an encoder is handed for `buffer` (32-bit pixels, rows
// bottom-up) under the camera's settings of `input`.
CameraFrame cameraFrameOf(const EncoderInput& input, const uint32_t* buffer);

// A display showing the camera: it gets every delivered frame. `buffer` is
// the camera's read buffer (rows bottom-up, width × height words).
class CameraDisplay {
public:
    virtual ~CameraDisplay() = default;
    virtual void showCameraFrame(PlatformCamera& device, CoreCamera& camera, const uint32_t* buffer) = 0;
    // The camera stopped or let the display go: it shows nothing more.
    virtual void cameraDetached() {}
    // The camera is going: the display must not reach it again.
    virtual void cameraReleased() {}
    // After a frame was shown, with the camera's buffers and settings free
    // again (script may run).
    virtual void cameraFrameDone() {}
};

// A video encoder: compresses a frame and answers the encoded length and
// its motion figure (100: the same picture as the last frame; -1 none).
class CameraEncoder {
public:
    virtual ~CameraEncoder() = default;
    virtual int32_t encodeCameraFrame(const EncoderInput& input, const uint32_t* buffer, int32_t* motion) = 0;
    virtual uint8_t codecId() const = 0;
};

// A stream publishing the camera. The camera stamps what it sends with the
// stream's clock, never earlier than what it sent the stream last.
class CameraStreamPublisher {
public:
    virtual ~CameraStreamPublisher() = default;
    virtual bool publishesVideo() = 0;
    virtual bool readyForVideo() = 0;
    // The stream's clock for a message's timestamp, in ms.
    virtual uint32_t videoClockMs() = 0;
    // Encodes one frame with the stream's codec and sends it stamped
    // `stamp`; answers the message's length.
    virtual int32_t sendCameraFrame(const EncoderInput& input, const uint32_t* buffer, uint32_t stamp,
                                    int32_t* motion) = 0;
    // Sends one video message of `length` bytes stamped `stamp`.
    virtual void sendVideoMessage(const uint8_t* bytes, int32_t length, uint32_t stamp) = 0;
    // The first codec id of the stream's video.
    virtual uint8_t videoCodecId() = 0;
    virtual void countDroppedFrame() = 0;
    // 0 none, 1 a single snapshot asked for, 2 taken.
    virtual int32_t snapshotState() = 0;
    virtual void setSnapshotState(int32_t state) = 0;
    // How long a single snapshot lasts on the stream, in ms (below 1: no
    // end is sent).
    virtual int32_t snapshotDurationMs() = 0;
    // The camera let the stream go by itself (its snapshot was taken, or
    // the camera is going): the stream must not reach it again.
    virtual void cameraLetGo() {}
};

// The current-API camera object of a legacy camera.
class CameraScriptListener {
public:
    virtual ~CameraScriptListener() = default;
    virtual bool hearsActivity() = 0;
    // Someone listens for every frame: the camera captures for it as for
    // an attached display.
    virtual bool wantsFrames() { return false; }
    virtual void cameraActivity(bool active) = 0;
    virtual void cameraFrame() = 0;
};

} // namespace player
