// A camera's per-frame work on 640 × 480 frames of the capture stand-in:
// the pump of one camera object into one display (wanted: within 2 ms a
// frame), beside a memcpy of the same frame; and copyToByteArray's copy of
// a whole frame into a byte array of its length, beside a plain
// byte-swapping copy of the frame (wanted: within 2×, and no allocation
// once the array has its length: the "allocations" counter).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "api/media/CameraObject.h"
#include "bench/BenchCore.h"
#include "bench/legacy/LegacyBenchPlayer.h"
#include "host/avfoundation/CaptureDevice.h"
#include "host/avfoundation/CaptureSession.h"
#include "player/media/CoreCamera.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "vm/classes/ByteArray.h"
#include "vm/runtime/Toplevel.h"

namespace {

std::atomic<uint64_t> allocations{0};

} // namespace

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace player;

constexpr int kWidth = 640, kHeight = 480;

hostav::DeviceConfig benchDevice() {
    hostav::DeviceConfig d;
    d.uniqueId = d.localizedName = "bench";
    d.position = hostav::DevicePosition::Back;
    d.presets = {hostav::SessionPreset::P640x480};
    hostcg::BitmapContext pixels(kWidth, kHeight);
    std::mt19937 rng(3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    d.frames.push_back(hostcg::Image(std::move(pixels)));
    return d;
}

// A legacy player with the stand-in's cameras and a clock the bench moves.
class CameraBenchPlayer : public benchsupport::LegacyBenchPlayer, public LegacyCameraHost {
public:
    explicit CameraBenchPlayer(HXgc::GC* gc) : LegacyBenchPlayer(gc), cameras(&devices), list(*this, *this) {
        cameras.setViewOrientation([] { return 1; });
        setLegacyCameraHost(this, this);
    }
    ~CameraBenchPlayer() override {
        list.destroyAll();
        setLegacyCameraHost(this, nullptr);
    }
    PlatformCameraManager* cameraManager() override { return &cameras; }
    LegacyCameraList* legacyCameraList() override { return &list; }
    bool captureMuted(const SecurityContext*) override { return false; }
    std::string defaultCameraSetting() override { return {}; }
    void setDefaultCameraSetting(const std::string&) override {}
    double playerTimeMs() override { return clock; }

    HostVideoCaptureDevices devices;
    PlatformCameraManager cameras;
    LegacyCameraList list;
    double clock = 0;
};

// Shows a frame as a display node's bitmap would take it: row by row.
class CopyingDisplay : public CameraDisplay {
public:
    void showCameraFrame(PlatformCamera& device, CoreCamera&, const uint32_t* buffer) override {
        device.draw(buffer, pixels.data(), kWidth, kHeight, size_t(kWidth) * 4);
    }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
};

void BM_CameraPump640x480(benchmark::State& state) {
    hostav::setCameraPermission(true);
    hostav::CaptureDevice::configureDevices({benchDevice()});
    {
        CameraBenchPlayer player(benchsupport::benchCollector(4096));
        LegacyCamera* camera = player.list.getCamera(nullptr, nullptr);
        CoreCamera& core = camera->camera();
        core.setClock([&] { return player.clock; });
        core.setMode(kWidth, kHeight, 30, true);
        CopyingDisplay display;
        camera->attachDisplay(&display);
        camera->pump();
        hostav::CaptureSession* session = core.platformCamera()->session();
        int delivered = 0;
        for (auto _ : state) {
            player.clock += 40;
            if (session && session->captureFrame()) session->outputs().front()->queue()->drain();
            delivered += camera->pump() ? 1 : 0;
        }
        state.counters["delivered"] = benchmark::Counter(delivered, benchmark::Counter::kAvgIterations);
        state.counters["width"] = core.width();
        camera->detachDisplay(&display);
    }
    hostav::CaptureDevice::configureDevices({});
    hostav::setCameraPermission(false);
}
BENCHMARK(BM_CameraPump640x480)->Unit(benchmark::kMicrosecond);

void BM_Memcpy640x480(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0xFF123456), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_Memcpy640x480)->Unit(benchmark::kMicrosecond);

qvmplus::Toplevel* toplevel() {
    static qvmplus::Toplevel* made = qvmplus::Toplevel::create(benchsupport::benchCore(8192));
    return made;
}

void BM_CopyToByteArray640x480(benchmark::State& state) {
    hostav::setCameraPermission(true);
    hostav::CaptureDevice::configureDevices({benchDevice()});
    {
        HostVideoCaptureDevices devices;
        PlatformCameraManager cameras(&devices);
        cameras.enumerate();
        CoreCamera& core = *cameras.findByName("0");
        core.setMode(kWidth, kHeight, 30, true);
        core.addUsers(1);
        uint32_t* frame = core.buffer(0);
        std::mt19937 rng(9);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) frame[i] = rng();
        qvmplus::ByteArray bytes(toplevel());
        const PlatformCamera::Rect all{0, kWidth, 0, kHeight};
        bytes.setPosition(0);
        qvmplus::copyCameraFrameToBytes(*core.platformCamera(), frame, all, bytes);
        const uint64_t before = allocations.load();
        for (auto _ : state) {
            bytes.setPosition(0);
            qvmplus::copyCameraFrameToBytes(*core.platformCamera(), frame, all, bytes);
            benchmark::ClobberMemory();
        }
        state.counters["allocations"] = double(allocations.load() - before);
        state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
        core.addUsers(-1);
    }
    hostav::CaptureDevice::configureDevices({});
    hostav::setCameraPermission(false);
}
BENCHMARK(BM_CopyToByteArray640x480)->Unit(benchmark::kMicrosecond);

void BM_ByteSwapCopy640x480(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight);
    std::mt19937 rng(9);
    for (uint32_t& v : from) v = rng();
    std::vector<uint8_t> to(from.size() * 4);
    for (auto _ : state) {
        uint8_t* out = to.data();
        for (uint32_t v : from) {
            const uint32_t w = __builtin_bswap32(v | 0xFF000000u);
            std::memcpy(out, &w, 4);
            out += 4;
        }
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_ByteSwapCopy640x480)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
