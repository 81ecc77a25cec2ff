#include "shell/view/CTRotation.h"

#include <cmath>

namespace ctshell {

int supportedInterfaceOrientations(const OrientationState& s) {
    if (s.willReorientStatusBar) return 0;
    const bool autoOrients = s.autoOrients;
    switch (s.aspectRatio) {
    case 1:
        return !s.stageLoaded && s.padDevice ? 6 : autoOrients ? 6 : 2;
    case 2:
        return !s.stageLoaded && s.padDevice ? 24 : autoOrients ? 24 : 8;
    case 3:
        return autoOrients ? 30 : 2;
    default:
        return 0;
    }
}

bool shouldAutorotateAsPerAspectRatio(int32_t apiLevel, int aspectRatio, int o) {
    if (apiLevel <= 20) return true;
    const bool landscape = o == 3 || o == 4;
    if (aspectRatio == 1) return !landscape;
    if (aspectRatio == 2) return landscape;
    return true;
}

int orientationAngle(int orientation) {
    switch (orientation) {
    case 2:
        return 180;
    case 3:
        return 90;
    case 4:
        return 270;
    default:
        return 0;
    }
}

RotationContext makeRotationContext(const hostcg::Rect& viewBounds,
                                    const hostcg::AffineTransform& viewTransform, int before, int after,
                                    const hostcg::Rect& beforeStatusBar, const hostcg::Rect& afterStatusBar,
                                    double statusBarDuration) {
    RotationContext c;
    c.beforeOrientation = before;
    c.afterOrientation = after;
    c.rotationDelta = orientationAngle(after) - orientationAngle(before);
    const int delta = c.rotationDelta;
    const bool quarter = delta == 90 || delta == -90 || delta == 270 || delta == -270;
    const bool half = delta == 180 || delta == -180;
    c.rotationTime = quarter ? statusBarDuration : half ? 2 * statusBarDuration : 0;
    auto rotated = [](const hostcg::Rect& r, int orientation) {
        return hostcg::AffineTransform::rotation(orientationAngle(orientation) * M_PI / 180).apply(r);
    };
    c.beforeStatusBarFrame = rotated(beforeStatusBar, before);
    c.afterStatusBarFrame = rotated(afterStatusBar, after);
    const double beforeBar = c.beforeStatusBarFrame.size.height;
    const double afterBar = c.afterStatusBarFrame.size.height;
    c.newBounds = viewBounds;
    if (quarter) {
        c.newBounds.size.width = viewBounds.size.height + beforeBar;
        c.newBounds.size.height = viewBounds.size.width - afterBar;
    }
    double degrees = 0, tx = 0, ty = 0;
    if (delta == 90 || delta == -270) {
        degrees = 90, tx = -beforeBar / 2, ty = afterBar / 2;
    } else if (delta == 270 || delta == -90) {
        degrees = -90, tx = beforeBar / 2, ty = afterBar / 2;
    } else if (half) {
        degrees = delta, ty = afterBar;
    }
    // Rotated, then translated, each in the view's own space.
    c.newTransform = hostcg::AffineTransform::translation(tx, ty)
                         .concat(hostcg::AffineTransform::rotation(degrees * M_PI / 180))
                         .concat(viewTransform);
    return c;
}

} // namespace ctshell
