// Geometry values and legacy objects: objects with x/y/width/height or
// a/b/c/d/tx/ty variables read into the player's rectangles, points and
// matrices (pixels to twips for translations), ColorTransform objects'
// values, and rectangles, matrices and colour transforms made into objects
// of the classes the script sees under their dotted paths.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyPlayer;
struct ColorTransform;
struct LegacyNativeCall;
struct MATRIX;
struct SPOINT;
struct SRECT;

// Each true when every variable it needs was found; the fields read so far
// stay otherwise.
bool objectToRect(LegacyPlayer& player, ScriptAtom value, SRECT* out);
bool objectToPoint(LegacyPlayer& player, ScriptAtom value, SPOINT* out);
// From identity in the fixed or float form as floatMatrices says.
bool objectToMatrix(LegacyPlayer& player, ScriptAtom value, MATRIX* out, bool floatMatrices);
// A ColorTransform object's eight values (its native record), in its
// order; false for any other value, out unchanged.
bool objectToColorTransformValues(LegacyPlayer& player, ScriptAtom value, double out[8]);
// objectToMatrix into a temporary, copied into out on success.
bool atomToMatrix(LegacyPlayer& player, ScriptAtom value, MATRIX* out, bool floatMatrices);

void newLegacyRectangle(LegacyNativeCall& call, LegacyPlayer& player, double x, double y, double width,
                        double height);
void newLegacyMatrix(LegacyNativeCall& call, LegacyPlayer& player, const MATRIX& matrix);
void newLegacyColorTransform(LegacyNativeCall& call, LegacyPlayer& player, const ColorTransform& transform);

} // namespace player
