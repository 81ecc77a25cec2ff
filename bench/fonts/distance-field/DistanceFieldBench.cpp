// Gray glyph images of 2,000 DejaVu Sans glyphs (found with fc-match) at
// sizes from 12 to 48 px, in one run:
// - the rasterizer core from cold caches: every glyph misses the image and
//   outline caches, so its outline is normalised and cached and its image
//   rendered (a band of 2G around every edge) and cached;
// - the same requests with warm caches: every image is a hit;
// - FreeType's unhinted grey rendering (an exact-area sweep) of the same
//   outlines, scaled to each size, into bitmaps of their boxes.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCache.h"
#include "player/fonts/glyphs/core/GlyphRender.h"

namespace {

using namespace cinnabar;

constexpr int kGlyphs = 2000;

struct Request {
    int glyph;
    int ppem;
    std::vector<CinnabarPathRecord> records;
    CinnabarOutline outline{};
    FT_Outline scaled{}; // FreeType's outline at the request's size (26.6)
};

struct Inputs {
    FT_Library library = nullptr;
    std::vector<Request> requests;
    long freeTypePixels = 0;

    Inputs() {
        std::string path;
        if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
            char buffer[4096];
            size_t n = fread(buffer, 1, sizeof buffer, pipe);
            path.assign(buffer, n);
            pclose(pipe);
        }
        FT_Face face;
        if (FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &face)) return;
        double toEm = 1024.0 / face->units_per_EM;
        for (FT_Long g = 0; g < face->num_glyphs && int(requests.size()) < kGlyphs; ++g) {
            if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
                face->glyph->outline.n_points < 3)
                continue;
            Request r;
            r.glyph = int(g);
            r.ppem = 12 + int(requests.size() * 7 % 37);
            decompose(&face->glyph->outline, toEm, &r.records);
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            r.outline.xMin = float(box.xMin * toEm), r.outline.yMin = float(box.yMin * toEm);
            r.outline.xMax = float(box.xMax * toEm), r.outline.yMax = float(box.yMax * toEm);
            r.outline.emSize = 1024.0f;
            r.outline.charCode = int32_t(g);
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(r.ppem));
            FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline_New(library, face->glyph->outline.n_points, face->glyph->outline.n_contours,
                           &r.scaled);
            FT_Outline_Copy(&face->glyph->outline, &r.scaled);
            requests.push_back(std::move(r));
        }
        for (Request& r : requests) {
            r.outline.recordCount = int32_t(r.records.size());
            r.outline.records = r.records.data();
        }
        FT_Done_Face(face);
    }

    static void decompose(FT_Outline* outline, double scale, std::vector<CinnabarPathRecord>* out) {
        struct Sink {
            std::vector<CinnabarPathRecord>* out;
            double scale;
            float at(FT_Pos v) const { return float(v * scale); }
        } sink{out, scale};
        FT_Outline_Funcs f{};
        f.move_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathMove, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        f.line_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathLine, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathQuad, s->at(to->x), s->at(to->y), s->at(c->x), s->at(c->y)});
            return 0;
        };
        f.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathLine, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        FT_Outline_Decompose(outline, &f, &sink);
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

// The render settings of a glyph at its size: the image box of its
// normalised outline with a pixel of margin, cutoffs -0.6 and 0.9 (G = 0.9).
CinnabarRenderSettings settingsFor(const ImpOutline* imp, int ppem, int* w, int* h) {
    double k = ppem / double(imp->emSize);
    double tx = 2 - std::floor(imp->xMin * k), ty = 2 - std::floor(imp->yMin * k);
    *w = int(std::ceil(imp->xMax * k + tx)) + 2;
    *h = int(std::ceil(imp->yMax * k + ty)) + 2;
    CinnabarRenderSettings s{};
    s.a = s.d = float(k);
    s.tx = float(tx), s.ty = float(ty);
    s.reserved[2] = 1;
    s.lowCutoff = -0.6f, s.highCutoff = 0.9f;
    s.gamma = 1;
    s.reserved2 = 1;
    s.pixelsPerEm = float(ppem);
    return s;
}

struct Caches {
    CinnabarCache* outlines;
    CinnabarCache* images;
    Caches() {
        CinnabarCacheConfig o = {64u << 20, 13631488, kCachePlainBlocks, 13, 3};
        CinnabarCacheConfig i = {64u << 20, 13631488, kCacheImages, 13, 11};
        outlines = cinnabarCacheCreate(nullptr, &o);
        images = cinnabarCacheCreate(nullptr, &i);
    }
    ~Caches() {
        cinnabarCacheDestroy(nullptr, images);
        cinnabarCacheDestroy(nullptr, outlines);
    }
};

// One glyph request as the front makes it: the image cache, then the
// outline cache, then a render.
uint32_t requestGlyph(CinnabarCore* core, Caches& caches, const Request& r, uint32_t stamp) {
    uint32_t imageKey[11] = {1, uint32_t(r.glyph), uint32_t(r.ppem), 0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
    int32_t found = 0;
    CinnabarCacheEntry** link = nullptr;
    auto* image = static_cast<CinnabarImage*>(
        cinnabarCacheLookup(core, caches.images, imageKey, 1, &found, stamp, &link));
    if (found) return image->width;
    uint32_t outlineKey[3] = {1, uint32_t(r.glyph), uint32_t(r.ppem)};
    CinnabarCacheEntry** outlineLink = nullptr;
    auto* imp = static_cast<ImpOutline*>(
        cinnabarCacheLookup(core, caches.outlines, outlineKey, 1, &found, stamp, &outlineLink));
    if (!found) {
        imp = cinnabarMakeOutline(core, &r.outline);
        if (cinnabarCacheInsert(core, caches.outlines, outlineLink, outlineKey, imp, stamp)) {
            cinnabarFreeOutline(core, imp);
            return 0;
        }
    }
    int w = 0, h = 0;
    CinnabarRenderSettings s = settingsFor(imp, r.ppem, &w, &h);
    image = cinnabarNewImage(core, 0, w, h, 12);
    cinnabarRenderGlyph(core, imp, &s, image);
    // The lookup's link is still where the entry goes: nothing was inserted
    // into the image cache since.
    if (cinnabarCacheInsert(core, caches.images, link, imageKey, image, stamp)) {
        cinnabarFreeImage(core, image);
        return 0;
    }
    image->refCount = 1;
    return image->pixels[w * h / 2];
}

void BM_DistanceFieldCold(benchmark::State& state) {
    const Inputs& in = inputs();
    if (in.requests.size() < kGlyphs) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    CinnabarCore* core = cinnabarCreate(nullptr);
    for (auto _ : state) {
        Caches caches;
        uint32_t sum = 0, stamp = 0;
        for (const Request& r : in.requests) sum += requestGlyph(core, caches, r, ++stamp);
        benchmark::DoNotOptimize(sum);
    }
    cinnabarDestroy(core);
    state.SetItemsProcessed(state.iterations() * int64_t(in.requests.size()));
}

void BM_DistanceFieldWarm(benchmark::State& state) {
    const Inputs& in = inputs();
    if (in.requests.size() < kGlyphs) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    CinnabarCore* core = cinnabarCreate(nullptr);
    Caches caches;
    uint32_t stamp = 0;
    for (const Request& r : in.requests) requestGlyph(core, caches, r, ++stamp);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Request& r : in.requests) sum += requestGlyph(core, caches, r, ++stamp);
        benchmark::DoNotOptimize(sum);
    }
    cinnabarDestroy(core);
    state.SetItemsProcessed(state.iterations() * int64_t(in.requests.size()));
}

void BM_FreeTypeGrey(benchmark::State& state) {
    const Inputs& in = inputs();
    if (in.requests.size() < kGlyphs) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Request& r : in.requests) {
            FT_BBox box;
            FT_Outline outline = r.scaled;
            FT_Outline_Get_CBox(&outline, &box);
            FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
            int w = int(((box.xMax + 63) & ~63) - x0) / 64 + 2,
                h = int(((box.yMax + 63) & ~63) - y0) / 64 + 2;
            buffer.assign(size_t(w) * h, 0);
            FT_Bitmap bitmap{};
            bitmap.rows = unsigned(h);
            bitmap.width = unsigned(w);
            bitmap.pitch = w;
            bitmap.buffer = buffer.data();
            bitmap.num_grays = 256;
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            FT_Outline_Translate(&outline, -x0 + 64, -y0 + 64);
            FT_Outline_Get_Bitmap(in.library, &outline, &bitmap);
            FT_Outline_Translate(&outline, x0 - 64, y0 - 64);
            sum += buffer[buffer.size() / 2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.requests.size()));
}

} // namespace

BENCHMARK(BM_DistanceFieldCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceFieldWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeGrey)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
