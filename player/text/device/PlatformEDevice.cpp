#include "player/text/device/PlatformEDevice.h"
#include "player/foundation/ContentVersions.h"

#include <mutex>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/coregraphics/BitmapContext.h"
#include "host/uikit/Font.h"
#include "player/display/CharacterRecord.h"
#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/SObject.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/text/device/DeviceTextCache.h"

namespace player::richtext {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

constexpr const char* kHiraginoFamily = "Hiragino Kaku Gothic ProN";

struct GenericName {
    const char* name;
    const char* family;
};
const GenericName kGenericNames[] = {
    {"_sans", "Helvetica"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
    {"_\x83\x53\x83\x56\x83\x62\x83\x4E", kHiraginoFamily}, // gothic, Shift-JIS
    {"_\x93\x99\x95\x9D", kHiraginoFamily},                 // monospace, Shift-JIS
    {"_\x96\xBE\x92\xA9", "Heiti J"},                       // mincho, Shift-JIS
    {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", kHiraginoFamily},
    {"_\xE7\xAD\x89\xE5\xB9\x85", kHiraginoFamily},
    {"\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J"},
};

// The Japanese fallbacks by name, in Shift-JIS: a mincho and a
// monospace gothic.
constexpr const char* kMinchoFallback =
    "\x83\x71\x83\x89\x83\x4D\x83\x6D\x96\xBE\x92\xA9\x20\x50\x72\x6F\x20\x57\x33";
constexpr const char* kOsakaFallback = "\x4F\x73\x61\x6B\x61\x81\x7C\x93\x99\x95\x9D";

} // namespace

std::string mapDeviceFontName(std::string_view name) {
    for (const GenericName& g : kGenericNames)
        if (equalsIgnoringAsciiCase(name, g.name)) return g.family;
    return std::string(name);
}

std::string mapEngineDeviceFontName(std::string_view name) {
    if (equalsIgnoringAsciiCase(name, "_sans")) return "Arial";
    return mapDeviceFontName(name);
}

std::shared_ptr<hostuikit::Font> createUIFont(std::string_view family, int32_t style, float size) {
    std::string_view name = mapFamilyOrKeep(family, (style & 2) != 0, (style & 1) != 0);
    if (std::shared_ptr<hostuikit::Font> font = hostuikit::Font::fontWithName(name, size)) return font;
    // A name that is not valid UTF-8 names nothing: no system font for it.
    if (!hostuikit::Font::isValidUtf8(name)) return nullptr;
    return hostuikit::Font::systemFontOfSize(size);
}

bool deviceFontAvailable(std::string_view name) {
    return createUIFont(name, 0, 12) != nullptr;
}

std::vector<std::string> enumerateDeviceFonts() {
    return hostuikit::Font::familyNames();
}

DeviceFontHost::DeviceFontHost() : set_(::fonts::heapFontAllocator(), &setError_, this) {
    int32_t err = 0;
    registry_ = ::fonts::FallbackRegistry::create(::fonts::heapFontAllocator(), &err, this, nullptr);
    if (registry_) DeviceFontSet::fileFallbackChains(registry_, &err);
    const char* language = std::getenv("LANGUAGE");
    if (!language || !*language) language = std::getenv("LANG");
    setPreferredLanguage(language && *language ? language : "en");
}

DeviceFontHost::~DeviceFontHost() {
    if (registry_) registry_->destroy(nullptr);
}

void DeviceFontHost::setPreferredLanguage(std::string language) {
    // "en_US.UTF-8:fr" names its first language before the colon.
    language = language.substr(0, language.find_first_of(":.@"));
    if (equalsIgnoringAsciiCase(language, "zh-Hans")) language = "zh-CN";
    if (equalsIgnoringAsciiCase(language, "zh-Hant")) language = "zh-TW";
    language_ = std::move(language);
}

std::shared_ptr<hostuikit::Font> DeviceFontHost::findCachedFont(const std::string& family, float size,
                                                                int32_t style) {
    for (int i = 0; i < cached_; ++i) {
        Cached& c = cache_[size_t(i)];
        if (c.family == family && c.size == size && c.style == style) {
            Cached hit = std::move(c);
            for (int k = i; k > 0; --k) cache_[size_t(k)] = std::move(cache_[size_t(k - 1)]);
            cache_[0] = std::move(hit);
            return cache_[0].font;
        }
    }
    return nullptr;
}

void DeviceFontHost::cacheFont(std::shared_ptr<hostuikit::Font> font, const std::string& family, float size,
                               int32_t style) {
    if (!font) return;
    if (cached_ < kCachedFonts) ++cached_;
    for (int k = cached_ - 1; k > 0; --k) cache_[size_t(k)] = std::move(cache_[size_t(k - 1)]);
    cache_[0] = Cached{std::move(font), family, size, style, nullptr};
}

::fonts::FontFace* DeviceFontHost::cachedDeviceFace(const hostuikit::Font* font) const {
    for (int i = 0; i < cached_; ++i)
        if (cache_[size_t(i)].font.get() == font) return cache_[size_t(i)].face;
    return nullptr;
}

void DeviceFontHost::setCachedDeviceFace(::fonts::FontFace* face, const hostuikit::Font* font) {
    for (int i = 0; i < cached_; ++i)
        if (cache_[size_t(i)].font.get() == font) cache_[size_t(i)].face = face;
}

std::shared_ptr<hostuikit::Font> fontForName(DeviceFontHost* host, const std::string& family, float size,
                                             int32_t style) {
    if (host)
        if (std::shared_ptr<hostuikit::Font> cached = host->findCachedFont(family, size, style))
            return cached;
    std::shared_ptr<hostuikit::Font> font = createUIFont(family, style, size);
    if (font && host) {
        host->countFontMade();
        host->cacheFont(font, family, size, style);
    }
    return font;
}

float deviceFontSize(const ECharFormat& format, TextDeviceOwner* field, int32_t version) {
    int32_t h = format.size;
    int64_t base = h < 0 ? -int64_t(h) : h / 10;
    if (field && (field->fieldFlags() & TextDeviceOwner::kEmbeddedFonts) &&
        version >= contentversion::kSampledEmbeddedFontSize && field->sampleFactor() >= 1)
        base /= field->sampleFactor();
    float result;
    MATRIX m = field ? field->fieldDeviceMatrix() : MATRIX{};
    if (version >= contentversion::kFractionalTextFormats) {
        float d = m.isFloat == 1 ? m._fp.d : float(m._fixed.d) / 65536.0f;
        result = float(lrintf(float(base) * d));
        if (result == 0) result = 1.0f;
    } else {
        int64_t d = m.isFloat == 1 ? int64_t(m._fp.d * 65536.0f) : m._fixed.d;
        result = float((base * d) / 65536);
    }
    return result;
}

std::shared_ptr<hostuikit::Font> chooseDeviceFont(const ECharFormat& format, DeviceFontHost* host,
                                                  TextDeviceOwner* field, int32_t version) {
    auto* font = dynamic_cast<PlatformEFont*>(&format.font());
    if (font && font->cachedFont && font->cachedStyle == format.flags) return font->cachedFont;
    float size = float(int32_t(deviceFontSize(format, field, version)));
    int32_t style =
        ((format.flags & ECharFormat::kBold) ? 2 : 0) | ((format.flags & ECharFormat::kItalic) ? 1 : 0);
    std::string list = mapDeviceFontName(format.font().nameFor(version));
    std::shared_ptr<hostuikit::Font> chosen;
    std::string lastPiece;
    for (size_t from = 0; from <= list.size() && !chosen;) {
        size_t comma = list.find(',', from);
        std::string piece = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (piece.empty()) continue;
        if (piece.size() > 255) piece.resize(255);
        lastPiece = piece;
        chosen = fontForName(host, piece, size, style);
    }
    if (!chosen) {
        if (version <= EFont::kLastLegacyNameVersion) {
            chosen = fontForName(
                host, (format.flags & ECharFormat::kDoubleByteFont) ? kHiraginoFamily : "Times New Roman",
                size, style);
        } else {
            switch (field ? field->languageCode() : 1) {
            case 2: {
                bool mincho = lastPiece.find("\x96\xBE\x92\xA9") != std::string::npos ||
                              lastPiece.find("Mincho") != std::string::npos;
                chosen = fontForName(host, mincho ? kMinchoFallback : kOsakaFallback, size, style);
                if (!chosen) chosen = fontForName(host, kHiraginoFamily, size, style);
                break;
            }
            case 3:
                chosen = fontForName(host, "AppleGothic", size, style);
                break;
            case 4:
                chosen = fontForName(host, "Heiti SC", size, style);
                break;
            case 5:
                chosen = fontForName(host, "Heiti TC", size, style);
                break;
            default:
                chosen = fontForName(host, "Times New Roman", size, style);
                break;
            }
        }
    }
    if (font) font->setCachedFont(chosen, format.flags);
    return chosen;
}

bool isDeviceSpace(uint16_t c) {
    return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

float wholeUnitSpaceAdvance(float pending, float advance) {
    return std::ceil(pending + std::roundf(advance)) - pending;
}

hostcg::BitmapContext* DeviceFontHost::deviceTextSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (!textSurface_ || textSurface_->width() != width || textSurface_->height() != height) {
        try {
            textSurface_ = std::make_unique<hostcg::BitmapContext>(width, height);
        } catch (const std::exception&) {
            textSurface_.reset();
        }
    }
    return textSurface_.get();
}

PlatformEDevice::PlatformEDevice(DeviceFontHost* host) : host_(host) {}

PlatformEDevice::~PlatformEDevice() {
    delete textCache_;
    for (auto& [face, scaler] : scalers_) ::fonts::destroyGlyphScaler(scaler);
}

DeviceClipScope::DeviceClipScope(hostcg::BitmapContext* context)
    : DeviceClipScope(context, SRECT{0, context ? context->width() : 0, 0, context ? context->height() : 0}) {
}

DeviceClipScope::DeviceClipScope(hostcg::BitmapContext* context, const SRECT& rect)
    : surface(context), clip(rect), context_(context) {
    if (!context_) return;
    context_->saveGState();
    context_->clipToRect(std::min(rect.xmin, rect.xmax), std::min(rect.ymin, rect.ymax),
                         std::max(rect.xmin, rect.xmax), std::max(rect.ymin, rect.ymax));
}

DeviceClipScope::~DeviceClipScope() {
    if (context_) context_->restoreGState();
}

void PlatformEDevice::beginDevice(DeviceClipScope* target) {
    if (kind != kDeviceFonts) return;
    if (!context_) context_ = target ? static_cast<hostcg::BitmapContext*>(target->surface) : nullptr;
    if (context_) context_->saveGState();
}

void PlatformEDevice::finishDevicePass() {
    if (context_) context_->restoreGState();
    context_ = nullptr;
}

::fonts::GlyphScaler* PlatformEDevice::scalerFor(::fonts::FontFace* face) {
    for (auto& [known, scaler] : scalers_)
        if (known == face) return scaler;
    int32_t err = 0;
    ::fonts::GlyphScaler* scaler = ::fonts::createGlyphScaler(::fonts::heapFontAllocator(), &err, face,
                                                              ::fonts::heapFontAllocator(), 1, 0);
    if (scaler) scalers_.emplace_back(face, scaler);
    return scaler;
}

// Draws the stretches of a run in grey anti-aliasing: each glyph's
// coverage at its pen position (whole pixels plus the fraction the
// scaler places it at) blended in the colour.
class PlatformEDevice::Painter : public DeviceGlyphSink {
public:
    Painter(PlatformEDevice& device, int32_t x, int32_t y, uint32_t premultiplied)
        : device_(device), x_(x), y_(y), color_(premultiplied) {
        prepare();
    }

    void showGlyphs(::fonts::FontFace* face, float x, const uint16_t* glyphs, const float* advances,
                    int32_t count) override {
        hostcg::BitmapContext* context = device_.context();
        if (!context) return;
        float pen = x;
        for (int32_t i = 0; i < count; ++i) {
            drawGlyph(*context, face, glyphs[i], float(x_) + pen, y_);
            pen += advances[i];
        }
    }

    // One glyph with its origin at (x, baseline y) on the context.
    void drawGlyph(hostcg::BitmapContext& context, ::fonts::FontFace* face, uint16_t glyph, float x,
                   int32_t y) {
        const hostcg::BitmapContext::Clip& clip = context.clip();
        const int32_t whole = int32_t(std::floor(x));
        // A quarter of a pixel is the finest placement: glyph images are
        // kept for each of the four.
        const int32_t quarter = std::min(3, int32_t((x - float(whole)) * 4.0f));
        const GlyphImage* image = device_.glyphImage(face, glyph, quarter);
        if (!image || image->width == 0) return;
        const int32_t left = whole + image->left, top = y + image->top;
        const int32_t x0 = std::max(left, clip.x0), x1 = std::min(left + image->width, clip.x1);
        const int32_t y0 = std::max(top, clip.y0), y1 = std::min(top + image->height, clip.y1);
        for (int32_t yy = y0; yy < y1; ++yy) {
            const uint8_t* row = image->coverage.data() + size_t(yy - top) * size_t(image->width);
            uint32_t* out = context.data() + size_t(yy) * context.rowPixels();
            for (int32_t xx = x0; xx < x1; ++xx)
                if (const uint8_t c = row[xx - left]) blend(out[xx], c);
        }
    }

private:
    // Source over at a coverage: the covered source (premultiplied) plus
    // the destination times what the source leaves, two channels a
    // multiply, rounded.
    void blend(uint32_t& d, uint32_t coverage) const {
        const uint32_t keep = keep_[coverage];
        uint32_t rb = (d & 0x00FF00FFu) * keep;
        uint32_t ag = ((d >> 8) & 0x00FF00FFu) * keep;
        rb = ((rb + 0x00800080u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        ag = (ag + 0x00800080u + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
        d = source_[coverage] + rb + ag;
    }
    void prepare() {
        for (uint32_t c = 0; c < 256; ++c) {
            auto scaled = [&](int shift) { return ((color_ >> shift & 0xFF) * c / 255) << shift; };
            source_[c] = scaled(24) | scaled(16) | scaled(8) | scaled(0);
            keep_[c] = 255 - (source_[c] >> 24);
        }
    }

    uint32_t source_[256];
    uint32_t keep_[256];
    PlatformEDevice& device_;
    int32_t x_, y_;
    uint32_t color_;
};

const PlatformEDevice::GlyphImage* PlatformEDevice::glyphImage(::fonts::FontFace* face, uint16_t glyph,
                                                               int32_t quarter) {
    const GlyphImageKey key{face, glyph, fontSize_, quarter, slant_};
    if (auto it = glyphImages_.find(key); it != glyphImages_.end()) return &it->second;
    ::fonts::GlyphScaler* scaler = scalerFor(face);
    if (!scaler) return nullptr;
    if (glyphImages_.size() >= kGlyphImages) glyphImages_.clear();
    const ::fonts::Fixed size = ::fonts::Fixed(fontSize_ * 65536.0f);
    // The scaler's matrix takes the font's y up to the device's y down.
    const ::fonts::Fixed lean = ::fonts::Fixed(std::lrint(double(slant_) * fontSize_ * 65536.0));
    const ::fonts::Fixed matrix[6] = {size, 0, lean, -size, ::fonts::Fixed(quarter * 16384), 0};
    ::fonts::GlyphBitmap bitmap{};
    int32_t err = 0;
    ::fonts::getGlyphBitmap(scaler, &err, glyph, matrix, &bitmap);
    GlyphImage& image = glyphImages_[key];
    if (!err && bitmap.buffer && bitmap.width > 0 && bitmap.height > 0) {
        image.left = bitmap.left;
        image.top = bitmap.top;
        image.width = bitmap.width;
        image.height = bitmap.height;
        image.coverage.resize(size_t(bitmap.width) * size_t(bitmap.height));
        for (int32_t row = 0; row < bitmap.height; ++row)
            std::memcpy(image.coverage.data() + size_t(row) * size_t(bitmap.width),
                        bitmap.buffer + size_t(row) * size_t(bitmap.rowBytes), size_t(bitmap.width));
    }
    ::fonts::fontFree(::fonts::heapFontAllocator(), bitmap.buffer);
    return &image;
}

CharacterRecord* engineFontOfFace(TextEngineContext* context, ::fonts::FontFace* face) {
    if (!context || !face) return nullptr;
    if (void* known = ::fonts::faceClientData(face)) return static_cast<CharacterRecord*>(known);
    void* engineFont = context->fontForFace(face);
    if (!engineFont) return nullptr;
    auto* record = new CharacterRecord();
    record->initEngineFont(context, engineFont);
    // Its images are keyed by the face, which lives as long as the set
    // that opened it.
    const auto bits = uint64_t(reinterpret_cast<uintptr_t>(face));
    record->shapeHash = uint32_t(bits >> 4) ^ uint32_t(bits >> 36) ^ 0x9E3779B9u;
    ::fonts::setFaceClientData(face, record, [](void* data) {
        auto* r = static_cast<CharacterRecord*>(data);
        FontEngine* engine = r->engine;
        void* font = r->font;
        freeFontDefinition(r);
        if (engine && font) engine->destroyFont(font);
    });
    return record;
}

namespace {

// A mask's device glyphs on the GPU: their outlines (field twips) as one
// filled drawing for the GPU's stencil.
class OutlineDrawing : public DeviceGlyphSink {
public:
    OutlineDrawing(TextEngineContext* c, float size, int32_t x, int32_t y)
        : context_(c), size_(size), x_(x), y_(y) {
        list.beginFill(nullptr, 0x000000, 1.0, false);
    }
    void showGlyphs(::fonts::FontFace* face, float x, const uint16_t* glyphs, const float* advances,
                    int32_t count) override {
        CharacterRecord* font = engineFontOfFace(context_, face);
        if (!font) return;
        const float scale = size_ / 1024.0f;
        float pen = x;
        for (int32_t i = 0; i < count; ++i) {
            const MATRIX m =
                MATRIX::floating(scale, 0, 0, scale, int32_t(std::lround((float(x_) + pen) * 20)), y_ * 20);
            pen += advances[i];
            if (!font->beginGlyphOutline(glyphs[i], MATRIX::fixed(1024 << 16, 0, 0, 1024 << 16))) continue;
            GlyphSegment segment;
            for (;;) {
                const int32_t step = font->nextOutlineSegment(&m, segment);
                if (step == CharacterRecord::kOutlineEnd) break;
                if (step == CharacterRecord::kMove) {
                    list.moveTo(nullptr, segment.endX, segment.endY);
                } else if (segment.straight) {
                    list.lineTo(nullptr, segment.endX, segment.endY);
                } else {
                    list.curveTo(nullptr, segment.controlX, segment.controlY, segment.endX, segment.endY);
                }
                drawn = true;
            }
        }
    }
    GraphicsCommandList list;
    bool drawn = false;

private:
    TextEngineContext* context_;
    float size_;
    int32_t x_, y_;
};

} // namespace

void PlatformEDevice::drawDeviceRunAsOutlines(const EChar* run, int32_t count, int32_t x, int32_t y) {
    if (IGPUCompositing* gpu = owner ? owner->gpuInterface() : nullptr) {
        auto* shapes = dynamic_cast<GpuShapeDrawing*>(gpu);
        SObject* node = owner->ownerNode();
        RasterContext* raster = node ? node->rasterContext() : nullptr;
        TextEngineContext* context =
            raster ? getTextEngineContext(raster->globals, scriptCallerErrors()) : nullptr;
        if (!shapes || !context) return;
        OutlineDrawing drawing(context, fontSize_, x, y);
        layoutDeviceRun(run, count, owner->contentVersion(), &drawing);
        if (!drawing.drawn) return;
        drawing.list.endFill(nullptr);
        const float f = float(std::max(1, owner->sampleFactor()));
        shapes->drawGraphics(drawing.list, MATRIX::floating(f / 20.0f, 0, 0, f / 20.0f), ColorTransform(),
                             nullptr);
        return;
    }
    EdgeTarget target;
    if (!owner || !owner->edgeTarget(false, target) || !target.raster || !target.edges) return;
    TextEngineContext* context = getTextEngineContext(target.raster->globals, scriptCallerErrors());
    RColor* clip = context ? solidFill(0xFF000000u, target.colors, target.raster) : nullptr;
    if (!clip) return;
    // Outlines come at 1024 pixels an em in twips; the field's device
    // pixels go to samples.
    class Outlines : public DeviceGlyphSink {
    public:
        Outlines(TextEngineContext* c, const EdgeTarget& t, RColor* f, float size, int32_t x, int32_t y)
            : context_(c), target_(t), fill_(f), size_(size), x_(x), y_(y) {}
        void showGlyphs(::fonts::FontFace* face, float x, const uint16_t* glyphs, const float* advances,
                        int32_t count) override {
            CharacterRecord* font = engineFontOfFace(context_, face);
            if (!font) return;
            const float f = float(std::max(1, target_.aaFactor));
            const float scale = size_ / 1024.0f / 20.0f * f;
            float pen = x;
            for (int32_t i = 0; i < count; ++i) {
                const MATRIX m =
                    MATRIX::floating(scale, 0, 0, scale, int32_t(std::lround((float(x_) + pen) * f)),
                                     int32_t(y_) * int32_t(f));
                font->glyphEdges(target_.player, target_.displayList, fill_, target_.edges, glyphs[i], m);
                pen += advances[i];
            }
        }

    private:
        TextEngineContext* context_;
        const EdgeTarget& target_;
        RColor* fill_;
        float size_;
        int32_t x_, y_;
    } outlines(context, target, clip, fontSize_, x, y);
    layoutDeviceRun(run, count, owner->contentVersion(), &outlines);
}

void PlatformEDevice::drawDeviceRun(const EChar* run, int32_t count, int32_t x, int32_t y, uint32_t argb) {
    if (owner && owner->drawsAsMask()) {
        drawDeviceRunAsOutlines(run, count, x, y);
        return;
    }
    if (!context_) return;
    bool gpu = host_ && host_->renderMode() == "gpu";
    uint32_t color = !gpu && owner ? owner->fieldColorTransform().applyToColor(argb) : argb;
    context_->saveGState();
    Painter painter(*this, x, y, hostcg::premultiply(color));
    layoutDeviceRun(run, count, owner ? owner->contentVersion() : kOwnerlessVersion, &painter);
    context_->restoreGState();
}

void PlatformEDevice::drawDeviceRunInto(hostcg::BitmapContext* context, const EChar* run, int32_t count,
                                        int32_t x, int32_t y, uint32_t argb, int32_t version) {
    if (!context) return;
    hostcg::BitmapContext* saved = context_;
    context_ = context;
    Painter painter(*this, x, y, hostcg::premultiply(argb));
    layoutDeviceRun(run, count, version, &painter);
    context_ = saved;
}

void PlatformEDevice::drawEngineGlyphs(hostcg::BitmapContext* context, ::fonts::FontFace* face, float sizePx,
                                       uint32_t argb, const DevicePlacedGlyph* glyphs, int32_t count,
                                       float slant) {
    if (!context || !face || !glyphs || count <= 0 || !(sizePx > 0)) return;
    const float saved = fontSize_;
    fontSize_ = sizePx;
    slant_ = std::isfinite(slant) ? slant : 0;
    context->saveGState();
    {
        Painter painter(*this, 0, 0, hostcg::premultiply(argb));
        for (int32_t i = 0; i < count; ++i)
            painter.drawGlyph(*context, face, glyphs[i].glyph, glyphs[i].x, glyphs[i].y);
    }
    context->restoreGState();
    fontSize_ = saved;
    slant_ = 0;
}

void PlatformEDevice::drawDeviceRunOnGpu(IGPUCompositing* gpu, const EChar* run, int32_t count, int32_t x,
                                         int32_t y, uint32_t argb) {
    if (!gpu || !gpu->textCaches() || !uiFont_) return;
    int32_t w = cacheSurfaceWidth, h = cacheSurfaceHeight;
    if ((w <= 0 || h <= 0) && !(owner && owner->targetPixelSize(w, h))) return;
    hostcg::BitmapContext* surface = host_ ? host_->deviceTextSurface(w, h) : nullptr;
    if (!surface) return;
    if (!textCache_) textCache_ = new DeviceTextCache(this, host_, gpu);
    textCache_->drawRun(surface, x, y, run, count, argb, owner ? owner->contentVersion() : kOwnerlessVersion,
                        gpuClip, gpuClip);
}

void PlatformEDevice::fillDeviceRect(const SRECT& rect, uint32_t argb) {
    if (!context_) return;
    uint32_t opaque = argb | 0xFF000000u;
    for (int32_t y = std::min(rect.ymin, rect.ymax); y < std::max(rect.ymin, rect.ymax); ++y)
        for (int32_t x = std::min(rect.xmin, rect.xmax); x < std::max(rect.xmin, rect.xmax); ++x)
            context_->blendPixel(x, y, opaque, 255);
}

void PlatformEDevice::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb,
                               bool intoField) {
    if (kind == kEmbeddedFonts) {
        drawEmbeddedLine(x1, y1, x2, y2, argb, intoField);
        return;
    }
    if (kind != kDeviceFonts || !context_) return;
    uint32_t color = hostcg::premultiply(owner ? owner->fieldColorTransform().applyToColor(argb) : argb);
    const int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int32_t i = 0; i <= steps; ++i) {
        double t = steps ? double(i) / steps : 0;
        context_->blendPixel(int32_t(std::floor(x1 + (x2 - x1) * t + 0.5)),
                             int32_t(std::floor(y1 + (y2 - y1) * t + 0.5)), color, 255);
    }
}

void PlatformEDevice::clipDeviceRect(const SRECT& rect) {
    if (kind != kDeviceFonts || !context_) return;
    context_->clipToRect(std::min(rect.xmin, rect.xmax), std::min(rect.ymin, rect.ymax),
                         std::max(rect.xmin, rect.xmax), std::max(rect.ymin, rect.ymax));
}

void PlatformEDevice::resetFontCache() {
    uiFont_ = nullptr;
    face_ = nullptr;
    formatSelected = false;
}

void PlatformEDevice::setCharFormat(const ECharFormat& format, int32_t version) {
    if (formatSelected && currentFormat().equals(format)) return;
    EDevice::setCharFormat(format, version);
    if (textCache_) textCache_->invalidateKey();
    fontSize_ = deviceFontSize(format, owner, version);
    if (host_) {
        const ECharFormat* fallback = host_->defaultCharFormat();
        if (!fallback || !fallback->sameAppearance(format)) host_->setDefaultCharFormat(format);
    }
    if (kind != kDeviceFonts) return;
    uiFont_ = chooseDeviceFont(format, host_, owner, version);
    face_ = nullptr;
    if (!uiFont_ || !host_) return;
    face_ = host_->cachedDeviceFace(uiFont_.get());
    if (face_) return;
    bool bold = (format.flags & ECharFormat::kBold) != 0, italic = (format.flags & ECharFormat::kItalic) != 0;
    for (const std::string& name : {uiFont_->name(), std::string(hostuikit::Font::kSystemFamily)}) {
        std::u16string units(name.begin(), name.end());
        bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii) continue;
        int32_t err = 0;
        face_ = host_->fontSet().openDeviceFace(
            &err, DeviceFontQuery{units.data(), uint32_t(units.size()), bold, italic});
        if (face_) break;
    }
    host_->setCachedDeviceFace(face_, uiFont_.get());
}

::fonts::FontFace* PlatformEDevice::fallbackFace(uint32_t code, uint16_t* glyph) {
    if (!host_ || !host_->fallbacks()) return nullptr;
    int32_t err = 0;
    const std::string& language = host_->preferredLanguage();
    ::fonts::FallbackIteration* it = host_->fallbacks()->begin(
        ::fonts::scriptOf(code), code, ::fonts::parseLocale(language.data(), int32_t(language.size())),
        nullptr, &err);
    ::fonts::FontFace* found = nullptr;
    while (it && !found && it->hasNext()) {
        int32_t faceErr = 0;
        ::fonts::FontFace* face = host_->fontSet().faceForValue(it->nextValue(), &faceErr);
        if (!face || faceErr) continue;
        uint16_t g = ::fonts::faceGlyphForChar(&faceErr, face, code);
        if (g && !faceErr) {
            found = face;
            *glyph = g;
        }
    }
    if (it) it->release();
    return found;
}

int32_t PlatformEDevice::layoutDeviceRun(const EChar* run, int32_t count, int32_t version,
                                         DeviceGlyphSink* sink) {
    // A device whose face could not be opened measures nothing.
    if (!run || count <= 0 || !face_ || ::fonts::faceUnitsPerEm(nullptr, face_) <= 0) return 0;
    ::fonts::FontFace* current = face_;
    float scale = 0, spacing = 0;
    auto rescale = [&] {
        scale = fontSize_ / float(::fonts::faceUnitsPerEm(nullptr, current));
        spacing = 0;
        if (version >= contentversion::kFractionalTextFormats && owner)
            spacing = float(owner->toDeviceUnits(letterSpacing(), true)) / scale;
    };
    rescale();
    float pen = 0;     // where the stretch of the current face starts
    float pending = 0; // the stretch's width so far
    // The stretch's glyphs not yet handed out, and the width before them.
    uint16_t glyphs[kGlyphChunk];
    float advances[kGlyphChunk];
    int32_t buffered = 0;
    float bufferStart = 0;
    auto flush = [&] {
        if (sink && buffered)
            sink->showGlyphs(current, std::trunc(pen) + bufferStart, glyphs, advances, buffered);
        buffered = 0;
        bufferStart = pending;
    };
    for (int32_t i = 0; i < count; ++i) {
        uint32_t code = run[i].code;
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && run[i + 1].code >= 0xDC00 &&
            run[i + 1].code < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (run[++i].code - 0xDC00);
        int32_t err = 0;
        ::fonts::FontFace* face = face_;
        uint16_t glyph = ::fonts::faceGlyphForChar(&err, face_, code);
        if (!glyph || err) {
            uint16_t other = 0;
            if (::fonts::FontFace* fallback = fallbackFace(code, &other)) {
                face = fallback;
                glyph = other;
            } else {
                glyph = 0;
            }
        }
        if (face != current) {
            flush();
            pen += pending;
            pending = 0;
            bufferStart = 0;
            current = face;
            rescale();
        }
        err = 0;
        float advance = (float(::fonts::faceAdvanceWidth(&err, current, glyph)) + spacing) * scale;
        if (isDeviceSpace(uint16_t(run[i].code))) advance = wholeUnitSpaceAdvance(pending, advance);
        if (buffered == kGlyphChunk) flush();
        glyphs[buffered] = glyph;
        advances[buffered] = advance;
        ++buffered;
        pending += advance;
    }
    flush();
    return int32_t(pen + pending);
}

double PlatformEDevice::measureDeviceRun(const EChar* run, int32_t count, int32_t version) {
    if (!uiFont_) return 0;
    return layoutDeviceRun(run, count, version, nullptr);
}

void PlatformEDevice::deviceMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) {
    if (!uiFont_) return;
    ascent = int32_t(uiFont_->ascender());
    descent = int32_t(std::fabs(uiFont_->descender()));
    mid = int32_t(uiFont_->pointSize());
}

void PlatformEFont::setCachedFont(std::shared_ptr<hostuikit::Font> font, uint32_t style) {
    cachedFont = std::move(font);
    cachedStyle = style;
    if (ECharFormat* format = owner()) format->invalidateMetrics();
}

namespace {

// The platform controls' own device: their faces and glyph images are kept
// from one frame to the next. Main thread; the lock guards the device.
std::mutex gControlsLock;
PlatformEDevice* controlsDevice(const std::string& fontName, float pixels) {
    static DeviceFontHost* host = new DeviceFontHost();
    static PlatformEDevice* device = new PlatformEDevice(host);
    ECharFormat format;
    format.setFontName(fontName, EDevice::kOwnerlessVersion);
    format.size = -int32_t(std::lround(pixels));
    device->kind = EDevice::kDeviceFonts;
    device->setCharFormat(format, EDevice::kOwnerlessVersion);
    return device;
}

std::vector<EChar> runOf(const std::u16string& text) {
    std::vector<EChar> run;
    run.reserve(text.size());
    for (char16_t c : text) run.push_back(EChar{uint16_t(c), 0, 0});
    return run;
}

} // namespace

void drawDeviceText(hostcg::BitmapContext& context, const std::string& fontName, float pixels,
                    const std::u16string& text, int32_t x, int32_t y, uint32_t argb) {
    if (text.empty() || !(pixels >= 1)) return;
    std::lock_guard<std::mutex> guard(gControlsLock);
    PlatformEDevice* device = controlsDevice(fontName, pixels);
    std::vector<EChar> run = runOf(text);
    device->drawDeviceRunInto(&context, run.data(), int32_t(run.size()), x, y, argb,
                              EDevice::kOwnerlessVersion);
}

double measureDeviceText(const std::string& fontName, float pixels, const std::u16string& text) {
    if (text.empty() || !(pixels >= 1)) return 0;
    std::lock_guard<std::mutex> guard(gControlsLock);
    PlatformEDevice* device = controlsDevice(fontName, pixels);
    std::vector<EChar> run = runOf(text);
    return device->measureDeviceRun(run.data(), int32_t(run.size()), EDevice::kOwnerlessVersion);
}

} // namespace player::richtext
