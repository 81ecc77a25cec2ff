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

// The kind byte of legacy BitmapData objects.
constexpr uint8_t kLegacyBitmapDataKind = 27;

// The name of a blend mode 0..14; null for 15 and beyond.
const char* blendModeName(int32_t mode);
// undefined and null are 1; numbers 1..15; the 15 names compared exactly.
bool parseBlendModeArg(LegacyPlayer& player, ScriptAtom value, uint8_t* mode);

// The display node of a clip's handle, or of a target path resolved from
// the call's scope; null otherwise.
SObject* legacyDisplayNodeArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value);
// The bitmap of a BitmapData object, or of a node showing a bitmap
// character; with materialise the bitmap gets its own pixels first.
BitmapDataCore* legacyBitmapArg(LegacyPlayer& player, LegacyNativeCall& call, ScriptAtom value,
                                bool materialise);
// The bitmaps' owner gives the routine that makes a bitmap's pixels its
// own (at start-up, before any player).
using LegacyBitmapPixelsRoutine = void (*)(BitmapDataCore* bitmap);
void setLegacyBitmapPixelsRoutine(LegacyBitmapPixelsRoutine routine);

// Multipliers (even positions) in 8.8 fixed point, offsets (odd) as
// integers, red, green, blue, alpha; truncated towards zero by the legacy
// 32-bit rule, then into the 16-bit fields.
void colorTransformFromDoubles(ColorTransform& out, const double values[8]);

} // namespace player
