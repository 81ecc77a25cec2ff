#include "shell/player/CTFontCache.h"

namespace ctshell {

CTFontHandle* CTFontCache::findCachedFont(const std::string& name, float size, int style) {
    for (int i = 0; i < fontCacheCount; ++i) {
        CTFontCacheItem* item = fontCache[size_t(i)];
        if (item->name != name || item->size != size || item->style != style) continue;
        for (int k = i; k > 0; --k) fontCache[size_t(k)] = fontCache[size_t(k - 1)];
        fontCache[0] = item;
        item->font->retain();
        return item->font;
    }
    return nullptr;
}

void CTFontCache::cacheFont(CTFontHandle* font, const std::string& name, float size, int style) {
    if (!font) return;
    if (fontCacheCount == kEntries) {
        CTFontCacheItem* oldest = fontCache[kEntries - 1];
        oldest->font->release();
        delete oldest;
        fontCache[kEntries - 1] = nullptr;
        --fontCacheCount;
    }
    for (int k = fontCacheCount; k > 0; --k) fontCache[size_t(k)] = fontCache[size_t(k - 1)];
    font->retain();
    fontCache[0] = new CTFontCacheItem{font, name, size, style, nullptr};
    ++fontCacheCount;
}

void* CTFontCache::cachedDeviceFont(const CTFontHandle* font, float size, int style) const {
    for (int i = 0; i < fontCacheCount; ++i) {
        const CTFontCacheItem* item = fontCache[size_t(i)];
        if (item->font == font && item->size == size && item->style == style) return item->deviceFont;
    }
    return nullptr;
}

void CTFontCache::setCachedDeviceFont(void* deviceFont, const CTFontHandle* font, float size, int style) {
    for (int i = 0; i < fontCacheCount; ++i) {
        CTFontCacheItem* item = fontCache[size_t(i)];
        if (item->font == font && item->size == size && item->style == style) {
            item->deviceFont = deviceFont;
            return;
        }
    }
}

void CTFontCache::clear() {
    for (int i = 0; i < fontCacheCount; ++i) {
        fontCache[size_t(i)]->font->release();
        delete fontCache[size_t(i)];
        fontCache[size_t(i)] = nullptr;
    }
    fontCacheCount = 0;
}

} // namespace ctshell
