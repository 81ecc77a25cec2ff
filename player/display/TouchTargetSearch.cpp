#include "player/display/TouchTargetSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace player {

void TouchProbe::offer(SPOINT candidate) {
    const int64_t dx = std::llabs(int64_t(candidate.x) - point.x);
    const int64_t dy = std::llabs(int64_t(candidate.y) - point.y);
    if (dx >= bestDistance || dy >= bestDistance) return;
    const int32_t distance = int32_t(std::sqrt(double(dx * dx + dy * dy)));
    if (distance >= bestDistance) return;
    bestDistance = distance;
    bestPoint = candidate;
}

void TouchTargetSearch::reset() {
    bestDistance = 0;
    node = nullptr;
    radius = 0;
    owner = nullptr;
}

void TouchTargetSearch::init(SPOINT at, uint32_t width, uint32_t height, const SRECT& area) {
    point = at;
    contactWidth = width;
    contactHeight = height;
    bounds = area;
    radius = int32_t(std::min<uint32_t>(std::max(width, height), 0x7FFFFFFF));
    bestDistance = radius;
    bestPoint = at;
    node = nullptr;
    owner = nullptr;
}

bool TouchTargetSearch::offer(const TouchProbe& probe, SObject* candidate) {
    if (!enabled() || probe.bestDistance >= bestDistance) return false;
    const SPOINT& p = probe.bestPoint;
    if (bounds.isEmpty() || p.x < bounds.xmin || p.x > bounds.xmax || p.y < bounds.ymin || p.y > bounds.ymax)
        return false;
    bestDistance = probe.bestDistance;
    bestPoint = p;
    node = candidate;
    owner = nullptr;
    return true;
}

void TouchTargetSearch::merge(const TouchTargetSearch& sub) {
    if (&sub == this || !enabled() || sub.bestDistance >= bestDistance) return;
    bestDistance = sub.bestDistance;
    bestPoint = sub.bestPoint;
    node = sub.node;
    owner = sub.owner;
}

} // namespace player
