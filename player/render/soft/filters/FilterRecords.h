// Filter records read from the filter lists of content files. (The legacy
// filter constructors fill theirs in the legacy natives' floor.)
#pragma once

#include <cstdint>

namespace player {

class BitmapFilterCore;
class TagReader;

// Reads the record body of its kind from the reader's position; every read
// stays inside the tag (a read past its end sets the reader's overflow and
// gives 0). The reader ends after the record, aligned to a byte.
void initFromTag(BitmapFilterCore& record, TagReader& reader);

// A record of a content-file type id (0 to 7) read from the reader, or null
// for an id without a record there (nothing is read).
BitmapFilterCore* filterRecordFromTag(int32_t typeId, TagReader& reader);

} // namespace player
