// Sound transforms (volume and the four pan weights, in percent) and the
// envelope applied to rendered sound data.
#pragma once

#include <cstdint>

namespace player {

struct SoundXform {
    int volume = 100;
    int leftToLeft = 100;
    int rightToLeft = 0;
    int leftToRight = 0;
    int rightToRight = 100;

    bool isIdentity() const {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 &&
               rightToRight == 100;
    }
    bool operator==(const SoundXform&) const = default;

    // The transform that applies a, then b; out may be a or b.
    static void concat(SoundXform* out, const SoundXform& a, const SoundXform& b);
};

// Applies the transform to 16-bit data in place (stereo or mono per format);
// other formats and the identity are left alone.
void applySoundXform(int16_t* samples, int frames, int format, const SoundXform& x);

struct EnvelopePoint {
    int position = 0; // 44.1 kHz samples from the start of the sound
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

struct SoundEnvelope {
    static constexpr int kMaxPoints = 8;
    int count = 0;
    EnvelopePoint points[kMaxPoints];
};

// Scales `length` 44.1 kHz samples of data in `format`, which start at
// `position` of the sound, by the envelope's levels (32,768 = unity).
void applyEnvelope(int format, void* data, int length, int position, const SoundEnvelope& envelope);

} // namespace player
