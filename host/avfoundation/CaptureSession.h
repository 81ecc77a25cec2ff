// Capture sessions over the host's capture devices: a device input, a video
// data output handing BGRA pixel buffers to a sample-buffer delegate on a
// serial dispatch queue, session presets and the running state. A session
// runs only with camera access granted. Frames come when the host (or a
// test) asks the session to capture one: the device's next picture in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/avfoundation/CaptureDevice.h"

namespace hostav {

// A serial dispatch queue: blocks run one at a time, in order, on the
// queue's own thread.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    // Runs what is queued, then ends the thread.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> block);
    // Waits until every block queued so far has run.
    void drain();
    // The queue whose block runs on the calling thread, or null.
    static DispatchQueue* current();

private:
    void run();

    std::string label_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> blocks_;
    bool busy_ = false;
    bool ending_ = false;
    std::thread thread_;
};

constexpr uint32_t kPixelFormat32BGRA = 0x42475241; // 'BGRA'
constexpr uint32_t kPixelFormat24RGB = 0x00000018;

// One captured picture: rows of bytesPerRow bytes, top row first; in BGRA
// a pixel is the 32-bit word 0xAARRGGBB in the host's byte order.
class PixelBuffer {
public:
    PixelBuffer(int width, int height, size_t bytesPerRow, uint32_t format, bool lockFails = false);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t pixelFormat() const { return format_; }
    // The pixels are reachable only between a successful lock and its unlock.
    bool lockBaseAddress();
    void unlockBaseAddress();
    uint8_t* baseAddress() { return locked_ ? bytes_.data() : nullptr; }
    // The bytes, for whoever makes the picture.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    int width_, height_;
    size_t bytesPerRow_;
    uint32_t format_;
    bool lockFails_;
    int locked_ = 0;
    std::vector<uint8_t> bytes_;
};

struct SampleBuffer {
    std::shared_ptr<PixelBuffer> imageBuffer;
};

class VideoDataOutput;

class SampleBufferDelegate {
public:
    virtual ~SampleBufferDelegate() = default;
    // On the output's queue; the sample buffer lives for the call.
    virtual void captureOutput(VideoDataOutput* output, const SampleBuffer* sample) = 0;
};

class DeviceInput {
public:
    // Null, with the reason, when the device gives no input.
    static std::shared_ptr<DeviceInput> make(std::shared_ptr<CaptureDevice> device, std::string* error);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

    explicit DeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

private:
    std::shared_ptr<CaptureDevice> device_;
};

class VideoDataOutput {
public:
    void setPixelFormat(uint32_t format) { format_ = format; }
    uint32_t pixelFormat() const { return format_; }
    // The shortest time between two frames, value / timescale seconds.
    void setMinFrameDuration(int64_t value, int32_t timescale) {
        minDurationValue_ = value;
        minDurationScale_ = timescale;
    }
    int64_t minFrameDurationValue() const { return minDurationValue_; }
    int32_t minFrameDurationTimescale() const { return minDurationScale_; }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardsLate_ = discard; }
    bool alwaysDiscardsLateVideoFrames() const { return discardsLate_; }
    void setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate,
                                 std::shared_ptr<DispatchQueue> queue);
    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }
    const std::shared_ptr<SampleBufferDelegate>& delegate() const { return delegate_; }

private:
    friend class CaptureSession;
    uint32_t format_ = kPixelFormat32BGRA;
    int64_t minDurationValue_ = 0;
    int32_t minDurationScale_ = 0;
    bool discardsLate_ = true;
    std::shared_ptr<SampleBufferDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

class CaptureSession {
public:
    ~CaptureSession();

    // With an input, only presets its device supports; otherwise any (a
    // preset its device later refuses falls back to High when it starts).
    bool canSetSessionPreset(SessionPreset preset) const;
    void setSessionPreset(SessionPreset preset) { preset_ = preset; }
    SessionPreset sessionPreset() const { return preset_; }

    bool canAddInput(const DeviceInput& input) const { return inputs_.empty() && input.device(); }
    void addInput(std::shared_ptr<DeviceInput> input);
    void removeInput(const DeviceInput* input);
    const std::vector<std::shared_ptr<DeviceInput>>& inputs() const { return inputs_; }
    bool canAddOutput(const VideoDataOutput&) const { return outputs_.empty(); }
    void addOutput(std::shared_ptr<VideoDataOutput> output);
    void removeOutput(const VideoDataOutput* output);
    const std::vector<std::shared_ptr<VideoDataOutput>>& outputs() const { return outputs_; }

    // Runs with camera access, an input and an output; false otherwise.
    bool startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }

    // Captures the device's next picture for the output: queued to its
    // delegate, unless late frames are discarded and the previous one is
    // still with the delegate. False when nothing was handed over.
    bool captureFrame();

    // The sessions running, for a host that captures for every camera.
    static std::vector<CaptureSession*> running();

private:
    SessionPreset preset_ = SessionPreset::High;
    std::vector<std::shared_ptr<DeviceInput>> inputs_;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs_;
    bool running_ = false;
    size_t nextFrame_ = 0;
};

} // namespace hostav
