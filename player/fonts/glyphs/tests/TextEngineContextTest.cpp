// The text engine context: its creation once per globals, the allocator's
// options, the errors of engine failures, the lock and the heap's release
// requests, the fallback face, and engine fonts over FreeFont Sans (CFF)
// through the display floor's font character against FreeType.
#include "player/fonts/glyphs/TextEngineContext.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "GlyphFrontFixture.h"
#include "gc/GCHeap.h"
#include "gc/GCHeapConfig.h"
#include "player/display/DisplayHost.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/GlyphOutlineSource.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/glyph/GlyphFill.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/tests/RasterFixture.h"

namespace player {
namespace {

struct RecordingTarget : TextEngineErrorTarget {
    std::vector<int32_t> raised;
    void raiseScriptError(int32_t id) override { raised.push_back(id); }
};

// A device font set that counts its purges and files one chain.
struct CountingFontSet : TextEngineFontSet {
    static inline int purges = 0;
    static inline int made = 0;
    ::fonts::FontFace* resolve(const char16_t*, uint32_t, bool, bool, int32_t*) override { return nullptr; }
    void purgeTableData() override { ++purges; }
    void buildFallbackChains(::fonts::FallbackRegistry* registry, int32_t* err) override {
        registry->addForScript(::fonts::kScriptLatin, nullptr, reinterpret_cast<void*>(uintptr_t{7}), err);
    }
    ::fonts::FontFace* faceForValue(void*, int32_t*) override { return nullptr; }
    bool isDeviceFace(const ::fonts::FontFace*) const override { return false; }
};

class TextEngineContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("HXGC_HEAP_LIMIT");
        unsetenv("HXGC_HEAP_SOFT_LIMIT");
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
        CountingFontSet::purges = 0;
        setTextEngineFontSetFactory([](::fonts::FontAllocator*, int32_t*) -> TextEngineFontSet* {
            ++CountingFontSet::made;
            return new CountingFontSet();
        });
    }
    void TearDown() override {
        globals.releaseTextEngineContext();
        setTextEngineFontSetFactory(nullptr);
        HXgc::GCHeap::destroy();
    }
    CTGlobals globals;
    RecordingTarget caller;
};

TEST(TextEngineErrors, KindsRaiseTheirScriptErrors) {
    struct Case {
        int32_t code;
        std::vector<int32_t> raised;
    } cases[] = {{0x0100, {}}, {0, {}}, {0x00560B01, {1000}}, {0x00340607, {2161}}, {0x12345603, {2161}}};
    for (const Case& c : cases) {
        RecordingTarget target;
        raiseTextEngineError(c.code, &target);
        EXPECT_EQ(target.raised, c.raised) << std::hex << c.code;
    }
}

TEST(TextEngineErrors, AScriptCallerGetsTheDisplayFloorsScriptError) {
    try {
        raiseTextEngineError(0x00120707, scriptCallerErrors());
        FAIL() << "nothing raised";
    } catch (const DisplayScriptError& e) {
        EXPECT_EQ(e.errorId, kTextEngineFailure);
    }
    EXPECT_NO_THROW(raiseTextEngineError(0x0100, scriptCallerErrors()));
}

TEST(TextEngineErrors, RotateOffsetTurnsByQuarters) {
    struct Case {
        int32_t turns, x, y;
    } cases[] = {{0, 13, 14}, {1, 6, 13}, {2, 7, 6}, {3, 14, 7}, {5, 13, 14}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        rotateOffset(10, 10, c.turns, 3, 4, &x, &y);
        EXPECT_EQ(x, c.x) << c.turns;
        EXPECT_EQ(y, c.y) << c.turns;
    }
}

TEST_F(TextEngineContextTest, MadeOncePerGlobalsWithItsOptionsAndChains) {
    int before = CountingFontSet::made;
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(getTextEngineContext(&globals, &caller), context);
    EXPECT_EQ(CountingFontSet::made, before + 1);
    EXPECT_TRUE(caller.raised.empty());
    for (int32_t which = 0; which < 4; ++which)
        EXPECT_EQ(::fonts::fontOption(context->allocator(), which), 1);
    EXPECT_EQ(::fonts::fontOption(context->allocator(), 4), 0);
    // The fixed allocator serves small and large blocks, and resizes keep bytes.
    ::fonts::FontAllocator* a = context->allocator();
    auto* small = static_cast<uint8_t*>(a->alloc(a, 40));
    std::memset(small, 0x5A, 40);
    auto* large = static_cast<uint8_t*>(a->realloc(a, small, 5000));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[39], 0x5A);
    a->free(a, large);
    a->free(a, nullptr);
    // The device fonts' chains are in the registry.
    int32_t err = 0;
    ::fonts::FallbackIteration* it =
        context->fallbackRegistry()->begin(::fonts::kScriptLatin, 'a', nullptr, nullptr, &err);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->nextValue(), reinterpret_cast<void*>(uintptr_t{7}));
    it->release();
}

TEST_F(TextEngineContextTest, AFontSetThatCannotBeMadeRaisesAndIsTriedAgain) {
    setTextEngineFontSetFactory([](::fonts::FontAllocator*, int32_t* err) -> TextEngineFontSet* {
        *err = 0x00301C01; // out of memory
        return nullptr;
    });
    EXPECT_EQ(getTextEngineContext(&globals, &caller), nullptr);
    EXPECT_EQ(caller.raised, (std::vector<int32_t>{1000}));
    EXPECT_EQ(globals.textEngineContext.load(), nullptr);
    setTextEngineFontSetFactory(nullptr);
    EXPECT_NE(getTextEngineContext(&globals, &caller), nullptr);
}

TEST_F(TextEngineContextTest, ReleaseRequestsNeverWaitForTheEngine) {
    ASSERT_NE(getTextEngineContext(&globals, &caller), nullptr);
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    {
        // A text line being shaped holds the lock: the face data stays.
        TextEngineLockScope shaping(&globals);
        heap->requestRelease(~size_t(0));
        EXPECT_EQ(CountingFontSet::purges, 0);
        TextEngineLock other{&globals, false};
        EXPECT_FALSE(other.acquire(true));
    }
    heap->requestRelease(~size_t(0));
    EXPECT_EQ(CountingFontSet::purges, 1);
}

TEST_F(TextEngineContextTest, TheFallbackFaceOpensOnceAsAnEngineFont) {
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ::fonts::FontFace* face = context->fallbackFace(&caller);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(context->fallbackFace(&caller), face);
    CharacterRecord* font = context->fallbackFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(::fonts::faceClientData(face), font);
    EXPECT_EQ(font->tagCode, CharacterRecord::kCompactFontTag);
    EXPECT_EQ(font->kind, kFontChar);
    // Its one glyph, the box, draws through the font character.
    uint16_t glyph = 0;
    EXPECT_EQ(context->glyphForCode(font->engineFont(), 'A', glyph), 0);
    EXPECT_TRUE(font->beginGlyphOutline(0, MATRIX::fixed(1 << 16, 0, 0, 1 << 16)));
    EXPECT_FALSE(font->outline.empty());
    // Font owners: the fallback face was defined by no content file.
    std::vector<ScriptPlayer*> owners;
    context->rememberFontOwner(owners, face);
    EXPECT_TRUE(owners.empty());
    CharacterRecord defined;
    defined.owner = reinterpret_cast<ScriptPlayer*>(uintptr_t{0x1000});
    ::fonts::setFaceClientData(face, &defined, nullptr);
    context->rememberFontOwner(owners, face);
    context->rememberFontOwner(owners, face);
    EXPECT_EQ(owners.size(), 1u);
    ::fonts::setFaceClientData(face, font, nullptr);
}

std::string freeSansCff() {
    std::string path;
    if (FILE* pipe = popen("fc-match -f '%{file}' 'FreeSans:fontformat=CFF'", "r")) {
        char buffer[4096];
        size_t n = fread(buffer, 1, sizeof buffer, pipe);
        path.assign(buffer, n);
        pclose(pipe);
    }
    return path;
}

// FreeType's unhinted outline area (font units squared) by decomposing
// into lines: the area of every cubic is flattened finely.
double freetypeArea(FT_Outline* outline) {
    struct State {
        double x = 0, y = 0, area = 0;
    } s;
    auto line = [](State& st, double x, double y) {
        st.area += st.x * y - x * st.y;
        st.x = x, st.y = y;
    };
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto& st = *static_cast<State*>(user);
        st.x = to->x, st.y = to->y;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto& st = *static_cast<State*>(user);
        st.area += st.x * to->y - to->x * st.y;
        st.x = to->x, st.y = to->y;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void*) { return 1; };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto& st = *static_cast<State*>(user);
        double x0 = st.x, y0 = st.y;
        for (int i = 1; i <= 64; ++i) {
            double t = i / 64.0, u = 1 - t;
            double x = u * u * u * x0 + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x;
            double y = u * u * u * y0 + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y;
            st.area += st.x * y - x * st.y;
            st.x = x, st.y = y;
        }
        return 0;
    };
    (void)line;
    FT_Outline_Decompose(outline, &funcs, &s);
    return s.area / 2;
}

TEST_F(TextEngineContextTest, EngineFontsOfFreeSansDrawAsFreeType) {
    std::string path = freeSansCff();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "FreeSans (CFF) from fonts-freefont-otf: " << path;
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ASSERT_NE(context, nullptr);

    // A tag-91 font character over the bytes, as the content makes it.
    CharacterRecord font;
    font.kind = kFontChar;
    font.tagCode = CharacterRecord::kCompactFontTag;
    font.fontFlags = CharacterRecord::kWideCodes;
    font.fontData = bytes.data();
    font.fontDataLength = bytes.size();
    font.engine = context;

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0);
    const int32_t upem = ft->units_per_EM;
    const int32_t ppem = 48;
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, ppem), 0);

    // Glyphs of straight edges match FreeType's image to a few levels. On
    // curves FreeType's chords cut inside convex edges by up to a sixth of
    // a pixel, and where contours overlap (g, &, @, the accented letters)
    // its grey rasterizer sums the windings of a cell differently from the
    // exact nonzero coverage: there only the mean and the ink are compared.
    const std::u32string straight = U"Ax\u0416";
    for (char32_t c : std::u32string(U"AgQ&@\u00E9\u0416xo")) {
        uint16_t glyph = font.glyphForChar(c);
        ASSERT_NE(glyph, CharacterRecord::kNoGlyph) << uint32_t(c);
        ASSERT_EQ(glyph, FT_Get_Char_Index(ft, c));

        // The outline at 1024 pixels an em, unhinted: bounds and area
        // against FreeType's.
        ASSERT_NE(font.scaler(), nullptr);
        context->setScalerOptions(font.scaler(), 1, 0);
        ASSERT_TRUE(font.beginGlyphOutline(glyph, MATRIX::fixed(1024 << 16, 0, 0, 1024 << 16)));
        double area = 0, minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, x = 0, y = 0;
        const auto& words = font.outline;
        for (size_t i = 0; i < words.size();) {
            int32_t command = words[i++];
            int32_t points = command == 3 ? 2 : 1;
            double px[2], py[2];
            for (int32_t k = 0; k < points; ++k) {
                px[k] = words[i++] / 65536.0;
                py[k] = words[i++] / 65536.0;
            }
            double ex = px[points - 1], ey = py[points - 1];
            if (command == 1) {
                x = ex, y = ey;
            } else if (command == 2) {
                area += x * ey - ex * y;
                x = ex, y = ey;
            } else {
                // The quadratic flattened finely from its fixed start.
                const double x0 = x, y0 = y;
                for (int s = 1; s <= 32; ++s) {
                    double t = s / 32.0, u = 1 - t;
                    double nx = u * u * x0 + 2 * u * t * px[0] + t * t * ex;
                    double ny = u * u * y0 + 2 * u * t * py[0] + t * t * ey;
                    area += x * ny - nx * y;
                    x = nx, y = ny;
                }
                x = ex, y = ey;
            }
            minX = std::min(minX, ex), maxX = std::max(maxX, ex);
            minY = std::min(minY, ey), maxY = std::max(maxY, ey);
        }
        area = std::fabs(area / 2);
        ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE), 0);
        double scale = 1024.0 / upem;
        double ftArea = std::fabs(freetypeArea(&ft->glyph->outline)) * scale * scale;
        EXPECT_NEAR(area, ftArea, ftArea * 0.005) << uint32_t(c);
        FT_BBox box;
        FT_Outline_Get_CBox(&ft->glyph->outline, &box);
        EXPECT_NEAR(minX, box.xMin * scale, 2.0) << uint32_t(c);
        EXPECT_NEAR(maxX, box.xMax * scale, 2.0) << uint32_t(c);
        EXPECT_NEAR(-maxY, box.yMin * scale, 2.0) << uint32_t(c); // y points down
        EXPECT_NEAR(-minY, box.yMax * scale, 2.0) << uint32_t(c);

        // The edges of the display list cover the same width (twips).
        RColor fill;
        REdge* head = nullptr;
        ASSERT_TRUE(font.glyphEdges(nullptr, nullptr, &fill, &head, glyph, MATRIX::identity()));
        int32_t edgeMin = INT32_MAX, edgeMax = INT32_MIN;
        for (REdge* e = head; e; e = e->next) {
            edgeMin = std::min({edgeMin, e->x1, e->x2});
            edgeMax = std::max({edgeMax, e->x1, e->x2});
        }
        REdge::freeList(head);
        EXPECT_NEAR(edgeMin, box.xMin * scale * 20, 60) << uint32_t(c);
        EXPECT_NEAR(edgeMax, box.xMax * scale * 20, 60) << uint32_t(c);

        // The coverage image at 48 pixels an em, unhinted and undarkened,
        // against FreeType's.
        context->setScalerOptions(font.scaler(), 1, 0);
        const int32_t imageMatrix[6] = {ppem << 16, 0, 0, -(ppem << 16), 0, 0};
        ASSERT_EQ(context->renderGlyph(font.scaler(), glyph, imageMatrix), 0);
        const ::fonts::GlyphBitmap* ours = context->renderedBitmap(font.scaler());
        ASSERT_NE(ours, nullptr);
        ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& theirs = ft->glyph->bitmap;
        int32_t theirLeft = ft->glyph->bitmap_left, theirTop = -ft->glyph->bitmap_top;
        int32_t left = std::min(ours->left, theirLeft), top = std::min(ours->top, theirTop);
        int32_t right = std::max(ours->left + ours->width, theirLeft + int32_t(theirs.width));
        int32_t bottom = std::max(ours->top + ours->height, theirTop + int32_t(theirs.rows));
        double total = 0, sumOurs = 0, sumTheirs = 0;
        int32_t worst = 0, pixels = 0;
        for (int32_t py = top; py < bottom; ++py) {
            for (int32_t px = left; px < right; ++px) {
                auto at = [](const uint8_t* buf, int32_t pitch, int32_t x0, int32_t y0, int32_t w, int32_t h,
                             int32_t qx, int32_t qy) -> int32_t {
                    int32_t cx = qx - x0, cy = qy - y0;
                    return cx >= 0 && cy >= 0 && cx < w && cy < h ? buf[cy * pitch + cx] : 0;
                };
                int32_t a = at(ours->buffer, ours->rowBytes, ours->left, ours->top, ours->width, ours->height,
                               px, py);
                int32_t b = at(theirs.buffer, theirs.pitch, theirLeft, theirTop, int32_t(theirs.width),
                               int32_t(theirs.rows), px, py);
                total += std::abs(a - b);
                sumOurs += a;
                sumTheirs += b;
                worst = std::max(worst, std::abs(a - b));
                ++pixels;
            }
        }
        EXPECT_GT(sumOurs, 0) << uint32_t(c);
        EXPECT_LT(total / pixels, 2.0) << uint32_t(c);
        EXPECT_NEAR(sumOurs, sumTheirs, sumTheirs * 0.02) << uint32_t(c);
        EXPECT_LE(worst, straight.find(c) != std::u32string::npos ? 4 : 48) << uint32_t(c);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    font.releaseContent();
}

// Through the font character the engine fonts answer what the glyph
// scaler answers for the same glyphs, settings and matrices.
TEST_F(TextEngineContextTest, EngineFontsAnswerAsTheGlyphScaler) {
    std::string path = freeSansCff();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "FreeSans (CFF) from fonts-freefont-otf: " << path;
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ASSERT_NE(context, nullptr);
    CharacterRecord font;
    font.kind = kFontChar;
    font.tagCode = CharacterRecord::kCompactFontTag;
    font.fontData = bytes.data();
    font.fontDataLength = bytes.size();
    font.engine = context;

    ::fonts::FontAllocator* a = context->allocator();
    int32_t err = 0;
    ::fonts::FontSource* source =
        ::fonts::createMemoryFontSource(a, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    ::fonts::FontFace* face = ::fonts::openFontFace(a, &err, source, 0);
    ASSERT_NE(face, nullptr);
    // The font character leaves its scaler hinting after an image.
    int32_t flags = 0;
    for (char32_t c : std::u32string(U"Rg@\u0416")) {
        uint16_t glyph = font.glyphForChar(c);
        ASSERT_NE(glyph, CharacterRecord::kNoGlyph);
        // The outline at 1024 pixels an em, quadratics.
        ASSERT_TRUE(font.beginGlyphOutline(glyph, MATRIX::fixed(1024 << 16, 0, 0, 1024 << 16)));
        ::fonts::GlyphScaler* direct = ::fonts::createGlyphScaler(a, &err, face, a, 1, 0);
        ASSERT_NE(direct, nullptr);
        ::fonts::setOutlineType(direct, &err, 1);
        ::fonts::setScalerFlags(direct, &err, flags);
        const ::fonts::Fixed outlineMatrix[6] = {1024 << 16, 0, 0, -(1024 << 16), 0, 0};
        ::fonts::GlyphOutline outline{};
        ::fonts::getGlyphOutline(direct, &err, glyph, outlineMatrix, &outline);
        ASSERT_EQ(err, 0);
        std::vector<int32_t> words(outline.buffer, outline.buffer + outline.wordCount);
        EXPECT_EQ(font.outline, words) << uint32_t(c);
        ::fonts::fontFree(a, outline.buffer);
        // The gray, darkened image the font character asks for at 30 pixels an em.
        ASSERT_TRUE(font.renderGlyphImage(glyph, MATRIX::fixed(30 << 16, 0, 0, 30 << 16), false, false));
        const ::fonts::GlyphBitmap* ours = context->renderedBitmap(font.scaler());
        ASSERT_NE(ours, nullptr);
        ::fonts::setRenderMode(direct, &err, 1);
        ::fonts::setScalerFlags(direct, &err, 2);
        const ::fonts::Fixed imageMatrix[6] = {30 << 16, 0, 0, -(30 << 16), 0, 0};
        ::fonts::GlyphBitmap bitmap{};
        ::fonts::getGlyphBitmap(direct, &err, glyph, imageMatrix, &bitmap);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(ours->width, bitmap.width);
        EXPECT_EQ(ours->height, bitmap.height);
        EXPECT_EQ(ours->left, bitmap.left);
        EXPECT_EQ(ours->top, bitmap.top);
        ASSERT_EQ(ours->rowBytes, bitmap.rowBytes);
        size_t n = size_t(bitmap.rowBytes) * size_t(bitmap.height);
        EXPECT_GT(n, 0u);
        EXPECT_EQ(std::vector<uint8_t>(ours->buffer, ours->buffer + n),
                  std::vector<uint8_t>(bitmap.buffer, bitmap.buffer + n))
            << uint32_t(c);
        // A copy of the image placed a quarter pixel right and half a
        // pixel down, as the scaler renders it there, top row first.
        EngineGlyphImage copied;
        ASSERT_TRUE(font.engineGlyphBitmap(glyph, MATRIX::fixed(30 << 16, 0, 0, 30 << 16), 0x4000, 0x8000,
                                           false, false, copied));
        const ::fonts::Fixed placedMatrix[6] = {30 << 16, 0, 0, -(30 << 16), 0x4000, 0x8000};
        ::fonts::getGlyphBitmap(direct, &err, glyph, placedMatrix, &bitmap);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(copied.width, bitmap.width);
        EXPECT_EQ(copied.height, bitmap.height);
        EXPECT_EQ(copied.left, bitmap.left);
        EXPECT_EQ(copied.top, bitmap.top);
        std::vector<uint8_t> rows;
        for (int32_t row = 0; row < bitmap.height; ++row)
            rows.insert(rows.end(), bitmap.buffer + size_t(row) * size_t(bitmap.rowBytes),
                        bitmap.buffer + size_t(row) * size_t(bitmap.rowBytes) + size_t(bitmap.width));
        EXPECT_EQ(copied.coverage, rows) << uint32_t(c);
        ::fonts::fontFree(a, bitmap.buffer);
        ::fonts::destroyGlyphScaler(direct);
        flags = 1;
    }
    font.releaseContent();
    ::fonts::destroyFontFace(face);
    ::fonts::destroyFontSource(source);
}

// Glyphs no character maps to (FreeSans's small capitals, which only its
// substitutions reach) go through the glyph renderer by their index: the
// image of a glyph that has a character is the same by index as by code,
// and the renderer's images (advanced anti-aliasing) stand apart from the
// same glyphs drawn as anti-aliased outline edges, by about as much for
// the unmapped glyph as for the mapped one.
TEST_F(TextEngineContextTest, GlyphsNoCharacterMapsToAreDrawnByTheRendererByIndex) {
    std::string path = freeSansCff();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "FreeSans (CFF) from fonts-freefont-otf: " << path;
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ASSERT_NE(context, nullptr);
    GlyphFill::registerKind();
    GlyphTestContent content;
    CharacterRecord font;
    font.kind = kFontChar;
    font.tagCode = CharacterRecord::kCompactFontTag;
    font.fontFlags = CharacterRecord::kWideCodes;
    font.fontData = bytes.data();
    font.fontDataLength = bytes.size();
    font.engine = context;
    font.content = &content;
    ASSERT_NE(font.scaler(), nullptr);

    // FreeSans's small capital "a" by its name, through FreeType.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0);
    const uint16_t unmapped = uint16_t(FT_Get_Name_Index(ft, "sc.a"));
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    ASSERT_NE(unmapped, 0);
    ASSERT_EQ(font.charForGlyph(unmapped), CharacterRecord::kNoGlyph);
    const uint16_t mapped = font.glyphForChar('a');
    ASSERT_NE(mapped, CharacterRecord::kNoGlyph);

    constexpr int32_t kW = 48, kH = 48;
    // A 40-pixel glyph with its origin at (10.3, 36.6) pixels, black on
    // white, at four samples a pixel: the ink (0 to 255) of each pixel.
    const int32_t px = 206, py = 732, height = 40 * 20;
    constexpr int32_t kSamples = 4;
    const MATRIX toSamples = MATRIX::floating(float(kSamples) / 20, 0, 0, float(kSamples) / 20);
    Cinnabar renderer;
    auto paint = [&](const std::function<bool(RasterScene&)>& draw) {
        RasterScene sc(kW, kH, kSamples);
        sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
        // The scene paints what it was given.
        EXPECT_TRUE(draw(sc));
        std::vector<int32_t> ink;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) ink.push_back(255 - int32_t(sc.pixel(x, y) & 0xFF));
        return ink;
    };
    auto throughRenderer = [&](uint16_t glyph, bool byIndex) {
        return paint([&](RasterScene& sc) {
            SCinnabarRenderer text(&renderer, nullptr, nullptr, toSamples, nullptr, kSamples);
            RColor* fill = text.prepare(false, false, false);
            fill->setup(&sc.context);
            const bool placed =
                byIndex ? text.placeIndexedGlyph(&font, fill, 9, glyph, 0xFF000000, height, px, py)
                        : text.placeGlyph(&font, fill, 9, font.charForGlyph(glyph), 0xFF000000, height, px,
                                          py, false);
            sc.context.addShape(
                sc.edges(RasterScene::rect(0, 0, kW * kSamples, kH * kSamples), fill, REdge::kRuleEvenOdd),
                fill, nullptr, nullptr);
            paintBits(sc.context);
            fill->releasePaint();
            delete fill;
            return placed;
        });
    };
    auto asOutline = [&](uint16_t glyph) {
        return paint([&](RasterScene& sc) {
            // The outline comes at 1024 pixels an em in twips, y down.
            const float scale = 40.0f / 1024;
            MATRIX at = MATRIX::floating(scale, 0, 0, scale);
            at.tx = px;
            at.ty = py;
            MATRIX placed = toSamples, device;
            MATRIX::concat(at, placed, device);
            RColor* black = sc.solid(0xFF000000);
            REdge* head = nullptr;
            const bool built = font.glyphEdges(&sc.host, nullptr, black, &head, glyph, device);
            sc.lists.push_back(head);
            sc.context.addShape(head, black, nullptr, nullptr);
            paintBits(sc.context);
            return built;
        });
    };
    struct Ink {
        double total = 0, x = 0, y = 0;
    };
    auto inkOf = [&](const std::vector<int32_t>& image) {
        Ink out;
        for (int32_t i = 0; i < kW * kH; ++i) {
            out.total += image[i];
            out.x += double(image[i]) * (i % kW);
            out.y += double(image[i]) * (i / kW);
        }
        out.x /= std::max(out.total, 1.0);
        out.y /= std::max(out.total, 1.0);
        return out;
    };
    auto apart = [&](const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        double sum = 0;
        int32_t n = 0;
        for (int32_t i = 0; i < kW * kH; ++i)
            if (a[i] || b[i]) sum += std::abs(a[i] - b[i]), ++n;
        return sum / std::max(n, 1);
    };

    EXPECT_EQ(throughRenderer(mapped, true), throughRenderer(mapped, false))
        << "a glyph is the same image by index as by its character";
    const std::vector<int32_t> byIndex = throughRenderer(unmapped, true);
    const std::vector<int32_t> outline = asOutline(unmapped);
    const Ink drawn = inkOf(byIndex), traced = inkOf(outline);
    // The same glyph in the same place...
    EXPECT_GT(drawn.total, 255.0 * 60);
    EXPECT_NEAR(drawn.total, traced.total, traced.total * 0.15);
    EXPECT_NEAR(drawn.x, traced.x, 0.75);
    EXPECT_NEAR(drawn.y, traced.y, 0.75);
    // ...drawn apart: about as far from its outline as the renderer's "a"
    // is from "a"'s.
    const double unmappedApart = apart(byIndex, outline);
    const double mappedApart = apart(throughRenderer(mapped, true), asOutline(mapped));
    std::printf(
        "renderer against outline: %.2f grey levels an inked pixel for the unmapped glyph, %.2f for 'a'\n",
        unmappedApart, mappedApart);
    EXPECT_GT(unmappedApart, 4.0);
    EXPECT_GT(unmappedApart, mappedApart * 0.5);
    EXPECT_LT(unmappedApart, mappedApart * 2.0);
    font.releaseContent();
}

// A face opened for an italic its font lacks (FreeSans regular) slants the
// glyph outlines the front builds from it: every point of 'H' and 'o' moves
// right by a fifth of its height above the baseline; the same font opened
// upright, or asked for no style, is left as it is.
TEST_F(TextEngineContextTest, ASyntheticItalicFaceLeansTheFrontsOutlines) {
    std::string path = freeSansCff();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "FreeSans (CFF) from fonts-freefont-otf: " << path;
    TextEngineContext* context = getTextEngineContext(&globals, &caller);
    ASSERT_NE(context, nullptr);
    ::fonts::FontAllocator* a = context->allocator();
    int32_t err = 0;
    auto open = [&](const ::fonts::FaceOptions* options, ::fonts::FontSource*& source) {
        source = ::fonts::createMemoryFontSource(a, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        return source ? ::fonts::createFontFace(a, &err, source, 0, options) : nullptr;
    };
    const ::fonts::FaceOptions italic{nullptr, 0, 0, 1}, plain{nullptr, 0, 0, 0};
    ::fonts::FontSource *slantedSource = nullptr, *uprightSource = nullptr;
    ::fonts::FontFace* slanted = open(&italic, slantedSource);
    ::fonts::FontFace* upright = open(&plain, uprightSource);
    ASSERT_NE(slanted, nullptr);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(::fonts::faceSyntheticItalic(slanted), 1);
    EXPECT_EQ(::fonts::faceSyntheticItalic(upright), 0);
    // The records borrow the engine fonts: the test owns them.
    void* slantedFont = context->fontForFace(slanted);
    void* uprightFont = context->fontForFace(upright);
    CharacterRecord leaning, straight;
    leaning.initEngineFont(context, slantedFont);
    straight.initEngineFont(context, uprightFont);
    EXPECT_TRUE(context->syntheticItalic(leaning.engineFont()));
    EXPECT_FALSE(context->syntheticItalic(straight.engineFont()));
    for (char16_t code : {u'H', u'o'}) {
        fonts::GlyphOutlineSource ours(nullptr, &leaning, code), theirs(nullptr, &straight, code);
        ASSERT_TRUE(ours.fromEngine(50));
        ASSERT_TRUE(theirs.fromEngine(50));
        const cinnabar::CinnabarOutline* o = ours.outline();
        const cinnabar::CinnabarOutline* u = theirs.outline();
        ASSERT_EQ(o->recordCount, u->recordCount) << char(code);
        // Records are 1024 units an em, y down: x leans by -0.2 y. Within
        // a sixty-fourth of a pixel at 50 pixels an em.
        const float tolerance = 1024.0f / 50 / 64;
        for (int32_t i = 0; i < o->recordCount; ++i) {
            const auto &p = o->records[i], &q = u->records[i];
            ASSERT_EQ(p.tag, q.tag);
            EXPECT_NEAR(p.x, q.x - 0.2f * q.y, tolerance) << char(code) << " record " << i;
            EXPECT_NEAR(p.y, q.y, tolerance) << char(code) << " record " << i;
            if (p.tag == cinnabar::kPathQuad) EXPECT_NEAR(p.cx, q.cx - 0.2f * q.cy, tolerance);
        }
        // The top right corner of 'H' leans furthest: the box widens by a
        // fifth of its height.
        if (code == u'H') EXPECT_NEAR(o->xMax - u->xMax, -0.2f * u->yMin, 2 * tolerance);
    }
    leaning.releaseContent();
    straight.releaseContent();
    context->destroyFont(slantedFont);
    context->destroyFont(uprightFont);
    ::fonts::destroyFontFace(slanted);
    ::fonts::destroyFontFace(upright);
    ::fonts::destroyFontSource(slantedSource);
    ::fonts::destroyFontSource(uprightSource);
}

} // namespace
} // namespace player
