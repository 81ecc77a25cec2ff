#include "player/content/ContentHost.h"

#include <unistd.h>

#include <algorithm>

#include "player/content/ScriptPlayer.h"
#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/ImageTagDecoder.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/GifDecoder.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/codecs/PngDecoder.h"
#include "vm/core/QvmCore.h"

namespace player {

void ContentHost::movieLoaded(ScriptPlayer* movie) {
    if (!movie || std::find(loadedMovies_.begin(), loadedMovies_.end(), movie) != loadedMovies_.end()) return;
    loadedMovies_.push_back(movie);
    ++loadedMoviesGeneration_;
}

void ContentHost::movieUnloaded(ScriptPlayer* movie) {
    auto it = std::find(loadedMovies_.begin(), loadedMovies_.end(), movie);
    if (it == loadedMovies_.end()) return;
    loadedMovies_.erase(it);
    ++loadedMoviesGeneration_;
}

size_t ContentHost::maxFileBufferLength() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t(64) << 20;
    return size_t(pages) * size_t(pageSize) / 4;
}

HXgc::GC* ContentHost::legacyCollector() {
    qvmplus::QvmCore* core = vmCore();
    return core ? core->gc() : nullptr;
}

bool ContentHost::isQl3Refused(ScriptPlayer* player) {
    return player && player->isQl3Refused();
}

void ContentHost::retireFileBuffer(TagBuffer* buffer) {
    if (buffer) buffer->release();
}

bool ContentHost::readImageHeader(int kind, const uint8_t* data, size_t n, int32_t* width, int32_t* height) {
    if (!data || n == 0 || n > 0x7FFFFFFF) return false;
    switch (kind) {
    case ScriptPlayer::kJpeg: {
        TagReader reader;
        reader.attach(data, 0, int32_t(n));
        JpegDecoder decoder;
        SBitmapCore store;
        if (!decoder.open(&reader, nullptr) || !decoder.readHeader(&store)) return false;
        *width = store.width();
        *height = store.height();
        return true;
    }
    case ScriptPlayer::kPng: {
        PngDecoder decoder(data, uint32_t(n), nullptr, nullptr);
        if (!decoder.readHeader()) return false;
        *width = decoder.width();
        *height = decoder.height();
        return true;
    }
    case ScriptPlayer::kGif: {
        GifDecoder decoder(data, uint32_t(n), nullptr);
        if (!decoder.readHeader()) return false;
        *width = decoder.screenWidth();
        *height = decoder.screenHeight();
        return true;
    }
    case ScriptPlayer::kJpegXr:
    case ScriptPlayer::kQtf: {
        // Through the codecs the platform installed, if any.
        ImageCodecs* codecs = ImageTagDecoder::defaultCodecs();
        bool needsDecode = false, hasAlpha = false;
        return codecs && codecs->readHeader(kind == ScriptPlayer::kQtf ? kImageQtf : kImageJpegXr, data,
                                            int32_t(n), width, height, &needsDecode, &hasAlpha);
    }
    default:
        return false;
    }
}

void ContentHost::wrapLoadedMedia(ScriptPlayer* player, int kind, const uint8_t* data, size_t n) {
    if (player) player->wrapMedia(data, n, ScriptPlayer::mediaTypeOfKind(kind));
}

void ContentHost::wrapStreamedSound(ScriptPlayer* player, const uint8_t* data, size_t n) {
    if (player) player->wrapStreamedSound(data, n);
}

} // namespace player
