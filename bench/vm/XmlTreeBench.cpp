// Building the XML node tree of a 5 MB document from its text, and printing
// the tree back to text, against libxml2 parsing the same bytes into its tree
// and writing it out; bytes of the document per second for each.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "bench/BenchCore.h"
#include "vm/classes/E4XBuilder.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/core/String.h"

namespace {

// Records with attributes, a namespace, text with references, comments and CDATA.
const std::string& document() {
    static const std::string doc = [] {
        std::string out = "<catalogue xmlns:x=\"urn:x\">\n";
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

qvmplus::String* documentText(benchsupport::BenchCore* core) {
    const std::string& doc = document();
    return core->stringFromUTF8(doc.data(), int32_t(doc.size()));
}

void BM_E4XBuildTree(benchmark::State& state) {
    auto* core = benchsupport::benchCore(8192);
    qvmplus::String* text = documentText(core);
    qvmplus::XMLSettings settings;
    for (auto _ : state) {
        qvmplus::E4XBuilder builder(core, nullptr, settings);
        benchmark::DoNotOptimize(builder.xmlNodeFromText(text, core->publicNamespace()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}
BENCHMARK(BM_E4XBuildTree)->Unit(benchmark::kMillisecond);

void BM_E4XPrintTree(benchmark::State& state) {
    auto* core = benchsupport::benchCore(8192);
    qvmplus::XMLSettings settings;
    qvmplus::E4XBuilder builder(core, nullptr, settings);
    qvmplus::E4XNode* root = builder.xmlNodeFromText(documentText(core), core->publicNamespace());
    for (auto _ : state) {
        qvmplus::E4XPrinter printer(core, nullptr, settings);
        benchmark::DoNotOptimize(printer.toXMLString(root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}
BENCHMARK(BM_E4XPrintTree)->Unit(benchmark::kMillisecond);

void BM_LibxmlParseTree(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        xmlDocPtr tree = xmlReadMemory(doc.data(), int(doc.size()), "bench.xml", nullptr, XML_PARSE_NOBLANKS);
        benchmark::DoNotOptimize(tree);
        xmlFreeDoc(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LibxmlParseTree)->Unit(benchmark::kMillisecond);

void BM_LibxmlFormatTree(benchmark::State& state) {
    const std::string& doc = document();
    xmlDocPtr tree = xmlReadMemory(doc.data(), int(doc.size()), "bench.xml", nullptr, XML_PARSE_NOBLANKS);
    for (auto _ : state) {
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(tree, &out, &size, 1);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
    }
    xmlFreeDoc(tree);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LibxmlFormatTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
