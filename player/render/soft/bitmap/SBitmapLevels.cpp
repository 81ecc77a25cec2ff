// Mip levels of a bitmap store: half-size stores made on demand and rebuilt
// from the nearest decoded ancestor, or by a reduced decode of the image tag
// when no ancestor has pixels.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/ImageBuilder.h"
#include "player/render/soft/bitmap/MipLevelCacheItem.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

namespace {

inline WidePixel lanesAt(int32_t format, const uint32_t* palette, const uint8_t* row, int32_t x) {
    switch (format) {
    case kBitmap8Bit:
        return WidePixel::fromArgb(palette ? palette[row[x]] : 0);
    case kBitmap1555: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return WidePixel{kWiden5[v & 31], kWiden5[(v >> 5) & 31], kWiden5[(v >> 10) & 31], 255};
    }
    default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * int64_t(x), 4);
        return WidePixel::fromArgb(v);
    }
    }
}

} // namespace

void SBitmapCore::downsampleRow(int32_t format, const uint32_t* palette, const uint8_t* row0,
                                const uint8_t* row1, int32_t firstColumn, int32_t count, uint32_t* out) {
    if (format != kBitmap8Bit && format != kBitmap1555 && format != kBitmapArgb32) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = 2 * (firstColumn + i);
        const WidePixel p[4] = {lanesAt(format, palette, row0, x), lanesAt(format, palette, row0, x + 1),
                                lanesAt(format, palette, row1, x), lanesAt(format, palette, row1, x + 1)};
        const WidePixel mean{uint16_t((p[0].b + p[1].b + p[2].b + p[3].b) / 4),
                             uint16_t((p[0].g + p[1].g + p[2].g + p[3].g) / 4),
                             uint16_t((p[0].r + p[1].r + p[2].r + p[3].r) / 4),
                             uint16_t((p[0].a + p[1].a + p[2].a + p[3].a) / 4)};
        out[i] = mean.toArgb();
    }
}

SBitmapCore* SBitmapCore::nextLevel(RenderHost* host) {
    if (noLevels_) return nullptr;
    if (nextLevel_) return nextLevel_;
    if ((width_ & 1) || (height_ & 1) || width_ <= 1 || height_ <= 1) return nullptr;
    if (!host) host = host_;
    auto* level = new SBitmapCore(host);
    level->format_ = kBitmapArgb32;
    level->width_ = width_ / 2;
    level->height_ = height_ / 2;
    level->chooseReader();
    level->rowBytes_ = 4 * level->width_;
    level->parentLevel_ = this;
    level->hasAlpha_ = hasAlpha_;
    level->transparentBorder_ = transparentBorder_;
    level->borderChecked_ = borderChecked_;
    level->purgeWhenUnshared_ = purgeWhenUnshared_;
    if (host) level->cacheItem_ = new MipLevelCacheItem(&host->bitmapCache(), level);
    nextLevel_ = level;
    return level;
}

void SBitmapCore::rebuildLevel(const SRECT* rect) {
    int32_t column0 = 0, column1 = width_, row0 = 0, row1 = height_;
    if (rect) {
        column0 = rect->xmin > 0 ? rect->xmin : 0;
        column1 = rect->xmax + 1 < width_ ? rect->xmax + 1 : width_;
        row0 = rect->ymin > 0 ? rect->ymin : 0;
        row1 = rect->ymax + 1 < height_ ? rect->ymax + 1 : height_;
    }
    if (column0 < column1 && parentLevel_) rebuildFromAncestor(column0, column1, row0, row1);
    touchCacheItem();
}

bool SBitmapCore::rebuildFromAncestor(int32_t column0, int32_t column1, int32_t row0, int32_t row1) {
    SBitmapCore* ancestor = parentLevel_;
    int32_t steps = 1;
    while (!ancestor->surfaceBacked_ && !ancestor->bits_ && ancestor->parentLevel_) {
        ancestor = ancestor->parentLevel_;
        ++steps;
    }
    if (!ancestor->parentLevel_ && !ancestor->surfaceBacked_ && !ancestor->bits_) {
        if (steps >= 4) {
            // Rebuild the level three steps below the top first; this one is
            // then three halvings from it.
            SBitmapCore* nearer = this;
            for (int32_t i = 0; i < steps - 3; ++i) nearer = nearer->parentLevel_;
            nearer->rebuildLevel(nullptr);
            ancestor = nearer;
            steps -= 3;
        } else {
            ImageBuilder* builder = host_ ? host_->imageBuilder() : nullptr;
            const int32_t locks = lockCount_, sharers = sharerCount_;
            const bool decoded = builder && builder->decodeReduced(this, ancestor, 1 << steps);
            setLockCount(locks);
            sharerCount_ = sharers;
            if (decoded && bits_) return true;
        }
    }
    ancestor->lockBits(0);
    if (!ancestor->bits_ && !ancestor->surfaceBacked_) {
        if (ancestor->format_ != kBitmapExternal) ancestor->unlockBits();
        return false;
    }
    if (!bits_) {
        const int32_t locks = lockCount_;
        allocateBits(kBitmapArgb32, width_, height_, nullptr, true, false);
        setLockCount(locks);
        hasAlpha_ = ancestor->hasAlpha_;
        if (!bits_) {
            if (ancestor->format_ != kBitmapExternal) ancestor->unlockBits();
            return false;
        }
    }
    const uint8_t* source = ancestor->data_ ? ancestor->data_ : ancestor->bits_;
    const uint32_t* palette = ancestor->palette_ ? ancestor->palette_->colors : nullptr;
    const int32_t scale = 1 << steps;
    const int32_t columns = column1 - column0;
    // Intermediate halvings go to a scratch block of format-5 rows.
    const int32_t scratchColumns = columns << (steps - 1);
    std::vector<uint32_t> scratch;
    if (steps > 1) scratch.resize(size_t(scratchColumns) << (steps - 1));
    for (int32_t y = row0; y < row1; ++y) {
        uint32_t* target = reinterpret_cast<uint32_t*>(bits_ + int64_t(y) * rowBytes_) + column0;
        // First pass: the ancestor's 2^steps rows to 2^(steps - 1) rows.
        const int32_t firstRows = scale / 2;
        const int64_t sourceRow = int64_t(y) * scale;
        const int32_t firstCount = columns << (steps - 1);
        const int32_t firstColumn = column0 << (steps - 1);
        for (int32_t r = 0; r < firstRows; ++r) {
            const uint8_t* a = source + (sourceRow + 2 * r) * ancestor->rowBytes_;
            const uint8_t* b = a + ancestor->rowBytes_;
            uint32_t* out = steps == 1 ? target : scratch.data() + size_t(r) * scratchColumns;
            downsampleRow(ancestor->format_, palette, a, b, firstColumn, firstCount, out);
        }
        // Later passes halve the scratch rows in place; the last writes the
        // level's row.
        int32_t rows = firstRows, count = firstCount;
        const int32_t stride = scratchColumns * 4;
        const auto* base = reinterpret_cast<const uint8_t*>(scratch.data());
        while (rows > 1) {
            rows /= 2;
            count /= 2;
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* a = base + int64_t(2 * r) * stride;
                uint32_t* out = rows == 1 ? target : scratch.data() + size_t(r) * scratchColumns;
                downsampleRow(kBitmapArgb32, nullptr, a, a + stride, 0, count, out);
            }
        }
    }
    if (ancestor->format_ != kBitmapExternal) ancestor->unlockBits();
    return true;
}

void SBitmapCore::invalidateLevels(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    for (SBitmapCore* level = nextLevel_; level; level = level->nextLevel_) {
        xmin /= 2;
        xmax /= 2;
        ymin /= 2;
        ymax /= 2;
        if (level->bits_) {
            const SRECT rect{xmin, xmax, ymin, ymax};
            level->rebuildLevel(&rect);
        }
    }
}

void SBitmapCore::deleteLevels() {
    SBitmapCore* level = nextLevel_;
    nextLevel_ = nullptr;
    // The level's destructor deletes its own levels first.
    delete level;
}

} // namespace player
