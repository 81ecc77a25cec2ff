// Shaping a paragraph of 5,000 characters: Latin with DejaVu Sans, Arabic
// and Devanagari with the Noto faces. The engine's side is the buffer, the
// text analysis and shapeRuns (at one unit per font unit), and shapeRuns
// alone; HarfBuzz's side is hb_shape of the same text (its buffer and its
// own character properties included) with the same font and the features
// the engine asks for.
#include <benchmark/benchmark.h>
#include <hb-ot.h>
#include <hb.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"

namespace {

using namespace fonts;

struct Paragraph {
    const char* font;
    bool rightToLeft;
    const char* features; // hb feature switches, as the shaping corpus gives them
    std::vector<std::u16string> words;
};

const Paragraph kParagraphs[] = {
    {"dejavu/DejaVuSans.ttf",
     false,
     "-calt,-rclt,-dist,-curs,-abvm,-blwm",
     {u"The", u"office", u"AVATAR", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dogs,", u"Wolf",
      u"To", u"fine", u"eff\u00E9t", u"na\u00EFve"}},
    {"noto/NotoSansArabic-Regular.ttf",
     true,
     "-rclt,-dist,-abvm,-blwm",
     {u"\u0627\u0644\u0633\u0644\u0627\u0645", u"\u0639\u0644\u064A\u0643\u0645", u"\u0644\u0627",
      u"\u0628\u0650\u0633\u0652\u0645\u0650", u"\u0645\u062D\u0645\u062F",
      u"\u0627\u0644\u0644\u0651\u064E\u0647", u"\u0643\u062A\u0627\u0628", u"\u0641\u064A"}},
    {"noto/NotoSansDevanagari-Regular.ttf",
     false,
     "-calt,-rclt",
     {u"\u0928\u092E\u0938\u094D\u0924\u0947", u"\u0926\u0941\u0928\u093F\u092F\u093E",
      u"\u0915\u0930\u094D\u092E", u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F",
      u"\u092A\u094D\u0930\u0947\u092E", u"\u0939\u093F\u0928\u094D\u0926\u0940",
      u"\u0915\u093F\u0924\u093E\u092C"}},
};

std::u16string paragraphText(const Paragraph& p) {
    std::u16string text;
    std::mt19937 rng(201);
    std::uniform_int_distribution<size_t> pick(0, p.words.size() - 1);
    while (text.size() < 5000) {
        text += p.words[pick(rng)];
        text += u' ';
    }
    text.resize(5000);
    return text;
}

struct Font {
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    hb_font_t* hb = nullptr;

    explicit Font(const char* name) {
        std::ifstream in(std::string("/usr/share/fonts/truetype/") + name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        int32_t err = 0;
        source = createMemoryFontSource(heapFontAllocator(), &err, bytes.data(),
                                        static_cast<int64_t>(bytes.size()), 0, nullptr);
        if (source) face = openFontFace(heapFontAllocator(), &err, source, 0);
        hb_blob_t* blob =
            hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* hbFace = hb_face_create(blob, 0);
        hb = hb_font_create(hbFace);
        hb_ot_font_set_funcs(hb);
        hb_face_destroy(hbFace);
        hb_blob_destroy(blob);
    }
    ~Font() {
        hb_font_destroy(hb);
        destroyFontFace(face);
        destroyFontSource(source);
    }
};

// The whole of it: the buffer, the analysis and shapeRuns; with shapingOnly
// the buffer and the analysis are made outside the timing and shapeRuns
// alone is measured.
void engineRun(benchmark::State& state, bool shapingOnly) {
    const Paragraph& p = kParagraphs[state.range(0)];
    Font font(p.font);
    std::u16string text = paragraphText(p);
    if (!font.face) {
        state.SkipWithError("font missing");
        return;
    }
    int64_t glyphs = 0;
    for (auto _ : state) {
        if (shapingOnly) state.PauseTiming();
        int32_t err = 0;
        GlyphBuffer* b = GlyphBuffer::create(heapFontAllocator(), &err, p.rightToLeft ? 1 : 0);
        b->appendText(text.data(), 0, static_cast<int32_t>(text.size()), decodeUtf16Text, 0);
        analyseText(b, 0, b->length);
        for (int32_t i = 0; i < b->length; ++i) {
            b->entry(i).font = font.face;
            b->entry(i).fontSize = font.face->unitsPerEm;
        }
        if (shapingOnly) state.ResumeTiming();
        shapeRuns(b, 0, b->length, nullptr, 0);
        glyphs += b->length;
        benchmark::DoNotOptimize(b->entries);
        if (shapingOnly) state.PauseTiming();
        b->destroy();
        if (shapingOnly) state.ResumeTiming();
    }
    state.counters["glyphs"] =
        benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kAvgIterations);
}

void engineShaping(benchmark::State& state) {
    engineRun(state, false);
}
void engineShapeRuns(benchmark::State& state) {
    engineRun(state, true);
}

void referenceShaping(benchmark::State& state) {
    const Paragraph& p = kParagraphs[state.range(0)];
    Font font(p.font);
    std::u16string text = paragraphText(p);
    std::vector<hb_feature_t> features;
    std::string list = p.features;
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        hb_feature_t f;
        if (hb_feature_from_string(list.c_str() + at, static_cast<int>(comma - at), &f))
            features.push_back(f);
        at = comma + 1;
    }
    int64_t glyphs = 0;
    for (auto _ : state) {
        hb_buffer_t* b = hb_buffer_create();
        hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                            0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(b);
        hb_shape(font.hb, b, features.data(), static_cast<unsigned>(features.size()));
        glyphs += hb_buffer_get_length(b);
        hb_buffer_destroy(b);
    }
    state.counters["glyphs"] =
        benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kAvgIterations);
}

// 0 Latin, 1 Arabic, 2 Devanagari.
BENCHMARK(engineShaping)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(engineShapeRuns)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(referenceShaping)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
