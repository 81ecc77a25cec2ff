// Filter records from the argument list of a legacy filter constructor.
#pragma once

#include <cstdint>

namespace player {

class BitmapFilterCore;
class LegacyPlayer;
class ScriptAtom;
class ShadowFilterCore;

// Applies the constructor arguments, in order while they exist, to a record
// holding its kind's defaults; conversions are the legacy ones. A
// displacement map's bitmap and point are a BitmapData object and an
// object with x and y.
void initFromArgs(BitmapFilterCore& record, LegacyPlayer& player, int32_t argc, const ScriptAtom* argv);

// The value rules the constructors and the property setters share.
// An alpha into the top byte of a colour word: below 0 (and NaN) 0, above
// 1 255, else truncated × 255.
uint32_t withLegacyAlpha(uint32_t colour, double alpha);
// A number's legacy 32-bit integer into the low 24 bits of a colour word.
uint32_t withLegacyColour(uint32_t colour, double value);
// Strength in 8.8 fixed point, 0 to 65280.
int32_t legacyStrength(double value);
// Quality 0 to 15.
int32_t legacyQuality(double value);
// Blur amounts 0 to 255 (NaN 0).
double legacyBlur(double value);
// Map scales −65535 to 65535; NaN stays NaN.
float legacyMapScale(double value);
// "clamp", "color", "ignore", anything else "wrap".
int32_t legacyDisplacementMode(const char* name);
// "inner" sets inner alone; "outer" neither flag; anything else full.
void setLegacyBevelType(ShadowFilterCore& filter, const char* type);
// "full" with the full flag, else "inner" with the inner flag, else "outer".
const char* legacyBevelTypeName(const ShadowFilterCore& filter);

} // namespace player
