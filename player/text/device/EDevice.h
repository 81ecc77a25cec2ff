// The text device: what a text field measures and draws its text through.
// A drawing pass opens with beginDraw and closes with endDraw; nested
// passes only count. The outermost open chooses the kind: embedded fonts
// (glyph outlines of the content) when the field asks for them, device
// fonts otherwise. The base class measures and draws device-font runs as
// nothing; the platform device overrides those operations.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/text/device/EChar.h"
#include "player/text/device/ECharFormat.h"

namespace player::richtext {

// The field a device serves, as far as the device asks about it.
class TextDeviceOwner {
public:
    // Bit 8 of a field's flags: the field draws with embedded fonts.
    static constexpr uint32_t kEmbeddedFonts = 0x100;

    virtual ~TextDeviceOwner() = default;
    virtual uint32_t fieldFlags() const = 0;
    virtual int32_t contentVersion() = 0;
};

// The target of one drawing pass: a surface and the clip rectangle on it.
struct DeviceClipScope {
    void* surface = nullptr;
    SRECT clip;
};

class EDevice {
public:
    enum Kind : int32_t { kNone = 0, kDeviceFonts = 1, kEmbeddedFonts = 2 };
    // The clip of a device outside any pass.
    static constexpr int32_t kUnboundedMin = -4194304;
    static constexpr int32_t kUnboundedMax = 4194303;
    // The version a device without a field measures for.
    static constexpr int32_t kOwnerlessVersion = 12;

    EDevice();
    virtual ~EDevice() = default;
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;

    void release() { delete this; }
    // Integer quotient, truncating; 0 for a zero divisor.
    virtual int32_t divide(int32_t a, int32_t b) const;
    virtual bool kerningEnabled() const { return kerningFlag(); }

    // ---- Device-font operations (the platform device draws them)
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb, bool intoField) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)argb, (void)intoField;
    }
    virtual double measureDeviceRun(const EChar* run, int32_t count, int32_t version) {
        (void)run, (void)count, (void)version;
        return 0;
    }
    virtual void drawDeviceRun(const EChar* run, int32_t count, int32_t x, int32_t y, uint32_t argb) {
        (void)run, (void)count, (void)x, (void)y, (void)argb;
    }
    virtual void fillDeviceRect(const SRECT& rect, uint32_t argb) { (void)rect, (void)argb; }
    virtual void deviceMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) {
        ascent = descent = mid = 0;
    }
    virtual void clipDeviceRect(const SRECT& rect) { (void)rect; }
    // Starts a device-font pass on the current surface.
    virtual void beginDevice(DeviceClipScope* target) { (void)target; }
    // Forgets the platform font bound for the current format.
    virtual void resetFontCache() {}

    // ---- The current character format
    virtual void prepareFormat(int32_t version) { current_.ensureMetrics(*this, version); }
    virtual bool kerningFlag() const { return (current_.flags & ECharFormat::kKerning) != 0; }
    virtual int32_t letterSpacing() const { return current_.letterSpacing; }
    // The negated height in twips; callers use its magnitude.
    virtual int32_t fontHeight() const { return current_.size; }
    virtual void selectFormat(const ECharFormat& format, int32_t version) { setCharFormat(format, version); }
    virtual void setCharFormat(const ECharFormat& format, int32_t version);
    const ECharFormat& currentFormat() const { return current_; }

    // ---- Passes
    // target null or the surface and clip of the pass.
    void beginDraw(DeviceClipScope* target);
    // Closes one beginDraw. The outermost close of a device-font pass
    // finishes the platform's drawing and clears the target and kind.
    virtual void endDraw();
    // False when no pass is open; otherwise one level less, true at 0.
    bool leaveNesting();
    void resetTarget();

    // Metrics of the current font in layout units.
    void fontMetrics(int32_t& ascent, int32_t& descent, int32_t& mid);

    TextDeviceOwner* owner = nullptr;
    void* surface = nullptr;
    SRECT clipRect;
    int32_t kind = kNone;
    bool formatSelected = false;
    int32_t nesting = 0;

protected:
    // The platform's end of a device-font pass (flush, restore state).
    virtual void finishDevicePass() {}

private:
    ECharFormat current_;
};

} // namespace player::richtext
