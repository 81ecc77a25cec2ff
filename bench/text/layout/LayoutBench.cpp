// Wrapping a 10,000-character paragraph of an embedded font at 400 pixels
// with the three layout generations (content of version 8, of version 7,
// and the refit of single lines of version 6), and typing one character at
// the end of a 2,000-line word-wrapped field: the relayout of its last
// paragraph (the figure: under 0.2 ms; runs measured a relayout counted).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "tests/qvf/EditTextFields.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::richtext::RichEdit;

std::string manifest(int version) {
    std::string glyphs;
    for (int c = ' '; c <= 'z'; ++c) {
        if (c > ' ' && c < 'a') continue;
        if (!glyphs.empty()) glyphs += ",";
        glyphs += R"({"code":)" + std::to_string(c) + R"(,"advance":)" +
                  std::to_string(c == ' ' ? 5000 : 9000 + 100 * (c % 7)) +
                  R"(,"path":[["M",0,-1000],["L",1000,0],["L",0,0]]})";
    }
    return R"({"version":)" + std::to_string(version) +
           R"(,"tags":[{"type":"font","id":1,"form":3,"name":"Bench","glyphs":[)" + glyphs +
           R"(]},{"type":"editText","id":2,"useOutlines":true,"multiline":true,"wordWrap":true,"fontId":1,)"
           R"("fontHeight":240,"bounds":[0,8000,0,400000]},{"type":"place","depth":1,"id":2},{"type":"showFrame"}]})";
}

std::u16string words(size_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::u16string out;
    while (out.size() < length) {
        const size_t n = 2 + rng() % 8;
        for (size_t i = 0; i < n && out.size() < length; ++i) out.push_back(char16_t('a' + rng() % 26));
        if (out.size() < length) out.push_back(u' ');
    }
    return out;
}

struct Played {
    explicit Played(int version) {
        world = std::make_unique<timelinetest::TimelineWorld>(
            HXgc::testing::enteredRunCollector(), qvfbuild::buildFromManifest(manifest(version), "."));
        host = std::make_unique<qvfcases::FieldHost>(*world);
        qvfcases::useRealFields(*world, *host);
        world->advance();
        player::SObject* node = world->childAt(1);
        field = node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
    void setText(const std::u16string& text) {
        field->deleteRange(0, field->textLength);
        field->selectionBegin = field->selectionEnd = 0;
        field->insertText(text);
    }
    std::unique_ptr<timelinetest::TimelineWorld> world;
    std::unique_ptr<qvfcases::FieldHost> host;
    RichEdit* field = nullptr;
};

// generation 8 and 7: relayout; 6: the single-line refit down the lines.
void BM_WrapParagraph(benchmark::State& state) {
    const int generation = int(state.range(0));
    static std::unique_ptr<Played> played[9];
    if (!played[generation]) played[generation] = std::make_unique<Played>(generation);
    Played& p = *played[generation];
    if (!p.field) return state.SkipWithError("no field");
    const std::u16string text = words(10000, 3);
    int32_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.setText(text);
        state.ResumeTiming();
        if (generation == 6) {
            for (int32_t i = 0; i < p.field->lineCount(); ++i) p.field->refitLine(i);
        } else {
            p.field->relayout(0, 0);
        }
        lines = p.field->lineCount();
    }
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

void BM_TypeAtTheEndOf2000Lines(benchmark::State& state) {
    static std::unique_ptr<Played> played;
    if (!played) {
        played = std::make_unique<Played>(10);
        std::u16string text;
        // 200 paragraphs of ten lines or so; the last one without a
        // paragraph end, so that the typed character joins it.
        for (uint32_t i = 0; i < 200; ++i) text += words(705, i) + (i < 199 ? u"\r" : u"");
        played->setText(text);
        played->field->relayout(0, 0);
    }
    RichEdit* f = played->field;
    if (!f) return state.SkipWithError("no field");
    int64_t runs = 0;
    for (auto _ : state) {
        f->selectionBegin = f->selectionEnd = f->textLength;
        f->insertText(u"q");
        const int64_t before = f->measuredRuns;
        f->relayoutParagraphOf(f->textLength - 1);
        runs = f->measuredRuns - before;
        state.PauseTiming();
        f->deleteRange(f->textLength - 1, f->textLength);
        f->relayoutParagraphOf(f->textLength - 1);
        state.ResumeTiming();
    }
    state.counters["lines"] = f->lineCount();
    state.counters["runs/relayout"] = double(runs);
}

} // namespace

BENCHMARK(BM_WrapParagraph)->Arg(8)->Arg(7)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAtTheEndOf2000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
