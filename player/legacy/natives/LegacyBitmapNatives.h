// The legacy BitmapData class (class id 1100) and the legacy filter classes
// (1101 drop shadow, 1102 blur, 1103 glow, 1107 bevel, 1108 the two
// gradient filters, 1109 convolution, 1110 colour matrix, 1111
// displacement map, 1112 the filters' shared clone): one handler per class
// id, a switch on the method index, over the renderer's bitmaps and filter
// records. What they need of the player they ask of its LegacyBitmapHost.
#pragma once

#include <cstdint>

namespace player {

class LegacyPlayer;
class ScriptObject;
struct LegacyNativeCall;

void legacyBitmapDataNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyDropShadowFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyBlurFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyGlowFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyBevelFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyGradientFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyConvolutionFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyColorMatrixFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyDisplacementMapFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyBitmapFilterNatives(LegacyPlayer& player, LegacyNativeCall& call);
// The geometry classes: ColorTransform (1105) and Transform (1106), and
// the constructors of the plain Rectangle, Point and Matrix classes.
void legacyColorTransformNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyTransformNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyRectangleConstructor(LegacyPlayer& player, LegacyNativeCall& call);
void legacyPointConstructor(LegacyPlayer& player, LegacyNativeCall& call);
void legacyMatrixConstructor(LegacyPlayer& player, LegacyNativeCall& call);

// Fills the twelve rows of the native table (before the first player; the
// same handlers again are accepted later).
bool legacyBitmapNativesRegistered();

// The classes script reaches them by, made into a new global object:
// "vantel.display.BitmapData", "vantel.filters.*" and "vantel.geom.*"
// (Rectangle, Point, Matrix, ColorTransform, Transform) with their
// constructors, methods and properties.
void installLegacyBitmapClasses(LegacyPlayer& player, ScriptObject* global);

} // namespace player
