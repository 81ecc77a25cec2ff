// The standalone view controller's orientation rules: the interface
// orientations it supports, the aspect-ratio test of should-rotate, and the
// rotation context of a content-driven rotation (its delta, duration, the
// view's bounds and transform at the end).
//
// Interface orientations: 1 portrait, 2 upside down, 3 landscape right, 4
// landscape left (0 none). Aspect ratios: 1 portrait, 2 landscape, 3 any.
// Masks: 2 portrait, 6 both portraits, 8 landscape right, 24 both
// landscapes, 30 all four.
#pragma once

#include <cstdint>

#include "host/coregraphics/Geometry.h"

namespace ctshell {

// Before the view client sets one, the controller's aspect ratio is "any",
// so the supported mask is never 0.
inline constexpr int kDefaultAspectRatio = 3;

struct OrientationState {
    int aspectRatio = kDefaultAspectRatio;
    bool stageLoaded = false;
    bool padDevice = false;
    bool autoOrients = false;
    // Only while the controller itself turns the status bar.
    bool willReorientStatusBar = false;
};
int supportedInterfaceOrientations(const OrientationState& state);

// The aspect ratio's say in a rotation to o: content of API level 20 or
// lower may always rotate; a portrait application never to a landscape, a
// landscape one only to one.
bool shouldAutorotateAsPerAspectRatio(int32_t apiLevel, int aspectRatio, int orientation);

// The angle of an interface orientation in degrees.
int orientationAngle(int orientation);

struct RotationContext {
    int beforeOrientation = 0, afterOrientation = 0;
    int rotationDelta = 0;
    double rotationTime = 0;
    hostcg::Rect newBounds;
    hostcg::AffineTransform newTransform;
    hostcg::Rect beforeStatusBarFrame, afterStatusBarFrame;
};
// statusBarDuration: the platform's status-bar orientation animation.
RotationContext makeRotationContext(const hostcg::Rect& viewBounds,
                                    const hostcg::AffineTransform& viewTransform, int before, int after,
                                    const hostcg::Rect& beforeStatusBar, const hostcg::Rect& afterStatusBar,
                                    double statusBarDuration);

} // namespace ctshell
