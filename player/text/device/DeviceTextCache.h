// Device text on the GPU: a run is drawn once, white on black, into a
// bitmap surface with the device's fonts, reduced to one coverage byte a
// pixel, uploaded as a texture and drawn as a coloured quad. The textures
// stay in a least-recently-used list keyed by the run's text and its font,
// bounded by the surface's area, so unchanged text costs one quad a frame.
// A texture holds only the inked part of its run's box (the box's padding
// and blank rows and columns are cut away), so a frame's worth of text
// lines, whose padded boxes overlap, fits within that bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/display/IGPUCompositing.h"
#include "player/geometry/SRECT.h"
#include "player/text/device/EChar.h"

namespace hostcg {
class BitmapContext;
}

namespace player::richtext {

class DeviceFontHost;
class PlatformEDevice;

class DeviceTextCache : public GpuTextCache {
public:
    // A font as the key of an entry: the device's current format's font
    // name, style bits, size and device metrics.
    struct FontKey {
        FontKey* next = nullptr;
        std::string name;
        uint16_t style = 0;
        int16_t size = 0;
        int16_t ascent = 0;
        int16_t descent = 0;
    };
    struct Entry {
        Entry* previous = nullptr;
        Entry* next = nullptr;
        const FontKey* key = nullptr;
        // One of the two texts is set: the narrow one for ASCII runs (and
        // every run before version 6), else the code units.
        std::unique_ptr<std::string> narrow;
        std::unique_ptr<std::u16string> wide;
        bool clipped = false;
        int32_t clipX = 0, clipY = 0;
        // The run's origin inside its box, and the box's size.
        int16_t originX = 0, originY = 0;
        uint16_t width = 0, height = 0;
        // The inked part of the box the texture holds (0 × 0 and no
        // texture when nothing is inked, such as a run of spaces).
        uint16_t inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0;
        uint32_t texture = 0;
    };

    // Linked at the head of the GPU interface's list.
    DeviceTextCache(PlatformEDevice* device, DeviceFontHost* host, IGPUCompositing* gpu);
    ~DeviceTextCache() override;
    DeviceTextCache(const DeviceTextCache&) = delete;
    DeviceTextCache& operator=(const DeviceTextCache&) = delete;

    // Draws a run with its origin at (x, y) device pixels in argb, within
    // gpuClip; the text box is first limited to cacheClip. surface is where
    // runs are drawn before their upload; its area bounds the cache's.
    void drawRun(hostcg::BitmapContext* surface, int32_t x, int32_t y, const EChar* run, int32_t count,
                 uint32_t argb, int32_t version, const SRECT& gpuClip, const SRECT& cacheClip);
    // The key of the current format is dropped (the format changed).
    void invalidateKey() { currentKey_ = nullptr; }
    void interfaceGone() override;

    // ---- What the cache holds and did
    const Entry* head() const { return head_; }
    int32_t entryCount() const;
    // The area of the entries' textures, in pixels.
    int64_t totalArea() const { return totalArea_; }
    int32_t uploads() const { return uploads_; }
    int32_t reuses() const { return reuses_; }

private:
    const FontKey* lookUpKey();
    void release(Entry* entry);
    void moveToHead(Entry* entry);
    // Draws entry with its box at (left, top).
    void drawEntry(const Entry& entry, int32_t left, int32_t top, uint32_t argb, const SRECT& gpuClip);

    PlatformEDevice* device_;
    DeviceFontHost* host_;
    IGPUCompositing* gpu_;
    FontKey* fontKeys_ = nullptr;
    const FontKey* currentKey_ = nullptr;
    Entry* head_ = nullptr;
    Entry* tail_ = nullptr;
    int64_t totalArea_ = 0;
    int32_t uploads_ = 0;
    int32_t reuses_ = 0;
};

} // namespace player::richtext
