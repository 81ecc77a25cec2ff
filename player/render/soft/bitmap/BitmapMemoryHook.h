// What hears about the memory of bitmap data objects (the telemetry memory
// sampler): told after an object's charged size changes and when the object
// is destroyed. A player without one reports nothing.
#pragma once

namespace player {

class BitmapMemoryHook {
public:
    virtual void sizeChanged(const void* object) = 0;
    virtual void freed(const void* object) = 0;

protected:
    virtual ~BitmapMemoryHook() = default;
};

} // namespace player
