// The gradient ramps of one player, shared by every gradient fill with the
// same stops and interpolation and counted by their users.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "player/render/soft/raster/GradientFillData.h"

namespace player {

// The 257 premultiplied ARGB entries of a ramp from a record; interpolation
// 1 works in linear light.
void buildGradientRamp(const GradientRecord& record, uint32_t* ramp, int32_t interpolation);
// The same in floats: red, green, blue, alpha per entry, 0 to 255.
void buildGradientRampFloat(const GradientRecord& record, float* ramp, int32_t interpolation);
// The sRGB transfer functions on the blue, green and red bytes of a word,
// and on three floats.
uint32_t srgbToLinearBytes(uint32_t argb);
uint32_t linearToSrgbBytes(uint32_t argb);
void linearToSrgbFloat(float* rgb);

class GradRampHashTable {
public:
    GradRampHashTable() = default;
    ~GradRampHashTable();
    GradRampHashTable(const GradRampHashTable&) = delete;
    GradRampHashTable& operator=(const GradRampHashTable&) = delete;

    // The shared ramp of the gradient's stops and interpolation, counted.
    const uint32_t* acquire(const GradientFillData& gradient);
    // Drops one count of a ramp; the entry goes with its last user. Ramps
    // not in the table, or already at 0, are ignored.
    void release(const uint32_t* ramp);
    size_t size() const;
    static uint32_t hashOf(const GradientFillData& gradient);

private:
    struct Entry {
        GradientFillData key;
        uint32_t ramp[257];
        int32_t count = 0;
    };
    mutable std::mutex lock_;
    std::unordered_multimap<uint32_t, std::unique_ptr<Entry>> entries_;
};

} // namespace player
