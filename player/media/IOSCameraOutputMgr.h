// The sample-buffer delegate of a capturing camera: hands each frame the
// capture session delivers (on the camera's frames queue) to its camera.
// The camera detaches it when capture stops, so that a frame still queued
// never reaches a camera that has gone.
#pragma once

#include <mutex>

#include "host/avfoundation/CaptureSession.h"

namespace player {

class PlatformCamera;

class IOSCameraOutputMgr : public hostav::SampleBufferDelegate {
public:
    explicit IOSCameraOutputMgr(PlatformCamera* camera) : camera_(camera) {}
    void captureOutput(hostav::VideoDataOutput* output, const hostav::SampleBuffer* sample) override;
    void detach();

private:
    std::mutex lock_;
    PlatformCamera* camera_;
};

} // namespace player
