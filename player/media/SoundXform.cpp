#include "player/media/SoundXform.h"

#include "player/media/SoundDesc.h"

#include <algorithm>

namespace player {

void SoundXform::concat(SoundXform* out, const SoundXform& a, const SoundXform& b) {
    SoundXform r;
    r.volume = a.volume * b.volume / 100;
    r.leftToLeft = (a.leftToLeft * b.leftToLeft + a.leftToRight * b.rightToLeft) / 100;
    r.rightToLeft = (a.rightToLeft * b.leftToLeft + a.rightToRight * b.rightToLeft) / 100;
    r.leftToRight = (a.leftToRight * b.rightToRight + a.leftToLeft * b.leftToRight) / 100;
    r.rightToRight = (a.rightToRight * b.rightToRight + a.rightToLeft * b.leftToRight) / 100;
    *out = r;
}

namespace {
int16_t clampScaled(int64_t product, int64_t divisor) {
    int64_t v = product / divisor;
    if (v < -32768 || v > 32767) return product < -(divisor - 1) ? -32768 : 32767;
    return static_cast<int16_t>(v);
}
} // namespace

void applySoundXform(int16_t* s, int frames, int format, const SoundXform& x) {
    if (!soundformat::is16Bit(format) || x.isIdentity() || frames <= 0) return;
    if (soundformat::isStereo(format)) {
        for (int i = 0; i < frames; ++i) {
            int64_t l = s[2 * i], r = s[2 * i + 1];
            int64_t pl = x.volume * (x.leftToLeft * l + x.rightToLeft * r);
            int64_t pr = x.volume * (x.leftToRight * l + x.rightToRight * r);
            s[2 * i] = clampScaled(pl, 10000);
            s[2 * i + 1] = clampScaled(pr, 10000);
        }
    } else {
        for (int i = 0; i < frames; ++i) s[i] = clampScaled(static_cast<int64_t>(x.volume) * s[i], 100);
    }
}

void applyEnvelope(int format, void* data, int length, int position, const SoundEnvelope& env) {
    int count = std::min(env.count, SoundEnvelope::kMaxPoints);
    if (count <= 0 || length <= 0) return;
    int shift = 3 - ((format & soundformat::kRateMask) >> 2);
    bool stereo = soundformat::isStereo(format);
    bool wide = soundformat::is16Bit(format);
    int channels = stereo ? 2 : 1;
    int frameIndex = 0;
    int framesTotal = length >> shift;
    while (frameIndex < framesTotal) {
        // The first point after the current position.
        int next = 0;
        while (next < count && env.points[next].position <= position) ++next;
        int64_t levelL, levelR, slopeL = 0, slopeR = 0;
        int pieceSamples;
        if (next == 0 || next == count) {
            const EnvelopePoint& p = env.points[next == 0 ? 0 : count - 1];
            levelL = int64_t(p.leftLevel) << 15;
            levelR = int64_t(p.rightLevel) << 15;
            pieceSamples =
                next == 0 ? env.points[0].position - position : (framesTotal - frameIndex) << shift;
        } else {
            const EnvelopePoint& a = env.points[next - 1];
            const EnvelopePoint& b = env.points[next];
            int interval = std::max(1, (b.position - a.position) >> shift);
            int into = (position - a.position) >> shift;
            slopeL = (int64_t(b.leftLevel - a.leftLevel) << 15) / interval;
            slopeR = (int64_t(b.rightLevel - a.rightLevel) << 15) / interval;
            levelL = (int64_t(a.leftLevel) << 15) + slopeL * into;
            levelR = (int64_t(a.rightLevel) << 15) + slopeR * into;
            pieceSamples = b.position - position;
        }
        int frames = std::clamp(pieceSamples >> shift, 1, framesTotal - frameIndex);
        if (!stereo) {
            levelL = (levelL + levelR) / 2;
            slopeL = (slopeL + slopeR) / 2;
        }
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                int64_t level = (c == 0 ? levelL : levelR) >> 15;
                int idx = (frameIndex + f) * channels + c;
                if (wide) {
                    auto* p = static_cast<int16_t*>(data);
                    p[idx] = static_cast<int16_t>((p[idx] * level) >> 15);
                } else {
                    auto* p = static_cast<uint8_t*>(data);
                    p[idx] = static_cast<uint8_t>(128 + (((p[idx] - 128) * level) >> 15));
                }
            }
            levelL += slopeL;
            levelR += slopeR;
        }
        frameIndex += frames;
        position += frames << shift;
    }
}

} // namespace player
