// The platform player's cache of device fonts: four entries, the newest
// first. A hit moves its entry to the front and hands the caller a retained
// font; a fifth font drops the least recently used entry. Fonts are counted
// handles of the font floor, opaque here.
#pragma once

#include <array>
#include <string>

namespace ctshell {

// A counted platform font.
class CTFontHandle {
public:
    virtual void retain() = 0;
    virtual void release() = 0;

protected:
    virtual ~CTFontHandle() = default;
};

struct CTFontCacheItem {
    CTFontHandle* font; // retained
    std::string name;
    float size;
    int style;
    void* deviceFont; // the device-font record built for it, or null
};

class CTFontCache {
public:
    static constexpr int kEntries = 4;

    CTFontCache() = default;
    // Releases every entry.
    ~CTFontCache() { clear(); }
    CTFontCache(const CTFontCache&) = delete;
    CTFontCache& operator=(const CTFontCache&) = delete;

    // The font asked for by exactly this name, size and style, retained for
    // the caller (who releases it), its entry now the newest; null when none.
    CTFontHandle* findCachedFont(const std::string& name, float size, int style);
    // Puts a font at the front, retaining it; a full cache first releases
    // and drops its oldest entry.
    void cacheFont(CTFontHandle* font, const std::string& name, float size, int style);
    // The device-font record of the entry holding this very font at that
    // size and style; null (or no change) when there is none.
    void* cachedDeviceFont(const CTFontHandle* font, float size, int style) const;
    void setCachedDeviceFont(void* deviceFont, const CTFontHandle* font, float size, int style);
    // Releases and drops every entry (at shutdown).
    void clear();

    int count() const { return fontCacheCount; }
    const CTFontCacheItem* entry(int index) const {
        return index < fontCacheCount ? fontCache[size_t(index)] : nullptr;
    }

private:
    std::array<CTFontCacheItem*, kEntries> fontCache{};
    int fontCacheCount = 0;
};

} // namespace ctshell
