// Tokenizing a 5 MB document with the VM's XML tokenizer against libxml2's
// streaming reader on the same bytes; the ratio of their bytes per second is
// the figure to watch.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <string>

#include "bench/BenchCore.h"
#include "vm/classes/XMLParser.h"
#include "vm/core/String.h"

namespace {

// Records of attributes, text with references, comments and CDATA.
const std::string& document() {
    static const std::string doc = [] {
        std::string out = "<?xml version=\"1.0\"?>\n<catalogue xmlns:x=\"urn:x\">\n";
        for (int i = 0; out.size() < 5u << 20; ++i) {
            const std::string n = std::to_string(i);
            out += "  <item id=\"i" + n + "\" x:kind='plain' price=\"" + std::to_string(i % 97) + ".50\">\n";
            out += "    <name>Item number " + n + " &amp; friends</name>\n";
            out += "    <note>Less &lt; more &#x4E2D; " + n + "</note>\n";
            if (i % 8 == 0) out += "    <!-- every eighth -->\n    <![CDATA[raw <text> " + n + "]]>\n";
            out += "    <flag/>\n  </item>\n";
        }
        return out + "</catalogue>\n";
    }();
    return doc;
}

void BM_XMLParserTokenize(benchmark::State& state) {
    auto* core = benchsupport::benchCore(4096);
    const std::string& doc = document();
    qvmplus::String* text = core->stringFromUTF8(doc.data(), int32_t(doc.size()));
    const auto* flags = core->defaultCompatibilityFlags();
    for (auto _ : state) {
        qvmplus::XMLParser parser(core, text, flags);
        parser.setIgnoreWhitespace(true);
        parser.setTrimText(true);
        qvmplus::XMLTag tag(core->gc());
        int64_t tokens = 0;
        while (parser.getNext(tag) == qvmplus::XMLParser::kOk) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_XMLParserTokenize)->Unit(benchmark::kMillisecond);

void BM_LibxmlReader(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForMemory(doc.data(), int(doc.size()), "bench.xml", nullptr, 0);
        int64_t nodes = 0;
        while (xmlTextReaderRead(reader) == 1) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            benchmark::DoNotOptimize(value);
            ++nodes;
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LibxmlReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
