// A glyph cache that serves fixed coverage images by glyph number: grey and
// three-coverage word images (empty runs marked in the top byte) and 8-bit
// masks. It counts references, so that a leak or a double release shows, and
// counts calls made without the fetch lock held.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "gc/GCSpinLock.h"
#include "player/render/soft/glyph/GlyphCache.h"
#include "player/render/soft/glyph/GlyphRun.h"

namespace player {

class TestGlyphSource : public GlyphCache {
public:
    // Coverage of column x of image row r (0 = top row), per channel 0 blue,
    // 1 green, 2 red.
    using Coverage = std::function<uint8_t(int32_t x, int32_t r, int32_t channel)>;

    // A word image; grey images give every channel the coverage of channel 0.
    GlyphBitmap* addWords(uint32_t glyph, int32_t width, int32_t height, const Coverage& coverage,
                          bool grey = true) {
        Image& image = make(glyph, width, height, GlyphBitmap::kWords);
        image.words.assign(size_t(width) * height, 0);
        for (int32_t r = 0; r < height; ++r) {
            uint32_t* row = image.words.data() + size_t(height - 1 - r) * width;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t w = 0;
                for (int32_t c = 0; c < 3; ++c) w |= uint32_t(coverage(x, r, grey ? 0 : c)) << (8 * c);
                row[x] = w;
            }
            // Each run of empty words: its first word counts the rest.
            for (int32_t x = 0; x < width;) {
                if (row[x]) {
                    ++x;
                    continue;
                }
                int32_t end = x;
                while (end < width && !row[end] && end - x < 256) ++end;
                row[x] = uint32_t(end - x - 1) << 24;
                x = end;
            }
        }
        image.bitmap.pixels = image.words.data();
        return &image.bitmap;
    }

    GlyphBitmap* addMask(uint32_t glyph, int32_t width, int32_t height,
                         const std::function<uint8_t(int32_t x, int32_t r)>& coverage) {
        Image& image = make(glyph, width, height, GlyphBitmap::kMask8);
        image.mask.assign(size_t(width) * height, 0);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x)
                image.mask[size_t(height - 1 - r) * width + x] = coverage(x, r);
        image.bitmap.pixels = image.mask.data();
        return &image.bitmap;
    }

    void fetch(GlyphRun& run, GlyphEntry& entry) override {
        checkLocked(run.fetchLock());
        ++fetches;
        auto it = images_.find(entry.description.glyph);
        if (it == images_.end()) return;
        ++it->second->bitmap.refCount;
        ++outstanding;
        entry.bitmap = &it->second->bitmap;
        lock_ = &run.fetchLock();
    }

    void release(GlyphBitmap* image) override {
        if (lock_) checkLocked(*lock_);
        if (image->refCount <= 0) {
            ++badReleases;
            return;
        }
        --image->refCount;
        --outstanding;
    }

    int32_t fetches = 0;
    int32_t outstanding = 0;
    int32_t badReleases = 0;
    int32_t unlockedCalls = 0;

private:
    struct Image {
        GlyphBitmap bitmap;
        std::vector<uint32_t> words;
        std::vector<uint8_t> mask;
    };

    Image& make(uint32_t glyph, int32_t width, int32_t height, uint8_t format) {
        store_.emplace_back();
        Image& image = store_.back();
        image.bitmap.width = uint16_t(width);
        image.bitmap.height = uint16_t(height);
        image.bitmap.format = format;
        images_[glyph] = &image;
        return image;
    }

    // Taking the lock succeeds only when nobody holds it.
    void checkLocked(HXgc::GCSpinLock& lock) {
        if (lock.tryAcquire()) {
            ++unlockedCalls;
            lock.release();
        }
    }

    std::deque<Image> store_;
    std::unordered_map<uint32_t, Image*> images_;
    HXgc::GCSpinLock* lock_ = nullptr;
};

// An entry of glyph number `glyph` at (left, top) of an image's size.
inline GlyphEntry glyphAt(uint32_t glyph, const GlyphBitmap& image, int32_t left, int32_t top,
                          uint32_t color) {
    GlyphEntry e;
    e.left = left;
    e.right = left + image.width;
    e.top = top;
    e.bottom = top + image.height;
    e.color = color;
    e.description.glyph = glyph;
    return e;
}

} // namespace player
