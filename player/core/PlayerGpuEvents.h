// The player's side of its views' GPU devices: it hears of device losses,
// restorations and the first out-of-memory condition, and counts them.
#pragma once

#include <cstdint>

#include "player/render/gl/device/GpuDeviceEvents.h"

namespace player {

class PlayerGpuEvents final : public GpuDeviceEvents {
public:
    void gpuDeviceLost() override { ++deviceLosses_; }
    void gpuDeviceRestored() override { ++deviceRestores_; }
    // The first report raises the condition; later ones are the same
    // condition, so it is reported once.
    void gpuOutOfMemory() override { outOfMemory_ = 1; }

    int32_t deviceLosses() const { return deviceLosses_; }
    int32_t deviceRestores() const { return deviceRestores_; }
    bool outOfMemory() const { return outOfMemory_ != 0; }
    int32_t outOfMemoryReports() const { return outOfMemory_; }

private:
    int32_t deviceLosses_ = 0;
    int32_t deviceRestores_ = 0;
    uint8_t outOfMemory_ = 0;
};

} // namespace player
