#include "player/legacy/natives/LegacyGlobalBounds.h"
#include "player/foundation/ContentVersions.h"

#include "player/geometry/GeometryMath.h"
#include "player/legacy/LegacyPlayer.h"

namespace player {

namespace {

// Each value times factor, to the nearest integer (saturating).
void scaleBoundsBy(SRECT& r, double factor) {
    if (r.isEmpty()) return;
    r.xmin = roundToInt32(double(r.xmin) * factor);
    r.xmax = roundToInt32(double(r.xmax) * factor);
    r.ymin = roundToInt32(double(r.ymin) * factor);
    r.ymax = roundToInt32(double(r.ymax) * factor);
}

// Into view units: through the inverted view matrix (identity without a
// list), then divided by the unit.
void boundsToViewUnits(LegacyBoundsNodes& nodes, SObject* node, SRECT& r, double unit, bool floatMatrices) {
    if (r.isEmpty()) return;
    MATRIX view = MATRIX::identity(floatMatrices);
    if (nodes.viewMatrix(node, view)) {
        MATRIX inverse = MATRIX::identity(floatMatrices);
        view.invert(inverse, floatMatrices);
        SRECT mapped;
        inverse.transformRect(r, mapped);
        r = mapped;
    }
    if (unit > 0) scaleBoundsBy(r, 1.0 / unit);
}

} // namespace

void getGlobalBounds(LegacyPlayer& player, LegacyBoundsNodes& nodes, SObject* node, SRECT* out, bool scaled) {
    out->setEmpty();
    if (!node) return;
    const bool floatMatrices = player.usesFloatMatrices();
    const double unit = nodes.viewUnit();
    if (nodes.boundsVersion() >= contentversion::kStageGlobalBounds) {
        SRECT r = nodes.stageBounds(node);
        if (r.isEmpty()) return;
        if (scaled)
            scaleBoundsBy(r, 20.0 / unit);
        else
            boundsToViewUnits(nodes, node, r, unit, floatMatrices);
        *out = r;
        return;
    }
    MATRIX accumulated = MATRIX::identity(floatMatrices);
    for (SObject* at = node; at; at = nodes.parentNode(at)) {
        double surfaceUnit = 0;
        if (at != node && nodes.ownSurface(at, surfaceUnit)) {
            SRECT r = nodes.boundsInSurface(node, at);
            if (surfaceUnit <= 0) surfaceUnit = unit;
            if (scaled)
                scaleBoundsBy(r, 20.0 / surfaceUnit);
            else
                boundsToViewUnits(nodes, node, r, surfaceUnit, floatMatrices);
            *out = r;
            return;
        }
        MATRIX step;
        if (at != node && nodes.projection(at, step)) {
            MATRIX product;
            MATRIX::concat(accumulated, step, product);
            accumulated = product;
        }
        step = nodes.nodeMatrix(at);
        MATRIX product;
        MATRIX::concat(accumulated, step, product);
        accumulated = product;
    }
    if (scaled) {
        MATRIX view;
        if (nodes.viewMatrix(node, view)) {
            MATRIX product;
            MATRIX::concat(accumulated, view, product);
            accumulated = product;
        }
    }
    *out = nodes.boundsThrough(node, accumulated);
}

} // namespace player
