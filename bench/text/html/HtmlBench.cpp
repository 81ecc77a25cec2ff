// Importing 100 KB of mixed markup into a field as HTML text, exporting it
// again, and libxml2's HTML reader over the same text, side by side: the
// import is wanted within 3 times that parse. The field does not wrap
// words, so no line layout runs.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <memory>
#include <random>
#include <string>

#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace {

using player::richtext::ECharFormat;
using player::richtext::RichEdit;

struct Host : player::richtext::RichEditHost {
    bool fieldsUseFloatMatrices() const override { return false; }
    int32_t fieldsRootContentVersion() const override { return 10; }
    void markContentDamaged() override {}
    bool isFieldLeadByte(uint8_t) override { return false; }
};

std::string words(std::mt19937& rng, int count) {
    std::string out;
    for (int w = 0; w < count; ++w) {
        const int n = 2 + int(rng() % 8);
        for (int i = 0; i < n; ++i) out.push_back(char('a' + rng() % 26));
        out.push_back(' ');
    }
    return out;
}

// Paragraphs of words with bold, italic and underlined runs, fonts with
// faces, sizes and colours, links, list items, block formats, entities and
// line breaks: about 100 KB.
const std::string& markup() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::string out;
        while (out.size() < 100 * 1024) {
            switch (rng() % 6) {
            case 0:
                out += "<p align=\"center\">" + words(rng, 8) + "<b>" + words(rng, 3) + "</b>" +
                       words(rng, 5) + "</p>";
                break;
            case 1:
                out += "<font face=\"Arial\" size=\"14\" color=\"#336699\">" + words(rng, 6) + "<i>" +
                       words(rng, 2) + "</i></font>";
                break;
            case 2:
                out += "<a href=\"http://example.com/?q=1&amp;r=2\" target=\"_blank\"><u>" + words(rng, 3) +
                       "</u></a> &lt;tag&gt; &amp; &nbsp;" + words(rng, 2);
                break;
            case 3:
                out += "<li>" + words(rng, 7) + "</li>";
                break;
            case 4:
                out += "<textformat leftmargin=\"10\" indent=\"4\"><p>" + words(rng, 9) + "</p></textformat>";
                break;
            default:
                out += words(rng, 6) + "<br>";
                break;
            }
        }
        return out;
    }();
    return text;
}

std::unique_ptr<RichEdit> htmlField(Host& host) {
    auto field = std::make_unique<RichEdit>(&host, nullptr, ECharFormat());
    field->flags |= RichEdit::kHtml | RichEdit::kMultiline;
    return field;
}

void BM_FieldHtmlImport(benchmark::State& state) {
    Host host;
    auto field = htmlField(host);
    const std::string& text = markup();
    for (auto _ : state) {
        state.PauseTiming();
        field->setHtmlText(std::string(), true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(field->setHtmlText(text, true));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["chars"] = field->textLength;
    state.counters["charFormats"] = field->charFormatCount();
}
BENCHMARK(BM_FieldHtmlImport)->Unit(benchmark::kMillisecond);

void BM_FieldHtmlExport(benchmark::State& state) {
    Host host;
    auto field = htmlField(host);
    field->setHtmlText(markup(), true);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = field->exportHtml(0, field->textLength);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FieldHtmlExport)->Unit(benchmark::kMillisecond);

void BM_LibxmlHtmlReadMemory(benchmark::State& state) {
    const std::string& text = markup();
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(text.data(), int(text.size()), "bench.html", "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibxmlHtmlReadMemory)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
