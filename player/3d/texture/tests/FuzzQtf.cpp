// Any bytes as a QTF container: the header check, then a decode into every
// encoding (2D and cube containers alike: the format byte decides), each
// section within the data, the level buffer within its size, the picture's
// size from the header alone; and the same bytes uploaded into a texture of
// the container's size, its format, storage, recorded family, device mask
// and strict checks taken from the last bytes. The decodes with block
// alpha allowed have a pool of four threads, so tiled JPEG XR images go
// column by column.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "gc/GCHeap.h"
#include "gc/GCSpinLock.h"
#include "player/3d/QtfTextureDecode.h"
#include "player/3d/texture/QtfReader.h"
#include "player/3d/texture/TextureImageCodecs.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace {

using namespace player;

// The pool's threads run in heap frames.
BackgroundThreadManager& pool() {
    static BackgroundThreadManager* made = [] {
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 64;
            HXgc::GCHeap::init(config);
        }
        static HXgc::GCSpinLock lock;
        auto* p = new BackgroundThreadManager(lock, 4);
        for (int i = 0; i < p->count(); ++i)
            for (int tries = 0; tries < 2000 && !p->thread(i)->isRunning(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return p;
    }();
    return *made;
}

void checkLevels(const QtfReader& reader) {
    for (uint32_t face = 0; face < reader.faceCount(); face++)
        for (uint32_t level = 0; level < reader.levelCount(); level++) {
            const uint8_t* at = reader.levelData(level, face);
            if (!at || at + reader.levelSize(level) > reader.buffer() + reader.bufferSize()) __builtin_trap();
        }
}

void uploadIntoTexture(const uint8_t* data, size_t size) {
    QtfReader header(30, data, size, true);
    if (!header.readHeader() || size < 2) return;
    // The formats that take containers, and one that takes none.
    static constexpr uint32_t kFormats[8] = {1, 6, 8, 11, 12, 13, 14, 2};
    static constexpr uint32_t kFamilies[8] = {0, 1, 2, 4, 16, 32, 64, 8};
    const uint8_t a = data[size - 1], b = data[size - 2];
    QtfTextureTarget target;
    target.format = kFormats[a & 7];
    target.hasStorage = (a & 8) != 0;
    target.gpuFormat = kFamilies[a >> 4 & 7];
    target.strictTextureChecks = (a & 0x80) != 0;
    target.deviceMask = b & 0x77;
    target.cube = header.isCube();
    target.width = header.width();
    target.height = (b & 0x80) && !target.cube ? header.height() * 2 : header.height();
    QtfReader reader(30, data, size, target.strictTextureChecks);
    reader.setBackgroundPool(&pool());
    const QtfTextureDecode d = decodeQtfForTexture(reader, target);
    if (d.outcome == QtfTextureOutcome::Decoded) {
        if (!reader.buffer()) __builtin_trap();
        checkLevels(reader);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool blockAlpha : {false, true}) {
        QtfReader reader(30, data, size, blockAlpha);
        if (blockAlpha) reader.setBackgroundPool(&pool());
        for (int32_t e = 0; e <= 6; e++)
            if (reader.decode(QtfEncoding(e))) checkLevels(reader);
    }
    uploadIntoTexture(data, size);
    int32_t width = 0, height = 0;
    bool alpha = false;
    (void)qtfImageSize(data, size, &width, &height, &alpha);
    return 0;
}
