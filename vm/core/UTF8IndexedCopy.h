// A UTF-8 copy of a String that translates between character positions and
// byte offsets (every UTF-8 sequence is one position), keeping one cached
// position so that a caller moving forward pays for the distance moved.
#pragma once

#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

class UTF8IndexedCopy : public UTF8StringCopy {
public:
    explicit UTF8IndexedCopy(String* s);

    int32_t byteOffsetOfIndex(int32_t index);
    // offset at a sequence boundary.
    int32_t indexOfByteOffset(int32_t offset);

    int32_t cachedIndex = 0;
    int32_t cachedByteOffset = 0;
    // Every character took one byte: positions and offsets are the same.
    bool allOneByte;
};

} // namespace qvmplus
