// Filter records made from the argument list of a legacy filter
// constructor and from the filter records of content files.
#pragma once

#include <cstdint>

namespace player {

class BitmapFilterCore;
class LegacyPlayer;
class RenderHost;
class ScriptAtom;
class TagReader;

// Applies the constructor arguments, in order while they exist, to a record
// holding its kind's defaults; conversions are the legacy ones. host gives
// the native side of map bitmaps and points (may be null: none is found).
void initFromArgs(BitmapFilterCore& record, LegacyPlayer& player, RenderHost* host, int32_t argc,
                  const ScriptAtom* argv);

// Reads the record body of its kind from the reader's position; every read
// stays inside the tag (a read past its end sets the reader's overflow and
// gives 0). The reader ends after the record, aligned to a byte.
void initFromTag(BitmapFilterCore& record, TagReader& reader);

// A record of a content-file type id (0 to 7) read from the reader, or null
// for an id without a record there (nothing is read).
BitmapFilterCore* filterRecordFromTag(int32_t typeId, TagReader& reader);

} // namespace player
