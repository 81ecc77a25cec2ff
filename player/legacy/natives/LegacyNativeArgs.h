// Argument readers the legacy natives share: blend modes by name or number,
// bitmaps (of a BitmapData object or of a clip showing a bitmap
// character), display nodes by handle or target path, and colour
// transforms from eight doubles.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class BitmapDataCore;
class LegacyPlayer;
class SObject;
struct ColorTransform;
struct LegacyNativeCall;
struct SPOINT;
struct SRECT;

// The kind byte of legacy BitmapData objects.
constexpr uint8_t kLegacyBitmapDataKind = 27;
// The kind byte of legacy Transform objects.
constexpr uint8_t kLegacyTransformKind = 38;

// The name of a blend mode 0..14; null for 15 and beyond.
const char* blendModeName(int32_t mode);
// undefined and null are 1; numbers 1..15; the 15 names compared exactly.
bool parseBlendModeArg(LegacyPlayer& player, ScriptAtom value, uint8_t* mode);

// The display node of a clip's handle, or of a target path resolved from
// the call's scope; null otherwise, or when the running code may not
// script the clip.
SObject* legacyDisplayNodeArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value);
// The bitmap of a BitmapData object, or of a node showing a bitmap
// character; with materialise the bitmap gets its own pixels first.
BitmapDataCore* legacyBitmapArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value,
                                bool materialise);
// The native bitmap of a BitmapData object, or null for any other value.
BitmapDataCore* legacyBitmapDataOf(LegacyPlayer& player, ScriptAtom value);
// Stores the x and y of a legacy point object (as integers by the legacy
// rule); nothing for a value that is not an object.
void legacyPointToInts(LegacyPlayer& player, ScriptAtom value, int32_t& x, int32_t& y);
// 1 when value is a legacy array: out[i] is element i as a number below the
// array's length and 0 beyond it, for i < count; else 0 and out unchanged.
int32_t legacyNumbersToFloats(LegacyPlayer& player, ScriptAtom value, float* out, int32_t count);
// The bitmaps' owner gives the routine that makes a bitmap's pixels its
// own (at start-up, before any player).
using LegacyBitmapPixelsRoutine = void (*)(BitmapDataCore* bitmap);
void setLegacyBitmapPixelsRoutine(LegacyBitmapPixelsRoutine routine);

// The routine that tells whether a bitmap can be used (not disposed, its
// pixels there); without one every bitmap can.
using LegacyBitmapUsableRoutine = bool (*)(BitmapDataCore* bitmap);
void setLegacyBitmapUsableRoutine(LegacyBitmapUsableRoutine routine);

// Arguments 0 to 2 as (source bitmap, rectangle, point): 0, or -2 when
// argument 0 is no bitmap, -3 when the bitmap cannot be used, -4 when
// argument 1 is no rectangle; a missing or unreadable point is (0, 0).
int32_t bitmapRectPointArgs(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore** bitmap,
                            SRECT* rect, SPOINT* point);
// A BitmapData object of the script's class (constructed 1 by 1) showing
// the given bitmap instead of its own into result; the result stays when
// the class is missing or constructs no object.
void newLegacyBitmapData(ScriptAtom* result, LegacyNativeCall& call, LegacyPlayer& player,
                         BitmapDataCore* bitmap);

// Multipliers (even positions) in 8.8 fixed point, offsets (odd) as
// integers, red, green, blue, alpha; truncated towards zero by the legacy
// 32-bit rule, then into the 16-bit fields.
void colorTransformFromDoubles(ColorTransform& out, const double values[8]);

} // namespace player
