// A 1024 × 768 frame of 20 fields (a grid of 4 × 5, 256 × 153 pixels each)
// of 20 lines of DejaVu Sans at 12 pixels, 14 pixels apart: the lines down
// to each field's bottom edge are drawn, as a field draws them. The
// device's side draws each line as one device-font run into a bitmap
// context through the field's clip; cairo's side draws the same glyphs at the same pens (as the device
// lays them out) into an image surface of the same size. The GPU side
// draws the frame through the device's text cache over an interface that
// counts its uploads and quads: after the first frame every run is a
// reused texture.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Font.h"
#include "player/display/IGPUCompositing.h"
#include "player/text/device/DeviceTextCache.h"
#include "player/text/device/PlatformEDevice.h"

namespace {

using namespace player::richtext;
using player::SRECT;

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kColumns = 4, kRows = 5, kLines = 20;
constexpr int32_t kFieldWidth = kWidth / kColumns, kFieldHeight = kHeight / kRows;
constexpr int32_t kLineHeight = 14;
constexpr int32_t kSize = 12;

// The lines of every field: words until the field's width.
std::vector<std::u16string> lines() {
    const char* words[] = {"The",   "office", "quick", "brown",  "fox",  "jumps", "over",
                           "the",   "lazy",   "dogs,", "Sphinx", "of",   "black", "quartz",
                           "judge", "my",     "vow.",  "Waltz",  "nymph"};
    std::mt19937 rng(207);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < kColumns * kRows * kLines; ++i) {
        std::string line;
        while (line.size() < 40) {
            line += words[pick(rng)];
            line += ' ';
        }
        out.emplace_back(line.begin(), line.end());
    }
    return out;
}

std::vector<EChar> charsOf(const std::u16string& text) {
    std::vector<EChar> out;
    for (char16_t c : text) out.push_back(EChar{uint16_t(c), 0, 0});
    return out;
}

struct Line {
    std::vector<EChar> chars;
    int32_t x, y;
    SRECT clip;
};

std::vector<Line> frameLines() {
    std::vector<Line> out;
    const std::vector<std::u16string> text = lines();
    size_t next = 0;
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kColumns; ++column) {
            const int32_t x0 = column * kFieldWidth, y0 = row * kFieldHeight;
            const SRECT clip{x0, x0 + kFieldWidth, y0, y0 + kFieldHeight};
            // A field draws its lines down to its bottom edge.
            for (int32_t l = 0; l < kLines; ++l, ++next) {
                const int32_t baseline = y0 + 2 + 11 + l * kLineHeight;
                if (baseline + 3 > clip.ymax) continue;
                out.push_back(Line{charsOf(text[next]), x0 + 2, baseline, clip});
            }
        }
    return out;
}

void selectDejaVu(PlatformEDevice& device) {
    ECharFormat format;
    format.setFontName("DejaVu Sans", 10);
    format.size = -kSize;
    device.setCharFormat(format, 10);
}

void DeviceText(benchmark::State& state) {
    const std::vector<Line> frame = frameLines();
    DeviceFontHost host;
    PlatformEDevice device(&host);
    hostcg::BitmapContext context(kWidth, kHeight);
    DeviceClipScope whole(&context);
    device.beginDraw(&whole);
    selectDejaVu(device);
    for (auto _ : state) {
        context.fill(0xFFFFFFFF);
        for (const Line& l : frame) {
            context.saveGState();
            device.clipDeviceRect(l.clip);
            device.drawDeviceRun(l.chars.data(), int32_t(l.chars.size()), l.x, l.y, 0xFF000000);
            context.restoreGState();
        }
        benchmark::DoNotOptimize(context.data());
    }
    device.endDraw();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

// The device's glyphs and pens of a run, as cairo draws them.
struct Collect : DeviceGlyphSink {
    void showGlyphs(::fonts::FontFace*, float x, const uint16_t* glyphs, const float* advances,
                    int32_t count) override {
        float pen = x;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(cairo_glyph_t{glyphs[i], double(originX + pen), double(originY)});
            pen += advances[i];
        }
    }
    std::vector<cairo_glyph_t> out;
    int32_t originX = 0, originY = 0;
};

void Cairo(benchmark::State& state) {
    const std::vector<Line> frame = frameLines();
    DeviceFontHost host;
    PlatformEDevice device(&host);
    device.beginDraw(nullptr);
    selectDejaVu(device);
    std::vector<std::vector<cairo_glyph_t>> runs;
    for (const Line& l : frame) {
        Collect sink;
        sink.originX = l.x;
        sink.originY = l.y;
        device.layoutDeviceRun(l.chars.data(), int32_t(l.chars.size()), 10, &sink);
        runs.push_back(std::move(sink.out));
    }
    device.endDraw();
    auto font = hostcg::Font::createWithFontName("DejaVu Sans");
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (!font || FT_New_Face(library, font->path().c_str(), 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, kSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (size_t i = 0; i < frame.size(); ++i) {
            const SRECT& c = frame[i].clip;
            cairo_save(cr);
            cairo_rectangle(cr, c.xmin, c.ymin, c.xmax - c.xmin, c.ymax - c.ymin);
            cairo_clip(cr);
            cairo_show_glyphs(cr, runs[i].data(), int(runs[i].size()));
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A GPU interface that keeps its textures as counts and draws nothing.
struct CountingGpu : player::IGPUCompositing {
    void beginFrameCalc() override {}
    void setSampleFactor(int32_t) override {}
    bool beginPaint(const player::SRECT*, int32_t, uint32_t) override { return true; }
    void punchRect(const player::SRECT&) override {}
    void endPaint() override {}
    void strokeRect(const player::SRECT&, int32_t, uint32_t) override {}
    void flushDeferred() override {}
    int32_t clipDepth() const override { return 0; }
    void beginClip(const player::SRECT&) override {}
    void endClipDefinition() override {}
    void popClip() override {}
    player::TessellatorSettings& tessellatorSettings() override { return settings; }
    player::GpuTextCacheList* textCaches() override { return &caches; }
    uint32_t createCoverageTexture(const uint8_t*, int32_t, int32_t) override {
        ++uploads;
        held[next] = true;
        return next++;
    }
    bool holdsCoverageTexture(uint32_t id) const override { return held.count(id) != 0; }
    void releaseCoverageTexture(uint32_t id) override { held.erase(id); }
    void drawCoverageTexture(uint32_t, const float*, const float*, uint32_t) override { ++quads; }
    player::TessellatorSettings settings;
    player::GpuTextCacheList caches;
    std::map<uint32_t, bool> held;
    uint32_t next = 1;
    int64_t uploads = 0, quads = 0;
};

struct GpuField : TextDeviceOwner {
    explicit GpuField(player::IGPUCompositing* g) : gpu(g) {}
    uint32_t fieldFlags() const override { return 0; }
    int32_t contentVersion() override { return 10; }
    const player::ColorTransform& fieldColorTransform() const override { return cx; }
    const player::MATRIX& fieldDeviceMatrix() const override { return matrix; }
    player::IGPUCompositing* gpuInterface() const override { return gpu; }
    bool targetPixelSize(int32_t& w, int32_t& h) const override {
        w = kWidth, h = kHeight;
        return true;
    }
    player::IGPUCompositing* gpu;
    player::ColorTransform cx;
    player::MATRIX matrix;
};

void DeviceTextGpuCache(benchmark::State& state) {
    const std::vector<Line> frame = frameLines();
    CountingGpu gpu;
    GpuField field(&gpu);
    DeviceFontHost host;
    PlatformEDevice device(&host);
    device.owner = &field;
    device.beginDraw(nullptr);
    selectDejaVu(device);
    auto drawFrame = [&] {
        for (const Line& l : frame) {
            device.gpuClip = l.clip;
            device.drawRun(float(l.x), float(l.y), l.chars.data(), nullptr, int32_t(l.chars.size()),
                           0xFF000000, nullptr, nullptr);
        }
    };
    drawFrame();
    const int64_t firstUploads = gpu.uploads;
    for (auto _ : state) drawFrame();
    device.endDraw();
    state.counters["first_frame_uploads"] = double(firstUploads);
    state.counters["later_uploads"] = double(gpu.uploads - firstUploads);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

} // namespace

BENCHMARK(DeviceText)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceTextGpuCache)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
