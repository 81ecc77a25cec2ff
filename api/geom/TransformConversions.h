// What a display object's Transform converts between script values and its
// node's records, independent of the node: a Matrix into the 2D core matrix
// (twips, the player's matrix form), a ColorTransform into the core colour
// transform (8.8 multipliers, integer offsets), and the arithmetic of
// getRelativeMatrix3D over two nodes' concatenated 3D matrices.
#pragma once

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/Matrix3D.h"

namespace qvmplus {

class ScriptObject;
class Toplevel;

class TransformConversions {
public:
    // a, b, c, d as 16.16 truncated (fixed form) or single floats; tx and ty
    // × 20 truncated toward zero into twips, NaN as 0. The matrix must not
    // be null.
    static player::MATRIX matrixFromScript(Toplevel* toplevel, ScriptObject* matrix, bool usesFloatMatrices);
    // Multipliers × 256 and offsets truncated toward zero, each kept as its
    // low 16 bits; the kind recomputed. The value must not be null.
    static player::ColorTransform colorTransformFromScript(Toplevel* toplevel, ScriptObject* colorTransform);
    // inverse(other) × mine, both concatenated node matrices (translation in
    // twips) scaled by unitScale and taken to pixels first. False when other
    // cannot be inverted (a node scaled to 0), which script sees as null.
    static bool relativeMatrix3D(const player::Matrix3D& mine, const player::Matrix3D& other, float unitScale,
                                 player::Matrix3D& out);
};

} // namespace qvmplus
