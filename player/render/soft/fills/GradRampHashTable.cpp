#include "player/render/soft/fills/GradRampHashTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

uint8_t channel(uint32_t argb, int32_t shift) {
    return uint8_t(argb >> shift);
}

uint32_t toLinearByte(uint32_t c) {
    const float v = float(c) / 255.0f;
    const double linear = v <= 0.04045f ? double(v / 12.92f) : std::pow((double(v) + 0.055) / 1.055, 2.4);
    return uint32_t(linear * 255.0);
}

uint32_t toSrgbByte(uint32_t c) {
    const float v = float(c) / 255.0f;
    const double s = v <= 0.0031308f ? double(v * 12.92f) : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
    return uint32_t(std::clamp(s * 255.0, 0.0, 255.0));
}

bool sameKey(const GradientFillData& a, const GradientFillData& b) {
    if ((a.spreadInterp & 3) != (b.spreadInterp & 3) || a.record.count != b.record.count) return false;
    for (int32_t i = 0; i < a.record.count; ++i)
        if (a.record.ratios[i] != b.record.ratios[i] || a.record.colors[i] != b.record.colors[i])
            return false;
    return true;
}

template <typename Store>
void walkStops(const GradientRecord& record, int32_t interpolation, Store&& store) {
    const int32_t n = std::min<int32_t>(record.count, GradientRecord::kMaxStops);
    const bool linear = interpolation == 1;
    auto colourOf = [&](int32_t i) {
        const uint32_t c = n ? record.colors[i] : record.colors[0];
        return linear ? srgbToLinearBytes(c) : c;
    };
    uint32_t left = colourOf(0), right = left;
    int32_t hi = n ? record.ratios[0] : 0, lo = 0, next = 1;
    for (int32_t j = 0; j <= 256; ++j) {
        if (j > hi) {
            left = right;
            lo = hi;
            if (next < n) {
                right = colourOf(next);
                hi = record.ratios[next];
                ++next;
            } else {
                hi = 256;
            }
        }
        store(j, left, right, hi - j, j - lo, hi - lo, linear);
    }
}

} // namespace

uint32_t srgbToLinearBytes(uint32_t argb) {
    return (argb & 0xFF000000) | toLinearByte(channel(argb, 16)) << 16 | toLinearByte(channel(argb, 8)) << 8 |
           toLinearByte(channel(argb, 0));
}

uint32_t linearToSrgbBytes(uint32_t argb) {
    return (argb & 0xFF000000) | toSrgbByte(channel(argb, 16)) << 16 | toSrgbByte(channel(argb, 8)) << 8 |
           toSrgbByte(channel(argb, 0));
}

void linearToSrgbFloat(float* rgb) {
    for (int32_t i = 0; i < 3; ++i) {
        const float v = rgb[i] / 255.0f;
        const double s = v <= 0.0031308f ? double(v * 12.92f) : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
        rgb[i] = float(s * 255.0);
    }
}

void buildGradientRamp(const GradientRecord& record, uint32_t* ramp, int32_t interpolation) {
    walkStops(
        record, interpolation,
        [&](int32_t j, uint32_t l, uint32_t r, int32_t g, int32_t e, int32_t h, bool linear) {
            uint32_t entry = l;
            if (h >= 1) {
                entry = 0;
                for (int32_t shift = 0; shift < 32; shift += 8)
                    entry |=
                        ((channel(l, shift) * uint32_t(g) + channel(r, shift) * uint32_t(e)) / uint32_t(h))
                        << shift;
            }
            if (linear) entry = linearToSrgbBytes(entry);
            const uint32_t a = entry >> 24;
            if (a == 0) {
                entry = 0;
            } else if (a < 255) {
                uint32_t out = a << 24;
                for (int32_t shift = 0; shift < 24; shift += 8)
                    out |= ((channel(entry, shift) * (a + 1)) >> 8) << shift;
                entry = out;
            }
            ramp[j] = entry;
        });
}

void buildGradientRampFloat(const GradientRecord& record, float* ramp, int32_t interpolation) {
    walkStops(record, interpolation,
              [&](int32_t j, uint32_t l, uint32_t r, int32_t g, int32_t e, int32_t h, bool linear) {
                  float c[4]; // red, green, blue, alpha
                  const int32_t shifts[4] = {16, 8, 0, 24};
                  for (int32_t k = 0; k < 4; ++k) {
                      const float lv = channel(l, shifts[k]), rv = channel(r, shifts[k]);
                      c[k] = h > 0 ? (lv * float(g) + rv * float(e)) / float(h) : lv;
                  }
                  if (linear) linearToSrgbFloat(c);
                  const float a = c[3];
                  if (a == 0) {
                      c[0] = c[1] = c[2] = 0;
                  } else if (a < 255) {
                      for (int32_t k = 0; k < 3; ++k) c[k] *= (a + 1) / 256.0f;
                  }
                  std::memcpy(ramp + 4 * j, c, sizeof c);
              });
}

uint32_t GradRampHashTable::hashOf(const GradientFillData& g) {
    const uint32_t count = g.record.count;
    uint32_t c = g.record.colors[0];
    if (count) c ^= g.record.colors[std::min<uint32_t>(count, GradientRecord::kMaxStops) - 1];
    return ((count << 26) + (uint32_t(g.spreadInterp) << 30)) | (c & 0x3FFFFFFF);
}

GradRampHashTable::~GradRampHashTable() = default;

const uint32_t* GradRampHashTable::acquire(const GradientFillData& gradient) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t hash = hashOf(gradient);
    auto [begin, end] = entries_.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
        if (sameKey(it->second->key, gradient)) {
            ++it->second->count;
            return it->second->ramp;
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->key = gradient;
    entry->count = 1;
    buildGradientRamp(gradient.record, entry->ramp, gradient.spreadInterp & 3);
    const uint32_t* ramp = entry->ramp;
    entries_.emplace(hash, std::move(entry));
    return ramp;
}

void GradRampHashTable::release(const uint32_t* ramp) {
    if (!ramp) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second->ramp != ramp) continue;
        if (it->second->count > 0 && --it->second->count == 0) entries_.erase(it);
        return;
    }
}

size_t GradRampHashTable::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

} // namespace player
