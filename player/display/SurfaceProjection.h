// The 3D record of a display node: its local 3D matrix (the node's whole
// transform once it is 3D, translation in twips), whether the renderer's
// copy is out of date, and the decomposition into rotations and scales
// that the 3D property setters keep between calls.
#pragma once

#include "player/geometry/Matrix3D.h"

namespace player {

struct SurfaceProjection {
    Matrix3D localMatrix;
    // The local matrix changed since the renderer last read it.
    bool dirty = true;
    // The cached decomposition (rotations in degrees) matches localMatrix.
    bool decompositionValid = false;
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
};

} // namespace player
