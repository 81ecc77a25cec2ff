// A 1024 x 768 page of 3,000 static-text glyphs: DejaVu Sans as a font of
// the fine-grid tag with the printable ASCII characters, 60 lines of 50
// glyphs of 12 pixels, played from a content file and drawn each frame
// through the display list's render entry (edges built again every frame,
// and, in one case, kept from frame to frame):
// with normal anti-aliasing (glyph outlines through the rasterizer, 4
// samples a pixel) and with advanced anti-aliasing (glyph images from the
// glyph renderer, its caches warm). Beside them, in the same run: FreeType
// rendering the same glyphs unhinted at the same size and pixman compositing
// each coverage mask in black over a white page.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/tests/FrameImage.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kLines = 60, kPerLine = 50;
constexpr int32_t kHeightTwips = 240, kLineTwips = 12 * 20, kGlyphTwips = 20 * 20;

HXgc::GC* collector() {
    return HXgc::testing::enteredRunCollector();
}

std::string dejaVuPath() {
    std::string path;
    if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
        char buffer[4096];
        path.assign(buffer, fread(buffer, 1, sizeof buffer, pipe));
        pclose(pipe);
    }
    return path;
}

// The characters of the page, line by line, and where each glyph goes.
struct Page {
    Page() {
        std::mt19937 rng(4);
        for (int32_t line = 0; line < kLines; ++line) {
            std::string text;
            for (int32_t n = 0; n < kPerLine; ++n) text.push_back(char('!' + rng() % 94));
            lines.push_back(text);
        }
    }
    std::vector<std::string> lines;
};

// The page as content: one static text, one record a glyph at a fixed
// place.
std::string manifest(const Page& page, const std::string& font, bool advanced) {
    std::string chars;
    for (int c = '!'; c <= '~'; ++c)
        if (c != '"' && c != '\\') chars.push_back(char(c));
    chars += "\\\"\\\\";
    std::string records;
    for (int32_t line = 0; line < kLines; ++line)
        for (int32_t n = 0; n < kPerLine; ++n) {
            std::string c(1, page.lines[size_t(line)][size_t(n)]);
            if (c == "\"" || c == "\\") c = "\\" + c;
            if (!records.empty()) records += ",";
            records += "{\"x\":" + std::to_string(80 + n * kGlyphTwips) +
                       ",\"y\":" + std::to_string(200 + line * kLineTwips) + ",\"text\":\"" + c + "\"";
            if (line == 0 && n == 0)
                records +=
                    ",\"font\":1,\"height\":" + std::to_string(kHeightTwips) + ",\"color\":\"#202830\"";
            records += "}";
        }
    std::string tags =
        "{\"type\":\"font\",\"id\":1,\"form\":3,\"file\":\"" + font + "\",\"chars\":\"" + chars +
        "\",\"name\":\"DejaVu Sans\"},{\"type\":\"text\",\"id\":2,\"bounds\":[0,20480,0,15360],"
        "\"records\":[" +
        records + "]}";
    if (advanced) tags += ",{\"type\":\"textSettings\",\"id\":2,\"antiAlias\":\"advanced\"}";
    tags += ",{\"type\":\"place\",\"depth\":1,\"id\":2},{\"type\":\"showFrame\"}";
    return "{\"version\":10,\"frameSize\":[0,20480,0,15360],\"tags\":[" + tags + "]}";
}

// A played page; drawn by frame().
struct PlayedPage {
    explicit PlayedPage(bool advanced) {
        const std::string font = dejaVuPath();
        if (font.empty()) return;
        world = std::make_unique<timelinetest::TimelineWorld>(
            collector(), qvfbuild::buildFromManifest(manifest(page, font, advanced), "."));
        if (advanced)
            world->display.textRenderer = [this](player::SObject* node, const player::MATRIX& text,
                                                 const player::MATRIX* line) {
                return new player::SCinnabarRenderer(&renderer, node, nullptr, text, line);
            };
        world->advance();
    }
    ~PlayedPage() {
        if (!world) return;
        world->release();
        HXgc::graph::wipeStack();
        collector()->collect(false, true);
    }
    static int64_t inkOf(const player::FrameImage& image) {
        int64_t ink = 0;
        for (uint32_t p : image.argb) ink += 255 - (p & 0xFF);
        return ink;
    }
    // A 24-bit digest of the page's pixels (exact as a counter), so that
    // runs of two builds show whether they drew the same bytes.
    static double digestOf(const player::FrameImage& image) {
        uint32_t h = 2166136261u;
        for (uint32_t p : image.argb) h = (h ^ p) * 16777619u;
        return double((h ^ (h >> 24)) & 0xFFFFFF);
    }
    Page page;
    player::Cinnabar renderer;
    player::TestRenderHost host;
    std::unique_ptr<timelinetest::TimelineWorld> world;
};

// Each frame draws the whole stage into one kept surface, as a view does,
// every node's edges built again. (A surface and an image made for each
// frame would time the allocator: whether their pages are ones the
// process keeps or are faulted in again each frame depends on the largest
// block freed before, which made the advanced page 1.2 or 5 ms.)
void pageBench(benchmark::State& state, bool advanced) {
    PlayedPage played(advanced);
    if (!played.world) return state.SkipWithError("DejaVu Sans not found");
    player::KeptFrames frames(*played.world->list, played.host, kWidth, kHeight, 4);
    for (auto _ : state) frames.drawAfresh();
    const player::FrameImage page = frames.image();
    state.counters["glyphs"] = kLines * kPerLine;
    state.counters["ink"] = double(PlayedPage::inkOf(page));
    state.counters["digest"] = PlayedPage::digestOf(page);
}

void BM_StaticText_Normal(benchmark::State& state) {
    pageBench(state, false);
}
BENCHMARK(BM_StaticText_Normal)->Unit(benchmark::kMillisecond);

// The same page drawn frame after frame into one surface, the text node
// changed each frame (as a timeline's move of it to where it is) and the
// whole stage drawn again: the node keeps its glyph edges.
void BM_StaticText_NormalChangedInPlace(benchmark::State& state) {
    PlayedPage played(false);
    if (!played.world) return state.SkipWithError("DejaVu Sans not found");
    player::KeptFrames frames(*played.world->list, played.host, kWidth, kHeight, 4);
    player::SObject* text = played.world->list->root()->firstChild;
    frames.draw();
    for (auto _ : state) {
        text->invalidate(player::kNodeChanged);
        frames.draw(true);
    }
    state.counters["glyphs"] = kLines * kPerLine;
    const player::FrameImage page = frames.image();
    state.counters["ink"] = double(PlayedPage::inkOf(page));
    state.counters["digest"] = PlayedPage::digestOf(page);
}
BENCHMARK(BM_StaticText_NormalChangedInPlace)->Unit(benchmark::kMillisecond);

void BM_StaticText_Advanced(benchmark::State& state) {
    pageBench(state, true);
}
BENCHMARK(BM_StaticText_Advanced)->Unit(benchmark::kMillisecond);

// FreeType renders each glyph of the page (unhinted grey, at its place's
// subpixel offset) and pixman composites its mask in the text colour over
// the page.
void BM_FreeTypePixman_SamePage(benchmark::State& state) {
    const std::string path = dejaVuPath();
    FT_Library library;
    FT_Face face;
    if (path.empty() || FT_Init_FreeType(&library)) return state.SkipWithError("no FreeType");
    if (FT_New_Face(library, path.c_str(), 0, &face)) return state.SkipWithError("DejaVu Sans not found");
    FT_Set_Char_Size(face, kHeightTwips * 64 / 20, kHeightTwips * 64 / 20, 72, 72);
    Page page;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    pixman_color_t ink{0x2020, 0x2828, 0x3030, 0xFFFF};
    pixman_image_t* colour = pixman_image_create_solid_fill(&ink);
    int64_t glyphs = 0;
    std::vector<uint8_t> coverage;
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        glyphs = 0;
        for (int32_t line = 0; line < kLines; ++line)
            for (int32_t n = 0; n < kPerLine; ++n) {
                const double x = (80 + n * kGlyphTwips) / 20.0, y = (200 + line * kLineTwips) / 20.0;
                FT_Vector delta{FT_Pos((x - int32_t(x)) * 64), 0};
                FT_Set_Transform(face, nullptr, &delta);
                if (FT_Load_Char(face, FT_ULong(page.lines[size_t(line)][size_t(n)]),
                                 FT_LOAD_NO_HINTING | FT_LOAD_RENDER))
                    continue;
                const FT_Bitmap& b = face->glyph->bitmap;
                if (!b.rows || !b.width) continue;
                // pixman's rows are whole words.
                const int stride = (int(b.width) + 3) & ~3;
                coverage.assign(size_t(stride) * b.rows, 0);
                for (unsigned r = 0; r < b.rows; ++r)
                    std::copy(b.buffer + r * b.pitch, b.buffer + r * b.pitch + b.width,
                              coverage.begin() + ptrdiff_t(r) * stride);
                pixman_image_t* mask =
                    pixman_image_create_bits(PIXMAN_a8, int(b.width), int(b.rows),
                                             reinterpret_cast<uint32_t*>(coverage.data()), stride);
                pixman_image_composite32(PIXMAN_OP_OVER, colour, mask, target, 0, 0, 0, 0,
                                         int32_t(x) + face->glyph->bitmap_left,
                                         int32_t(y) - face->glyph->bitmap_top, int(b.width), int(b.rows));
                pixman_image_unref(mask);
                ++glyphs;
            }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["glyphs"] = double(glyphs);
    // The page's ink as the display list's pages count it (blue channel).
    int64_t inkSum = 0;
    for (uint32_t p : pixels) inkSum += 255 - (p & 0xFF);
    state.counters["ink"] = double(inkSum);
    pixman_image_unref(colour);
    pixman_image_unref(target);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypePixman_SamePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
