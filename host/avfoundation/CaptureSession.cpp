#include "host/avfoundation/CaptureSession.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace hostav {

namespace {

thread_local DispatchQueue* currentQueue = nullptr;

std::mutex& runningLock() {
    static std::mutex lock;
    return lock;
}

std::vector<CaptureSession*>& runningSessions() {
    static std::vector<CaptureSession*> sessions;
    return sessions;
}

} // namespace

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DispatchQueue::async(std::function<void()> block) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        blocks_.push_back(std::move(block));
    }
    changed_.notify_all();
}

void DispatchQueue::drain() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return blocks_.empty() && !busy_; });
}

DispatchQueue* DispatchQueue::current() {
    return currentQueue;
}

void DispatchQueue::run() {
    currentQueue = this;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return ending_ || !blocks_.empty(); });
        if (blocks_.empty()) return;
        std::function<void()> block = std::move(blocks_.front());
        blocks_.pop_front();
        busy_ = true;
        hold.unlock();
        block();
        hold.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

PixelBuffer::PixelBuffer(int width, int height, size_t bytesPerRow, uint32_t format, bool lockFails)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), format_(format), lockFails_(lockFails),
      bytes_(bytesPerRow * size_t(height)) {}

bool PixelBuffer::lockBaseAddress() {
    if (lockFails_) return false;
    ++locked_;
    return true;
}

void PixelBuffer::unlockBaseAddress() {
    if (locked_ > 0) --locked_;
}

std::shared_ptr<DeviceInput> DeviceInput::make(std::shared_ptr<CaptureDevice> device, std::string* error) {
    if (!device || device->config().inputFails) {
        if (error) *error = "the device cannot be opened";
        return nullptr;
    }
    return std::make_shared<DeviceInput>(std::move(device));
}

void VideoDataOutput::setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate,
                                              std::shared_ptr<DispatchQueue> queue) {
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

CaptureSession::~CaptureSession() {
    stopRunning();
    // Frames already queued may still reach the delegate: they hold what
    // they use.
}

bool CaptureSession::canSetSessionPreset(SessionPreset preset) const {
    return inputs_.empty() || inputs_.front()->device()->supportsPreset(preset);
}

void CaptureSession::addInput(std::shared_ptr<DeviceInput> input) {
    if (input && canAddInput(*input)) inputs_.push_back(std::move(input));
}

void CaptureSession::removeInput(const DeviceInput* input) {
    std::erase_if(inputs_, [input](const std::shared_ptr<DeviceInput>& i) { return i.get() == input; });
}

void CaptureSession::addOutput(std::shared_ptr<VideoDataOutput> output) {
    if (output && canAddOutput(*output)) outputs_.push_back(std::move(output));
}

void CaptureSession::removeOutput(const VideoDataOutput* output) {
    std::erase_if(outputs_,
                  [output](const std::shared_ptr<VideoDataOutput>& o) { return o.get() == output; });
}

bool CaptureSession::startRunning() {
    if (running_) return true;
    if (!cameraPermission() || inputs_.empty() || outputs_.empty()) return false;
    if (!inputs_.front()->device()->supportsPreset(preset_)) preset_ = SessionPreset::High;
    running_ = true;
    std::lock_guard<std::mutex> hold(runningLock());
    runningSessions().push_back(this);
    return true;
}

void CaptureSession::stopRunning() {
    if (!running_) return;
    running_ = false;
    std::lock_guard<std::mutex> hold(runningLock());
    std::erase(runningSessions(), this);
}

std::vector<CaptureSession*> CaptureSession::running() {
    std::lock_guard<std::mutex> hold(runningLock());
    return runningSessions();
}

bool CaptureSession::captureFrame() {
    if (!running_ || inputs_.empty() || outputs_.empty()) return false;
    const std::shared_ptr<VideoDataOutput>& output = outputs_.front();
    const DeviceConfig& device = inputs_.front()->device()->config();
    if (device.frames.empty() || !output->delegate_ || !output->queue_) return false;
    if (output->discardsLate_ && output->inFlight_->load() > 0) return false;
    const hostcg::Image& picture = device.frames[nextFrame_++ % device.frames.size()];
    const int w = picture.width(), h = picture.height();
    const bool bgra = output->format_ == kPixelFormat32BGRA;
    const size_t pixelBytes = bgra ? 4 : 3;
    auto buffer = std::make_shared<PixelBuffer>(w, h, size_t(w) * pixelBytes + size_t(device.rowPadding),
                                                output->format_, device.baseAddressLockFails);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = buffer->bytes().data() + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < w; ++x) {
            const uint32_t argb = picture.bitmap().pixel(x, y);
            if (bgra) {
                std::memcpy(row + size_t(x) * 4, &argb, 4);
            } else {
                row[x * 3] = uint8_t(argb >> 16);
                row[x * 3 + 1] = uint8_t(argb >> 8);
                row[x * 3 + 2] = uint8_t(argb);
            }
        }
    }
    output->inFlight_->fetch_add(1);
    std::shared_ptr<SampleBufferDelegate> delegate = output->delegate_;
    std::shared_ptr<std::atomic<int>> inFlight = output->inFlight_;
    VideoDataOutput* raw = output.get();
    std::weak_ptr<VideoDataOutput> alive = output;
    output->queue_->async([delegate, inFlight, raw, alive, buffer] {
        SampleBuffer sample{buffer};
        // An output torn down meanwhile still lets its delegate see the
        // frame, as a platform queue would; the pointer is only passed on.
        delegate->captureOutput(alive.expired() ? nullptr : raw, &sample);
        inFlight->fetch_sub(1);
    });
    return true;
}

} // namespace hostav
