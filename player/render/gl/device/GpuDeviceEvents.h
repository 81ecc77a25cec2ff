// What a GL display context tells whoever shows its frames about the GPU
// under it: the device lost its GL objects and was set up again, and the
// device ran out of memory. The player answers it.
#pragma once

namespace player {

class GpuDeviceEvents {
public:
    // The device is about to lose its GL objects (a forced change of its
    // drawable), and is usable again with them made anew.
    virtual void gpuDeviceLost() = 0;
    virtual void gpuDeviceRestored() = 0;
    // An error read found the GPU out of memory. Told at every such read:
    // the receiver handles one condition once.
    virtual void gpuOutOfMemory() = 0;

protected:
    ~GpuDeviceEvents() = default;
};

} // namespace player
