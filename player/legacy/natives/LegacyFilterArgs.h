// Filter records from the argument list of a legacy filter constructor.
#pragma once

#include <cstdint>

namespace player {

class BitmapFilterCore;
class LegacyPlayer;
class ScriptAtom;

// Applies the constructor arguments, in order while they exist, to a record
// holding its kind's defaults; conversions are the legacy ones. A
// displacement map's bitmap and point are a BitmapData object and an
// object with x and y.
void initFromArgs(BitmapFilterCore& record, LegacyPlayer& player, int32_t argc, const ScriptAtom* argv);

} // namespace player
