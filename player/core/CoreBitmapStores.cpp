// The bitmap stores of the content files' image tags: made over the player's
// bitmap host when the tag is read, knowing their size from the tag and
// decoded when first drawn or locked.
#include <cstdint>
#include <memory>
#include <new>

#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/display/CharacterRecord.h"
#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/ImageBuilder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/JpegDecoder.h"

namespace player {

void* PlayerContentHost::createBitmapStore(CharacterRecord* record) {
    ScriptPlayer* file = record ? record->owner : nullptr;
    TagBuffer* buffer = file ? file->reader().buffer() : nullptr;
    if (!buffer || !buffer->data() || !record->data || record->dataLength <= 0) return nullptr;
    // The store holds the file's buffer, so the tag's bytes must lie in it.
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer->data());
    const uintptr_t at = reinterpret_cast<uintptr_t>(record->data);
    if (at < base || at - base > uintptr_t(buffer->size()) ||
        int64_t(at - base) + record->dataLength > int64_t(buffer->size()))
        return nullptr;
    RenderHost* host = bitmapHostOf(&player_);
    BitmapTagRecord tag;
    tag.holder = buffer;
    tag.start = int32_t(at - base);
    tag.length = record->dataLength;
    tag.jpegTablesOwner = file->jpegTables();
    tag.jpegTables = tag.jpegTablesOwner.get();
    auto* store = new (std::nothrow) SBitmapCore(host, tag);
    if (!store) return nullptr;
    // The header alone: the size and format, without decoding.
    if (ImageBuilder* builder = host->imageBuilder()) builder->buildBits(store, host, &tag, true);
    return store;
}

void* PlayerContentHost::createBitmapFill(ScriptThread* /*timeline*/, CharacterRecord* bitmap,
                                          bool /*named*/) {
    auto* store = bitmap && bitmap->kind == kBitmapChar ? static_cast<SBitmapCore*>(bitmap->bitmap) : nullptr;
    if (!store) return nullptr;
    // A bitmap sharing the image's store: its pixels are copied only when
    // script changes them. The reference holds the bitmap's first count.
    BitmapDataCore* core = BitmapDataCore::fromSymbol(bitmapHostOf(&player_), BitmapTagRecord{}, *store);
    if (!core) return nullptr;
    auto* ref = new (std::nothrow) BitmapFillRef();
    if (!ref) {
        core->release(nullptr);
        return nullptr;
    }
    BitmapFillRef::init(*ref, core, nullptr);
    return ref;
}

namespace {
// The decoder of a file's shared tables with the reader it was opened on,
// which its source keeps pointing at between images.
struct SharedJpegTables {
    explicit SharedJpegTables(RenderHost* host) : decoder(host) {}
    TagReader reader;
    JpegDecoder decoder;
};
} // namespace

bool PlayerContentHost::loadJpegTables(ScriptPlayer* file, TagReader& reader) {
    if (!file) return false;
    auto tables = std::make_shared<SharedJpegTables>(bitmapHostOf(&player_));
    tables->reader.attachShared(reader, reader.position(), reader.tagEnd());
    bool fatal = false;
    if (!tables->decoder.open(&tables->reader, &fatal)) return false; // the file keeps none
    file->setJpegTables(std::shared_ptr<JpegDecoder>(tables, &tables->decoder));
    return true;
}

} // namespace player
