// The colour transform (a multiplier in 8.8 and an add term per channel),
// the 32-bit colour SRGB and the 16-bit-per-channel Color16 it applies to.
#pragma once

#include <cstdint>

namespace player {

// A 32-bit ARGB word, alpha in the top byte.
struct SRGB {
    uint32_t argb = 0;
    static SRGB fromChannels(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return SRGB{uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b};
    }
    uint8_t alpha() const { return uint8_t(argb >> 24); }
    uint8_t red() const { return uint8_t(argb >> 16); }
    uint8_t green() const { return uint8_t(argb >> 8); }
    uint8_t blue() const { return uint8_t(argb); }
    friend bool operator==(const SRGB&, const SRGB&) = default;
};

// Four 16-bit channels in the memory order of an ARGB word, widened.
struct Color16 {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
    friend bool operator==(const Color16&, const Color16&) = default;
};

struct ColorTransform {
    // 0: identity; bit 0: some multiplier differs from 256; bit 1: some add
    // term differs from 0. A cache: whoever changes the values calls
    // updateFlags.
    int32_t flags = 0;
    int16_t aMul = 256, aAdd = 0;
    int16_t rMul = 256, rAdd = 0;
    int16_t gMul = 256, gAdd = 0;
    int16_t bMul = 256, bAdd = 0;

    static constexpr int32_t kHasMultiply = 1;
    static constexpr int32_t kHasAdd = 2;

    void setIdentity() { *this = ColorTransform{}; }
    void updateFlags();
    // This becomes u followed by this, in place.
    void concat(const ColorTransform& u);
    // out = u followed by t.
    static void concatInto(ColorTransform& out, const ColorTransform& t, const ColorTransform& u);
    void applyToColors(Color16* colors, int count) const;
    // One ARGB word through the transform: each channel offset + (channel ×
    // multiplier >> 8) as a signed 16-bit value, clamped to 0..255.
    uint32_t applyToColor(uint32_t argb) const;
    // The alpha multiplier (unsigned) at most 256 and nothing else changed.
    bool isAlphaScaleOnly() const;
    bool isAlphaOnly() const { return isAlphaScaleOnly(); }
    // A gradient ramp: its record count in byte 0 and its colours as 32-bit
    // ARGB words from byte 20 on. The count is cut to 16 in the ramp itself.
    void applyToGradientRamp(uint8_t* ramp) const;

    friend bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

} // namespace player
