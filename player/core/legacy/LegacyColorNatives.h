// The legacy Color natives (class id 700) over the colour transform of the
// clip a Color object's "target" names (set and get RGB, set and get the
// transform in percent), and the legacy TextSnapshot natives.
#pragma once

namespace player {

// Fills the row of class id 700 (before the first player; the same handler
// again is accepted later).
bool legacyColorNativesRegistered();
// The same for the legacy TextSnapshot natives (class id 1067) over the
// native snapshot of a clip's static text.
bool legacyTextSnapshotNativesRegistered();

class LegacyPlayer;
class ScriptObject;
// The global classes over them in a new global object: "Color", whose
// constructor keeps its argument as "target", with setRGB, setTransform,
// getRGB and getTransform; and "TextSnapshot" over its row's constructor,
// with the snapshot's methods.
void installLegacyColorClasses(LegacyPlayer& player, ScriptObject* global);

} // namespace player
