// The device-font text device: fields that do not embed their fonts
// measure (and draw) their text with the device's installed fonts. A
// format's font names choose a framework font (generic names mapped to
// device families, comma lists tried in order, language fallbacks), the
// font engine face of the same font maps characters to glyphs and gives
// their advances, and a character that face lacks comes from the first
// face of its fallback chain that has it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/text/device/DeviceFontSet.h"
#include "player/text/device/EDevice.h"

namespace hostcg {
class BitmapContext;
}
namespace hostuikit {
class Font;
}
namespace fonts {
struct GlyphScaler;
}
namespace player {
struct CharacterRecord;
class TextEngineContext;
} // namespace player

namespace player::richtext {

// Generic font names to device families ("_sans", "_serif",
// "_typewriter" and the Japanese generic names in Shift-JIS and UTF-8),
// ignoring ASCII case; any other name unchanged.
std::string mapDeviceFontName(std::string_view name);
// The text engine's mapping: "_sans" is "Arial", the rest as above.
std::string mapEngineDeviceFontName(std::string_view name);
// The framework font of a family at a size; style bit 1 bold, bit 0
// italic. A known family's style opens by its PostScript name; a family
// the device lacks gives the system font; a name that is not valid UTF-8
// gives null.
std::shared_ptr<hostuikit::Font> createUIFont(std::string_view family, int32_t style, float size);
// A 12-point font can be made for the name.
bool deviceFontAvailable(std::string_view name);
// The device's family names, without the private ones (".").
std::vector<std::string> enumerateDeviceFonts();
// Draws text in a device font (a family or face name, at a size in
// pixels) on context in argb as it is, the baseline's left end at (x, y):
// the text of the platform's own text controls.
void drawDeviceText(hostcg::BitmapContext& context, const std::string& fontName, float pixels,
                    const std::u16string& text, int32_t x, int32_t y, uint32_t argb);
// The width of text in that font and size, in pixels.
double measureDeviceText(const std::string& fontName, float pixels, const std::u16string& text);

// What the device asks of the player it serves: the player's cache of
// framework fonts (four entries, newest first) with the face recorded
// for each, the player's default character format, the application's
// render mode, the device font set with its fallback chains, and the
// user's first preferred language.
class DeviceFontHost {
public:
    static constexpr int kCachedFonts = 4;

    DeviceFontHost();
    virtual ~DeviceFontHost();
    DeviceFontHost(const DeviceFontHost&) = delete;
    DeviceFontHost& operator=(const DeviceFontHost&) = delete;

    std::shared_ptr<hostuikit::Font> findCachedFont(const std::string& family, float size, int32_t style);
    void cacheFont(std::shared_ptr<hostuikit::Font> font, const std::string& family, float size,
                   int32_t style);
    ::fonts::FontFace* cachedDeviceFace(const hostuikit::Font* font) const;
    void setCachedDeviceFace(::fonts::FontFace* face, const hostuikit::Font* font);

    const ECharFormat* defaultCharFormat() const { return hasDefault_ ? &defaultFormat_ : nullptr; }
    void setDefaultCharFormat(const ECharFormat& format) {
        defaultFormat_.assign(format);
        hasDefault_ = true;
    }
    // "gpu" draws device text in its own colours.
    virtual std::string renderMode() const { return renderMode_; }
    void setRenderMode(std::string mode) { renderMode_ = std::move(mode); }

    DeviceFontSet& fontSet() { return set_; }
    ::fonts::FallbackRegistry* fallbacks() const { return registry_; }
    // The locale of the fallback chains (the user's first preferred
    // language, "zh-Hans" as "zh-CN" and "zh-Hant" as "zh-TW").
    const std::string& preferredLanguage() const { return language_; }
    void setPreferredLanguage(std::string language);

    // The surface every device of the host draws GPU runs on before their
    // upload: made, or made again, at width × height; null when it cannot
    // be.
    hostcg::BitmapContext* deviceTextSurface(int32_t width, int32_t height);

    // Framework fonts made so far for this host (cache misses).
    int32_t fontsMade() const { return fontsMade_; }
    void countFontMade() { ++fontsMade_; }

private:
    struct Cached {
        std::shared_ptr<hostuikit::Font> font;
        std::string family;
        float size = 0;
        int32_t style = 0;
        ::fonts::FontFace* face = nullptr;
    };
    std::array<Cached, kCachedFonts> cache_;
    int32_t cached_ = 0;
    ECharFormat defaultFormat_;
    bool hasDefault_ = false;
    std::string renderMode_ = "auto";
    int32_t setError_ = 0;
    DeviceFontSet set_;
    ::fonts::FallbackRegistry* registry_ = nullptr;
    std::string language_;
    int32_t fontsMade_ = 0;
    std::unique_ptr<hostcg::BitmapContext> textSurface_;
};

// The font of family at size and style: the host's cached one, else a new
// one (cached with the host). Null when none could be made.
std::shared_ptr<hostuikit::Font> fontForName(DeviceFontHost* host, const std::string& family, float size,
                                             int32_t style);
// The size of a format's device font in pixels: its size in twips (or
// points, for a positive size, in tenths), under the field's device
// matrix; divided by the sample factor for embedded-font fields of
// content version 13 and later.
float deviceFontSize(const ECharFormat& format, TextDeviceOwner* field, int32_t version);
// The framework font of a format: kept with the format's font object
// until its names or style change; otherwise the first piece of the
// comma list that yields a font, then the fallback by version and the
// field's language code.
std::shared_ptr<hostuikit::Font> chooseDeviceFont(const ECharFormat& format, DeviceFontHost* host,
                                                  TextDeviceOwner* field, int32_t version);

// Where a laid-out run's glyphs go: one call for each stretch of one face
// (pen x the stretch's start) or each full buffer of it.
class DeviceGlyphSink {
public:
    virtual ~DeviceGlyphSink() = default;
    virtual void showGlyphs(::fonts::FontFace* face, float x, const uint16_t* glyphs, const float* advances,
                            int32_t count) = 0;
};

// The advance a whitespace character ends on: rounded, then stretched so
// that the pending width ends on a whole unit.
float wholeUnitSpaceAdvance(float pending, float advance);
bool isDeviceSpace(uint16_t code);

class DeviceTextCache;

// The font definition through which the text engine's glyphs of a face are
// drawn as outlines or images: the one its font was defined by, or one made
// for the face on first use and kept with it; null when the context has no
// font for the face.
CharacterRecord* engineFontOfFace(TextEngineContext* context, ::fonts::FontFace* face);

// A glyph the text engine placed: its origin in device pixels (y down, the
// baseline on a whole row).
struct DevicePlacedGlyph {
    float x = 0;
    int32_t y = 0;
    uint16_t glyph = 0;
};

class PlatformEDevice : public EDevice {
public:
    // Glyphs handed to the sink at most this many at a time.
    static constexpr int32_t kGlyphChunk = 128;

    explicit PlatformEDevice(DeviceFontHost* host);
    ~PlatformEDevice() override;

    // The run's width in device font units, truncated; the glyphs go to
    // sink when one is given. 0 without a face.
    int32_t layoutDeviceRun(const EChar* run, int32_t count, int32_t version, DeviceGlyphSink* sink);

    double measureDeviceRun(const EChar* run, int32_t count, int32_t version) override;
    // Draws on the pass's bitmap context with the baseline at y; the colour
    // goes through the field's colour transform unless the application
    // renders on the GPU ("gpu").
    void drawDeviceRun(const EChar* run, int32_t count, int32_t x, int32_t y, uint32_t argb) override;
    // On the GPU through the device's text cache (made on first use over a
    // surface of the target's pixel size); nothing without a surface.
    void drawDeviceRunOnGpu(IGPUCompositing* gpu, const EChar* run, int32_t count, int32_t x, int32_t y,
                            uint32_t argb) override;
    // Draws on context in argb as it is (no colour transform, no render
    // mode), the baseline at y.
    void drawDeviceRunInto(hostcg::BitmapContext* context, const EChar* run, int32_t count, int32_t x,
                           int32_t y, uint32_t argb, int32_t version);
    // A run of a field drawn as a mask: its glyphs' outlines, as the text
    // engine gives them for the device faces, fill the field's clip fill
    // (in the field's device pixels, the baseline at y).
    void drawDeviceRunAsOutlines(const EChar* run, int32_t count, int32_t x, int32_t y);
    // Glyphs of a text line in a device face, drawn in grey anti-aliasing
    // at sizePx on context in argb as it is, leaning right by slant of
    // their height (0 upright).
    void drawEngineGlyphs(hostcg::BitmapContext* context, ::fonts::FontFace* face, float sizePx,
                          uint32_t argb, const DevicePlacedGlyph* glyphs, int32_t count, float slant = 0);
    DeviceTextCache* textCache() const { return textCache_; }
    // The cache went (with its GPU interface).
    void forgetTextCache(DeviceTextCache* cache) {
        if (textCache_ == cache) textCache_ = nullptr;
    }
    // The size of the surface the cache draws its runs on; 0 takes the
    // target's pixel size.
    int32_t cacheSurfaceWidth = 0, cacheSurfaceHeight = 0;
    // An opaque fill of the colour (no colour transform).
    void fillDeviceRect(const SRECT& rect, uint32_t argb) override;
    void clipDeviceRect(const SRECT& rect) override;
    // Device-font passes stroke one-pixel lines through the pixel centres
    // in the colour after the field's colour transform; embedded-font
    // passes add the line to the field's edges.
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb, bool intoField) override;
    void beginDevice(DeviceClipScope* target) override;
    // The bitmap context of the current pass, or null.
    hostcg::BitmapContext* context() const { return context_; }
    void deviceMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) override;
    void setCharFormat(const ECharFormat& format, int32_t version) override;
    void resetFontCache() override;

    const std::shared_ptr<hostuikit::Font>& uiFont() const { return uiFont_; }
    ::fonts::FontFace* face() const { return face_; }
    float fontSize() const { return fontSize_; }
    DeviceFontHost* host() const { return host_; }

protected:
    void finishDevicePass() override;

    // A glyph's grey coverage at the current size, placed a quarter pixel
    // times quarter right of a whole pixel; kept for the next draws.
    struct GlyphImage {
        int32_t left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> coverage;
    };
    const GlyphImage* glyphImage(::fonts::FontFace* face, uint16_t glyph, int32_t quarter);
    // Glyph images kept at most (all go when full).
    static constexpr size_t kGlyphImages = 4096;

private:
    class Painter;
    struct GlyphImageKey {
        ::fonts::FontFace* face;
        uint16_t glyph;
        float size;
        int32_t quarter;
        float slant;
        bool operator==(const GlyphImageKey&) const = default;
    };
    struct GlyphImageHash {
        size_t operator()(const GlyphImageKey& k) const {
            return std::hash<const void*>()(k.face) ^ (size_t(k.glyph) << 3) ^ (size_t(k.quarter) << 1) ^
                   (std::hash<float>()(k.size) << 7) ^ (std::hash<float>()(k.slant) << 13);
        }
    };
    std::unordered_map<GlyphImageKey, GlyphImage, GlyphImageHash> glyphImages_;
    ::fonts::FontFace* fallbackFace(uint32_t code, uint16_t* glyph);
    ::fonts::GlyphScaler* scalerFor(::fonts::FontFace* face);

    DeviceFontHost* host_;
    std::shared_ptr<hostuikit::Font> uiFont_;
    ::fonts::FontFace* face_ = nullptr;
    float fontSize_ = 0;
    // The lean of the glyphs being drawn (text lines in a slanted face).
    float slant_ = 0;
    hostcg::BitmapContext* context_ = nullptr;
    std::vector<std::pair<::fonts::FontFace*, ::fonts::GlyphScaler*>> scalers_;
    DeviceTextCache* textCache_ = nullptr;
};

} // namespace player::richtext
