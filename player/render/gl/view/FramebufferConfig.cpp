#include "player/render/gl/view/FramebufferConfig.h"

#include <algorithm>

namespace player {

namespace {

// Shortfall and excess of colour, alpha, stencil and depth: the smaller
// wins, in this order.
struct Distance {
    int32_t values[8] = {9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999};
};

Distance distanceOf(const GLConfig& c, const ConfigRules& r) {
    auto shortOf = [](int32_t want, int32_t have) { return std::max(0, want - have); };
    auto overOf = [](int32_t want, int32_t have) { return std::max(0, have - want); };
    Distance d;
    d.values[0] = shortOf(r.red, c.red) + shortOf(r.green, c.green) + shortOf(r.blue, c.blue);
    d.values[1] = overOf(r.red, c.red) + overOf(r.green, c.green) + overOf(r.blue, c.blue);
    d.values[2] = shortOf(r.alpha, c.alpha);
    d.values[3] = overOf(r.alpha, c.alpha);
    d.values[4] = shortOf(r.stencil, c.stencilBits);
    d.values[5] = overOf(r.stencil, c.stencilBits);
    d.values[6] = shortOf(r.depth, c.depthBits);
    d.values[7] = overOf(r.depth, c.depthBits);
    return d;
}

bool refused(const GLConfig& c, int32_t level, const ConfigRules& r) {
    if (r.exactColor && (c.red != r.red || c.green != r.green || c.blue != r.blue)) return true;
    if (r.exactAlpha && c.alpha != r.alpha) return true;
    const bool stencilWanted = r.stencil > 0;
    if (stencilWanted ? (c.depthBits == 0 || c.stencilBits == 0) : (c.depthBits != 0 || c.stencilBits != 0))
        return true;
    if (c.samples != 0 && !r.allowMultisample) return true;
    if (c.coverageSamples != 0 && !r.allowSecondKind) return true;
    const int32_t s = c.samples, second = c.coverageSamples;
    if (level == 0 && (s > 0 || second > 0)) return true;
    if (level == 1 && (s > 4 || (s <= 1 && second < 2) || second > 5)) return true;
    if (level == 2 && (s > 16 || (s <= 3 && second < 6) || second > 16)) return true;
    if ((c.retainedBacking & 0xFF) && !r.allowRetainedBacking) return true;
    return false;
}

} // namespace

int32_t chooseConfig(const GLConfig* list, int32_t count, int32_t level, const ConfigRules& rules) {
    int32_t best = -1;
    GLConfig b{};
    Distance bestDistance;
    bool bestRetained = false;
    for (int32_t i = 0; list && i < count; ++i) {
        const GLConfig& c = list[i];
        if (refused(c, level, rules)) continue;
        const bool retained = (c.retainedBacking & 0xFF) != 0;
        // A retained backing, once had, is kept.
        if (best >= 0 && bestRetained && !retained) continue;
        const Distance distance = distanceOf(c, rules);
        bool take = false, decided = false;
        if (best < 0 || (retained && !bestRetained)) take = decided = true;
        if (!decided && level >= 1) {
            if (c.samples != b.samples) {
                if (b.samples <= 3 && b.samples < c.samples) {
                    take = decided = true;
                } else if (c.samples <= 3 && c.samples < b.samples) {
                    continue;
                }
            }
            if (!decided && c.coverageSamples != b.coverageSamples) {
                take = c.coverageSamples > b.coverageSamples;
                decided = true;
            } else if (!decided && c.samples != b.samples) {
                if (level == 1)
                    take = c.samples < b.samples;
                else
                    take = (b.coverageSamples < c.samples && b.samples < c.samples) ||
                           (b.coverageSamples >= c.samples && b.samples > c.samples);
                decided = true;
            }
        }
        if (!decided) {
            for (int32_t k = 0; k < 8; ++k) {
                if (distance.values[k] == bestDistance.values[k]) continue;
                take = distance.values[k] < bestDistance.values[k];
                break;
            }
        }
        if (!take) continue;
        best = i;
        b = c;
        bestDistance = distance;
        bestRetained = retained;
    }
    return best;
}

int32_t antialiasLevelForQuality(int32_t quality, int32_t highest) {
    const int32_t level = quality < 2 ? 0 : quality == 2 ? 1 : 2;
    return std::clamp(level, 0, std::max(0, highest));
}

} // namespace player
