// Any bytes as a QTF container: the header check, then a decode into every
// encoding (2D and cube containers alike: the format byte decides), each
// section within the data, the level buffer within its size, the picture's
// size from the header alone.
#include <cstddef>
#include <cstdint>

#include "player/3d/texture/QtfReader.h"
#include "player/3d/texture/TextureImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace player;
    for (bool blockAlpha : {false, true}) {
        QtfReader reader(30, data, size, blockAlpha);
        for (int32_t e = 0; e <= 6; e++) {
            if (!reader.decode(QtfEncoding(e))) continue;
            // Every level of every face lies inside the buffer.
            for (uint32_t face = 0; face < reader.faceCount(); face++)
                for (uint32_t level = 0; level < reader.levelCount(); level++) {
                    const uint8_t* at = reader.levelData(level, face);
                    if (!at || at + reader.levelSize(level) > reader.buffer() + reader.bufferSize())
                        __builtin_trap();
                }
        }
    }
    int32_t width = 0, height = 0;
    bool alpha = false;
    (void)qtfImageSize(data, size, &width, &height, &alpha);
    return 0;
}
