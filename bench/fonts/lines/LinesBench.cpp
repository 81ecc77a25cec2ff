// A paragraph of 10,000 characters, Latin with DejaVu Sans and Arabic with
// Noto Sans Arabic, shaped once and then fitted into 400-pixel lines under
// the space policy, every line turned into a glyph stream (fitting and
// streaming together); beside it the shaping of the same text (the
// buffer, the analysis and shapeRuns). The target: fitting and streaming
// under a third of the shaping time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/LineStream.h"
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace {

using namespace fonts;

struct Paragraph {
    const char* font;
    bool rightToLeft;
    std::vector<std::u16string> words;
};

const Paragraph kParagraphs[] = {
    {"dejavu/DejaVuSans.ttf",
     false,
     {u"The", u"office", u"AVATAR", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dogs,", u"Wolf",
      u"To", u"fine", u"eff\u00E9t", u"na\u00EFve"}},
    {"noto/NotoSansArabic-Regular.ttf",
     true,
     {u"\u0627\u0644\u0633\u0644\u0627\u0645", u"\u0639\u0644\u064A\u0643\u0645", u"\u0644\u0627",
      u"\u0628\u0650\u0633\u0652\u0645\u0650", u"\u0645\u062D\u0645\u062F",
      u"\u0627\u0644\u0644\u0651\u064E\u0647", u"\u0643\u062A\u0627\u0628", u"\u0641\u064A"}},
};

constexpr int32_t kLength = 10000;
constexpr Fixed11 kWidth = 400 * 2048;
constexpr int32_t kPixels = 16; // the font size

std::u16string paragraphText(const Paragraph& p) {
    std::u16string text;
    std::mt19937 rng(202);
    std::uniform_int_distribution<size_t> pick(0, p.words.size() - 1);
    while (text.size() < kLength) {
        text += p.words[pick(rng)];
        text += u' ';
    }
    text.resize(kLength);
    return text;
}

struct Font {
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    explicit Font(const char* name) {
        std::ifstream in(std::string("/usr/share/fonts/truetype/") + name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        int32_t err = 0;
        source = createMemoryFontSource(heapFontAllocator(), &err, bytes.data(),
                                        static_cast<int64_t>(bytes.size()), 0, nullptr);
        if (source) face = openFontFace(heapFontAllocator(), &err, source, 0);
    }
    ~Font() {
        destroyFontFace(face);
        destroyFontSource(source);
    }
};

GlyphBuffer* shaped(const Paragraph& p, const Font& font, const std::u16string& text) {
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(heapFontAllocator(), &err, p.rightToLeft ? 1 : 0);
    b->appendText(text.data(), 0, static_cast<int32_t>(text.size()), decodeUtf16Text, 0);
    analyseText(b, 0, b->length);
    for (int32_t i = 0; i < b->length; ++i) {
        b->entry(i).font = font.face;
        b->entry(i).fontSize = kPixels * 2048;
    }
    shapeRuns(b, 0, b->length, nullptr, 0);
    return b;
}

void shaping(benchmark::State& state) {
    const Paragraph& p = kParagraphs[state.range(0)];
    Font font(p.font);
    if (!font.face) {
        state.SkipWithError("font missing");
        return;
    }
    const std::u16string text = paragraphText(p);
    for (auto _ : state) {
        GlyphBuffer* b = shaped(p, font, text);
        benchmark::DoNotOptimize(b->entries);
        b->destroy();
    }
}

void fittingAndStreaming(benchmark::State& state) {
    const Paragraph& p = kParagraphs[state.range(0)];
    Font font(p.font);
    if (!font.face) {
        state.SkipWithError("font missing");
        return;
    }
    const std::u16string text = paragraphText(p);
    GlyphBuffer* b = shaped(p, font, text);
    int32_t err = 0;
    const char* language = p.rightToLeft ? "ar" : "en";
    JustificationPolicy* policy =
        createSpacePolicy(heapFontAllocator(), &err, lookupLocale(language, 2, nullptr, 0));
    int64_t lines = 0;
    // A digest of every line's end, widths and stream (operations and
    // operands), so that runs of two builds show the same lines.
    uint64_t digest = 1469598103934665603ull;
    const auto mix = [&digest](const void* bytes, size_t n) {
        for (size_t k = 0; k < n; ++k)
            digest = (digest ^ static_cast<const uint8_t*>(bytes)[k]) * 1099511628211ull;
    };
    bool first = true;
    for (auto _ : state) {
        prepareLineBreaking(b, 0, b->length, policy);
        for (int32_t start = 0; start < b->length;) {
            LineResult r;
            const int32_t end =
                fitLine(b, start, b->length, kWidth, true, false, policy, nullptr, nullptr, nullptr, &r);
            if (end <= start) break;
            LineStream* s = buildLineStream(b, start, end, end, nullptr);
            benchmark::DoNotOptimize(s);
            if (first && s) {
                mix(&r, sizeof r);
                mix(s->ops, static_cast<size_t>(s->opCount));
                mix(s->operands, sizeof(int32_t) * static_cast<size_t>(s->operandCount));
            }
            freeLineStream(heapFontAllocator(), s);
            start = end;
            ++lines;
        }
        first = false;
    }
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
    state.counters["digest"] = static_cast<double>(digest & 0xFFFFFFFFFFFFull);
    releasePolicy(policy);
    b->destroy();
}

// 0 Latin, 1 Arabic.
BENCHMARK(shaping)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(fittingAndStreaming)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
